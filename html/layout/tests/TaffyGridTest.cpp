// Grid layout beside the geometry oracle: the generated grids of fixed-size leaves
// (tests/grid_trees.mjs) and of text cells (tests/grid_text_trees.mjs) laid out by the layout
// harness and by taffy-layout under node (tests/taffy_boxes.mjs, one process for all trees)
// in a viewport 500 px wide; every border box must agree within 0.01 px except the
// differences committed in tests/taffy-grid-differences.txt and
// tests/taffy-grid-text-differences.txt, each with the rule we follow there. The oracle
// wraps each text cell from the word widths and line height the harness measured (its words
// form), so that only the grids are compared. Skipped, and saying why, without node or
// without the oracle's package (tests/setup_layout_oracle.sh).

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "html/layout/tests/HarnessDifferences.h"
#include "html/layout/tests/LayoutOracle.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

using namespace layouttest;

// The differences between the harness's boxes of a generator's trees and taffy-layout's,
// one "PAGE ID" line each; harnessForm is "" for boxes alone or "words" for text cells.
std::set<std::string> DifferencesFromTaffy(const std::string& generator, const std::string& harnessForm) {
    testsupport::TempFolder work("qv-taffy-grid");
    const std::string node = NodeProgram();
    const auto generated =
        testsupport::RunProcess({node, kOracleScripts + generator, work / "trees"}, std::chrono::seconds(30));
    EXPECT_TRUE(generated.Ok()) << generated.Describe();

    const std::vector<std::string> pages = Pages(work / "trees");
    EXPECT_FALSE(pages.empty());
    std::vector<std::string> harness{QUENVAIL_LAYOUT_HARNESS};
    if (!harnessForm.empty()) harness.push_back(harnessForm);
    harness.insert(harness.end(), {"500", "400"});
    harness.insert(harness.end(), pages.begin(), pages.end());
    const auto ours = testsupport::RunProcess(harness, std::chrono::seconds(30));
    EXPECT_TRUE(ours.Ok()) << ours.Describe();
    std::ofstream(work / "ours.json") << ours.out;

    const auto compared = testsupport::RunProcess(
        {node, kOracleScripts + "taffy_boxes.mjs", "diff", work / "ours.json", "500", work / "trees/trees.json"},
        std::chrono::seconds(30));
    EXPECT_TRUE(compared.Ok()) << compared.Describe();
    return Lines(compared.out);
}

TEST(TaffyGrid, GeneratedGridsAgreeButForTheListedDifferences) {
    if (const std::string missing = LayoutOracleMissing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::set<std::string> found = DifferencesFromTaffy("grid_trees.mjs", "");
    if (HasFailure()) return;
    ExpectTheListedDifferences(found, kOracleScripts + "taffy-grid-differences.txt");
}

TEST(TaffyGrid, TextCellsAgreeButForTheListedDifferences) {
    if (const std::string missing = LayoutOracleMissing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::set<std::string> found = DifferencesFromTaffy("grid_text_trees.mjs", "words");
    if (HasFailure()) return;
    ExpectTheListedDifferences(found, kOracleScripts + "taffy-grid-text-differences.txt");
}

}  // namespace
}  // namespace quenvail::html
