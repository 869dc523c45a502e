// Bounded layout work: boxes that measure their content (floats, fit-content blocks and
// positioned boxes shrinking to fit) nested 8 to 64 deep cost work in proportion to their
// number (fit-content blocks that max-width clamps, at most to its square), and the
// remembered measuring passes change no geometry of any harness page.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "html/layout/Glimmet.LayoutMemo.h"
#include "html/layout/tests/LayoutPage.h"

namespace quenvail::html {
namespace {

using layouttest::LayOut;

uint64_t NestedFloatWork(int depth) {
    auto page = LayOut(layouttest::NestedDivs(depth, "<div style='width: 20px; height: 5px'></div>"),
                       "div { float: left; padding: 1px }");
    return LayoutWorkCount();
}

// Blocks narrowed by max-width inside each other.
uint64_t NestedClampedBlockWork(int depth) {
    auto page = LayOut(layouttest::NestedDivs(depth, "<div style='height: 5px'></div>"),
                       "div { max-width: 99%; min-width: 10px }", 5000);
    return LayoutWorkCount();
}

// Blocks as wide as their content inside each other: each measures its content in content
// mode, which the measuring of the block around it already did at the same width.
uint64_t NestedFitContentWork(int depth) {
    auto page = LayOut(layouttest::NestedDivs(depth, "<div style='width: 20px; height: 5px'></div>"),
                       "div { width: fit-content; padding-left: 1px }");
    return LayoutWorkCount();
}

// The same, each also clamped by max-width while its content is measured.
uint64_t NestedClampedFitContentWork(int depth) {
    auto page = LayOut(layouttest::NestedDivs(depth, "<div style='width: 20px; height: 5px'></div>"),
                       "div { width: fit-content; max-width: 90%; padding-left: 1px }");
    return LayoutWorkCount();
}

// Absolutely positioned boxes inside each other: normal flow keeps only their static
// positions and each is laid out once when it is placed.
uint64_t NestedPositionedWork(int depth) {
    auto page = LayOut(layouttest::NestedDivs(depth, "<div style='position: static; width: 20px; height: 5px'></div>"),
                       "div { position: absolute; padding-left: 1px }");
    return LayoutWorkCount();
}

TEST(LayoutWork, NestedClampedFitContentBoxesGrowQuadraticallyAtMost) {
    const uint64_t at8 = NestedClampedFitContentWork(8);
    const uint64_t at64 = NestedClampedFitContentWork(64);
    EXPECT_LE(at64, at8 * (64 / 8) * (64 / 8) * 3 / 2) << at64 << " layouts, 8 levels: " << at8;
}

TEST(LayoutWork, NestedMeasuringBoxesGrowLinearly) {
    for (const auto work : {NestedFloatWork, NestedClampedBlockWork, NestedFitContentWork, NestedPositionedWork}) {
        const uint64_t at8 = work(8);
        for (const int depth : {16, 32, 64}) {
            const uint64_t atDepth = work(depth);
            EXPECT_LE(atDepth, at8 * depth / 8 * 3 / 2)
                << depth << " levels: " << atDepth << " layouts, 8 levels: " << at8;
        }
    }
}

// Floats and positioned boxes nested up to the parser's limit: each float a level of
// Render, Layout and PlaceFloat on the main thread's stack, each positioned box placed
// inside the one before by a level of RenderPositioned.
TEST(LayoutWork, DeeplyNestedBoxesLayOut) {
    constexpr int kLevels = 509;
    struct Case {
        const char* css;
        float x, y;
    };
    for (const Case& c : {Case{"div { float: left; padding-left: 1px } #in { padding: 0 }", kLevels, 0},
                          Case{"div { position: absolute; left: 1px; top: 2px } #in { position: static }", kLevels,
                               2 * kLevels}}) {
        SCOPED_TRACE(c.css);
        auto page = LayOut(layouttest::NestedDivs(kLevels, "<div id=in style='width: 20px; height: 5px'></div>"), c.css);
        const TGlimmetPosition box = page->Box("in");
        EXPECT_EQ(box.x, c.x);
        EXPECT_EQ(box.y, c.y);
        EXPECT_EQ(box.width, 20);
    }
}

// Every id'd box of every harness page, laid out with and without the remembered measures.
TEST(LayoutWork, RememberedMeasuresChangeNoGeometry) {
    const std::string folder = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/tests/pages";
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".html") continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string html((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<std::vector<TGlimmetPosition>> runs;
        for (const bool memo : {true, false}) {
            SetLayoutMemoEnabled(memo);
            layouttest::LayoutPage page;
            page.document = TGlimmetDocument::CreateFromString(html, &page.container, "", "");
            page.document->Render(500);
            std::vector<TGlimmetPosition>& boxes = runs.emplace_back();
            for (TGlimmetElement* element = page.document->Root(); element;) {
                if (element->FirstRenderItem()) boxes.push_back(element->FirstRenderItem()->GetBorderBoxPlacement());
                // Pre-order walk without recursion.
                if (!element->Children().empty()) {
                    element = element->Children().front();
                    continue;
                }
                while (element) {
                    TGlimmetElement* parent = element->Parent();
                    if (!parent) {
                        element = nullptr;
                        break;
                    }
                    const auto& siblings = parent->Children();
                    const auto at = std::find(siblings.begin(), siblings.end(), element);
                    if (at + 1 != siblings.end()) {
                        element = *(at + 1);
                        break;
                    }
                    element = parent;
                }
            }
        }
        SetLayoutMemoEnabled(true);
        ASSERT_EQ(runs[0].size(), runs[1].size()) << entry.path();
        for (size_t i = 0; i < runs[0].size(); ++i) {
            EXPECT_EQ(runs[0][i].x, runs[1][i].x) << entry.path() << " box " << i;
            EXPECT_EQ(runs[0][i].y, runs[1][i].y) << entry.path() << " box " << i;
            EXPECT_EQ(runs[0][i].width, runs[1][i].width) << entry.path() << " box " << i;
            EXPECT_EQ(runs[0][i].height, runs[1][i].height) << entry.path() << " box " << i;
        }
        ++compared;
    }
    EXPECT_GE(compared, 15);
}

}  // namespace
}  // namespace quenvail::html
