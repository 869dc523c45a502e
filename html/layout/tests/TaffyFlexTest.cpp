// Flex layout beside the geometry oracle: the generated trees of fixed-size leaves
// (tests/flex_trees.mjs) laid out by the layout harness and by taffy-layout under node
// (tests/taffy_boxes.mjs, one process for all trees) in a viewport 500 px wide; every border
// box must agree within 0.01 px except the differences committed in
// tests/taffy-flex-differences.txt, each with the rule we follow there. Skipped, and saying
// why, without node and npm; failed without the oracle's package (`make deps` installs it).

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "html/layout/tests/TaffyDifferences.h"

namespace quenvail::html {
namespace {

using namespace layouttest;

TEST(TaffyFlex, GeneratedTreesAgreeButForTheListedDifferences) {
    if (const std::string missing = LayoutOracleMissing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::set<std::string> found = DifferencesFromTaffy("flex_trees.mjs", "", 100);
    if (HasFailure()) return;
    ExpectTheListedDifferences(found, kOracleScripts + "taffy-flex-differences.txt");
}

}  // namespace
}  // namespace quenvail::html
