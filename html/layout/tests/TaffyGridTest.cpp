// Grid layout beside the geometry oracle: the generated grids of fixed-size leaves
// (tests/grid_trees.mjs) laid out by the layout harness and by taffy-layout under node
// (tests/taffy_boxes.mjs, one process for all trees) in a viewport 500 px wide; every border
// box must agree within 0.01 px except the differences committed in
// tests/taffy-grid-differences.txt, each with the rule we follow there. Skipped, and saying
// why, without node or without the oracle's package (tests/setup_layout_oracle.sh).

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "html/layout/tests/HarnessDifferences.h"
#include "html/layout/tests/LayoutOracle.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

using namespace layouttest;

const std::string kDifferences = kOracleScripts + "taffy-grid-differences.txt";

TEST(TaffyGrid, GeneratedGridsAgreeButForTheListedDifferences) {
    if (const std::string missing = LayoutOracleMissing(); !missing.empty()) GTEST_SKIP() << missing;
    testsupport::TempFolder work("qv-taffy-grid");
    const std::string node = NodeProgram();
    const auto generated =
        testsupport::RunProcess({node, kOracleScripts + "grid_trees.mjs", work / "trees"}, std::chrono::seconds(30));
    ASSERT_TRUE(generated.Ok()) << generated.Describe();

    const std::vector<std::string> pages = Pages(work / "trees");
    ASSERT_GT(pages.size(), 100u);
    std::vector<std::string> harness{QUENVAIL_LAYOUT_HARNESS, "500", "400"};
    harness.insert(harness.end(), pages.begin(), pages.end());
    const auto ours = testsupport::RunProcess(harness, std::chrono::seconds(30));
    ASSERT_TRUE(ours.Ok()) << ours.Describe();
    std::ofstream(work / "ours.json") << ours.out;

    const auto compared = testsupport::RunProcess(
        {node, kOracleScripts + "taffy_boxes.mjs", "diff", work / "ours.json", "500", work / "trees/trees.json"},
        std::chrono::seconds(30));
    ASSERT_TRUE(compared.Ok()) << compared.Describe();
    ExpectTheListedDifferences(Lines(compared.out), kDifferences);
}

}  // namespace
}  // namespace quenvail::html
