// Grid layout beside the geometry oracle: the generated grids of fixed-size leaves
// (tests/grid_trees.mjs) and of text cells (tests/grid_text_trees.mjs) laid out by the layout
// harness and by taffy-layout under node (tests/taffy_boxes.mjs, one process for all trees)
// in a viewport 500 px wide; every border box must agree within 0.01 px except the
// differences committed in tests/taffy-grid-differences.txt and
// tests/taffy-grid-text-differences.txt, each with the rule we follow there. The oracle
// wraps each text cell from the word widths and line height the harness measured (its words
// form), so that only the grids are compared. Skipped, and saying why, without node and
// npm; failed without the oracle's package (`make deps` installs it).

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "html/layout/tests/TaffyDifferences.h"

namespace quenvail::html {
namespace {

using namespace layouttest;

TEST(TaffyGrid, GeneratedGridsAgreeButForTheListedDifferences) {
    if (const std::string missing = LayoutOracleMissing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::set<std::string> found = DifferencesFromTaffy("grid_trees.mjs", "", 100);
    if (HasFailure()) return;
    ExpectTheListedDifferences(found, kOracleScripts + "taffy-grid-differences.txt");
}

TEST(TaffyGrid, TextCellsAgreeButForTheListedDifferences) {
    if (const std::string missing = LayoutOracleMissing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::set<std::string> found = DifferencesFromTaffy("grid_text_trees.mjs", "words", 10);
    if (HasFailure()) return;
    ExpectTheListedDifferences(found, kOracleScripts + "taffy-grid-text-differences.txt");
}

}  // namespace
}  // namespace quenvail::html
