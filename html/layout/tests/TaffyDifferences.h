#pragma once
// The comparisons with taffy-layout: a generator script's trees laid out by the layout
// harness and by taffy_boxes.mjs in a viewport 500 px wide, and the "PAGE ID" lines of the
// boxes that differ beyond 0.01 px.

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "html/layout/tests/HarnessDifferences.h"
#include "html/layout/tests/LayoutOracle.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html::layouttest {

// generator: a script beside this header that writes pages and trees.json into a folder;
// harnessForm: "" for the harness's boxes alone, "words" for text leaves measured beside
// them; the generator must write more than minPages pages. Fails the test when a side does
// not run or the oracle is not installed.
inline std::set<std::string> DifferencesFromTaffy(const std::string& generator, const std::string& harnessForm,
                                                  size_t minPages) {
    if (const std::string missing = LayoutOracleNotInstalled(); !missing.empty()) {
        ADD_FAILURE() << missing;
        return {};
    }
    testsupport::TempFolder work("qv-taffy");
    const std::string node = NodeProgram();
    const auto generated =
        testsupport::RunProcess({node, kOracleScripts + generator, work / "trees"}, std::chrono::seconds(30));
    EXPECT_TRUE(generated.Ok()) << generated.Describe();

    const std::vector<std::string> pages = Pages(work / "trees");
    EXPECT_GT(pages.size(), minPages);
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

}  // namespace quenvail::html::layouttest
