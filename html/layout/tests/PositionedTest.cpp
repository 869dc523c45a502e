// Positioned boxes: the lists that collect them under their nearest positioned ancestor
// (or the root) in z-index order, equal values in document order; absolute and fixed
// boxes placed against their containing block by the rows of offsets and size; fixed
// boxes in view coordinates and in the document's list; sticky offsets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.LayoutMemo.h"
#include "html/layout/tests/LayoutPage.h"

namespace quenvail::html {
namespace {

using layouttest::LayOut;

// The ids of an item's list, in list order.
std::vector<std::string> ListIds(const TGlimmetRenderItem& item) {
    std::vector<std::string> ids;
    for (const TGlimmetRenderItem* positioned : item.PositionedItems())
        ids.push_back(positioned->Element()->GetAttribute("id", "?"));
    return ids;
}

using Ids = std::vector<std::string>;

TEST(Positioned, ListsGatherUnderTheNearestPositionedAncestorInZOrder) {
    struct Case {
        const char* name;
        const char* body;
        const char* css;
        const char* owner;  // "" for the root item
        Ids expected;
    };
    const std::vector<Case> cases = {
        {"z-index 2 inside a static box after an absolute sibling with 1",
         "<div id=a></div><div id=s><div id=b></div></div>",
         "#a { position: absolute; z-index: 1 } #b { position: relative; z-index: 2 }", "", {"a", "b"}},
        {"negative, auto and positive z-indexes", "<div id=a></div><div id=b></div><div id=c></div>",
         "div { position: relative } #a { z-index: 3 } #c { z-index: -2 }", "", {"c", "b", "a"}},
        {"equal z-indexes keep document order", "<div id=a></div><div id=b></div><div id=c></div>",
         "div { position: absolute; z-index: 5 } #b { z-index: 1 }", "", {"b", "a", "c"}},
        {"the nearest positioned ancestor, not the root",
         "<div id=p><div><div id=a></div></div><div id=b></div></div>",
         "#p { position: relative } #a { position: absolute } #b { position: sticky }", "p", {"a", "b"}},
        {"a positioned box's own children join its list, not the root's",
         "<div id=p><div id=a></div></div><div id=q></div>",
         "#p, #a, #q { position: fixed } #a { z-index: -1 }", "p", {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = LayOut(c.body, c.css);
        const TGlimmetRenderItem& owner =
            *c.owner == 0 ? *page->document->RootRenderItem() : page->Item(c.owner);
        EXPECT_EQ(ListIds(owner), c.expected);
    }
    // The root's list of the last case holds only the outer boxes.
    auto page = LayOut("<div id=p><div id=a></div></div><div id=q></div>", "#p, #a, #q { position: fixed }");
    EXPECT_EQ(ListIds(*page->document->RootRenderItem()), (Ids{"p", "q"}));
    EXPECT_TRUE(page->Item("p").Positioned);
    ASSERT_FALSE(page->document->RootRenderItem()->Children().empty());
    EXPECT_FALSE(page->document->RootRenderItem()->Children().front()->Positioned);
}

// Four thousand siblings whose z-indexes run down, up and alternate: the order comes
// out sorted and stable (ties by document order), and a second layout rebuilds the list
// rather than adding to it.
TEST(Positioned, HostileZOrdersSortStably) {
    constexpr int kCount = 4000;
    for (const int pattern : {0, 1, 2}) {
        std::string body, css = "div { position: absolute }";
        for (int i = 0; i < kCount; ++i) {
            const int z = pattern == 0 ? kCount - i : pattern == 1 ? i / 2 : (i % 2 ? -i : i % 7);
            body += "<div id=d" + std::to_string(i) + " style='z-index: " + std::to_string(z) + "'></div>";
        }
        auto page = LayOut(body, css);
        page->document->Render(500);
        const auto& list = page->document->RootRenderItem()->PositionedItems();
        ASSERT_EQ(list.size(), static_cast<size_t>(kCount));
        for (size_t i = 1; i < list.size(); ++i) {
            const int32_t before = list[i - 1]->Element()->Css().GetZIndex();
            const int32_t after = list[i]->Element()->Css().GetZIndex();
            ASSERT_LE(before, after) << "pattern " << pattern << " at " << i;
            if (before == after) {
                ASSERT_LT(std::stoi(list[i - 1]->Element()->GetAttribute("id", "").substr(1)),
                          std::stoi(list[i]->Element()->GetAttribute("id", "").substr(1)))
                    << "pattern " << pattern << " at " << i;
            }
        }
    }
}

using layouttest::BoxCase;

// The margins, left, right, top and bottom.
void ExpectMargins(const TGlimmetRenderItem& item, const TGlimmetMargins& margins) {
    EXPECT_FLOAT_EQ(item.Margins.left, margins.left);
    EXPECT_FLOAT_EQ(item.Margins.right, margins.right);
    EXPECT_FLOAT_EQ(item.Margins.top, margins.top);
    EXPECT_FLOAT_EQ(item.Margins.bottom, margins.bottom);
}

// The containing block of #c is a relative box of 300 x 400 at (20, 30), padding 10 and
// border 5: its padding box is 320 x 420 at (25, 35).
constexpr const char* kBlock =
    "#cb { position: relative; left: 20px; top: 30px; width: 300px; height: 400px; padding: 10px;"
    " border: 5px solid }";

TEST(Positioned, AbsoluteBoxesTakeTheRowsOfOffsetsAndSize) {
    const char* one = "<div id=cb><div id=c></div></div>";
    const std::vector<BoxCase> cases = {
        {"left and right set, width auto: the box stretches", one, "#c { position: absolute; left: 10px; right: 10px; height: 5px }",
         "c", 35, 45, 300, 5},
        {"left 10px and right 10px in 300 px: outer width 280",
         "<div id=x style='position: relative; width: 300px; height: 10px'><div id=c></div></div>",
         "#c { position: absolute; left: 10px; right: 10px; height: 5px }", "c", 10, 0, 280, 5},
        {"stretched with padding", one,
         "#c { position: absolute; left: 10px; right: 10px; padding: 0 7px; height: 5px }", "c", 35, 45, 300, 5},
        {"left, right and width set: the right offset gives way", one,
         "#c { position: absolute; left: 10px; right: 10px; width: 100px; height: 5px }", "c", 35, 45, 100, 5},
        {"right and width set", one, "#c { position: absolute; right: 10px; width: 100px; height: 5px }", "c", 235,
         45, 100, 5},
        {"right set, width auto: shrunk and placed from the right",
         "<div id=cb><div id=c><div style='width: 40px; height: 6px'></div></div></div>",
         "#c { position: absolute; right: 10px }", "c", 295, 45, 40, 6},
        {"bottom set, height auto", "<div id=cb><div id=c><div style='height: 20px'></div></div></div>",
         "#c { position: absolute; bottom: 10px; width: 5px }", "c", 35, 425, 5, 20},
        {"bottom and height set", one, "#c { position: absolute; bottom: 10px; height: 50px; width: 5px }", "c", 35,
         395, 5, 50},
        {"top and height set", one, "#c { position: absolute; top: 10px; height: 50px; width: 5px }", "c", 35, 45, 5,
         50},
        {"top and bottom set, height auto: the box stretches", one,
         "#c { position: absolute; top: 10px; bottom: 20px; width: 5px }", "c", 35, 45, 5, 390},
        {"top, bottom and height set: the bottom gives way", one,
         "#c { position: absolute; top: 10px; bottom: 20px; height: 50px; width: 5px }", "c", 35, 45, 5, 50},
        {"all auto: the static position inside the padding", "<div id=cb><div style='height: 7px'></div><div id=c></div></div>",
         "#c { position: absolute; width: 5px; height: 5px }", "c", 35, 52, 5, 5},
        {"static position through static ancestors",
         "<div id=cb><div style='padding: 3px 0 0 4px'><div style='height: 7px'></div><div id=c></div></div></div>",
         "#c { position: absolute; width: 5px; height: 5px }", "c", 39, 55, 5, 5},
        {"height set, top and bottom auto: the static y", "<div id=cb><div style='height: 7px'></div><div id=c></div></div>",
         "#c { position: absolute; height: 20px; width: 5px }", "c", 35, 52, 5, 20},
        {"percentages of the padding box", one,
         "#c { position: absolute; left: 25%; top: 50%; width: 50%; height: 10% }", "c", 105, 245, 160, 42},
        {"margins move the box", one, "#c { position: absolute; left: 10px; top: 10px; margin: 3px 0 0 4px;"
         " width: 5px; height: 5px }", "c", 39, 48, 5, 5},
        {"min-height raises a set height", one,
         "#c { position: absolute; top: 0; height: 10px; min-height: 30px; width: 5px }", "c", 35, 35, 5, 30},
        {"max-width lowers a set width", one,
         "#c { position: absolute; left: 0; width: 200px; max-width: 50px; height: 5px }", "c", 25, 45, 50, 5},
        {"max-height caps a stretched box", one,
         "#c { position: absolute; top: 10px; bottom: 10px; max-height: 100px; width: 5px }", "c", 35, 45, 5, 100},
        {"border-box sizing", one,
         "#c { position: absolute; left: 0; top: 0; width: 100px; height: 50px; padding: 10px; box-sizing: border-box }",
         "c", 25, 35, 100, 50},
        {"a root box without a positioned ancestor: the viewport", "<div id=c></div>",
         "#c { position: absolute; right: 0; bottom: 0; width: 100px; height: 50px }", "c", 700, 550, 100, 50},
    };
    layouttest::ExpectBoxes(cases, kBlock);
}

// A relatively positioned box moves from where its container put it: in block flow, in a
// flex line and in a grid area (the area is the base of its percentages). A percentage top
// or bottom against a containing block whose height depends on its content is auto
// (CSS 2.1, 9.3.2 and 10.5).
TEST(Positioned, RelativeOffsetsMoveTheBoxFromItsPlace) {
    const char* one = "<div id=p><div id=c></div></div>";
    layouttest::ExpectBoxes({
        {"a percentage top in a parent of auto height", one, "#c { top: 4% }", "c", 0, 0, 50, 10},
        {"a percentage bottom in a parent of auto height", one, "#c { bottom: 50% }", "c", 0, 0, 50, 10},
        {"a percentage top in a parent of known height", one, "#p { height: 200px } #c { top: 4% }", "c", 0, 8, 50,
         10},
        {"a flex item moves from its line", one,
         "#p { display: flex; height: 100px; align-items: center } #c { top: 10px; left: 5px }", "c", 5, 55, 50, 10},
        {"a flex item's percentages count against the container", one,
         "#p { display: flex; height: 100px; width: 200px } #c { top: 10%; left: 10% }", "c", 20, 10, 50, 10},
        {"a grid item moves from its area", one,
         "#p { display: grid; grid-template-rows: 40px; grid-template-columns: 100px; align-items: end } #c { top: 50%; right: 10% }", "c", -10,
         50, 50, 10},
    }, "#c { position: relative; width: 50px; height: 10px }");
}

// A preferred aspect ratio sizes the axis that is left open from the other one, for
// positioned boxes whose insets give one axis, floats, flex items and blocks of a known
// height (CSS Box Sizing 4, 5.1 and 5.2).
TEST(Positioned, AnAspectRatioGivesTheOpenAxis) {
    const char* one = "<div id=cb><div id=c></div></div>";
    layouttest::ExpectBoxes({
        {"a width from the left and right insets", one, "#c { position: absolute; left: 0; right: 0; top: 0 }", "c",
         0, 0, 180, 180},
        {"a height from the top and bottom insets", one, "#c { position: absolute; top: 0; bottom: 100px; left: 0 }",
         "c", 0, 0, 200, 200},
        {"a maximum height caps the size from the ratio", one,
         "#c { position: absolute; left: 0; right: 0; top: 0; max-height: 20px }", "c", 0, 0, 180, 20},
        {"a float of a known height", one, "#c { float: left; height: 40px }", "c", 0, 0, 40, 40},
        {"a flex item of a known height", one, "#cb { display: flex } #c { height: 40px }", "c", 0, 0, 40, 40},
        {"a block of a known height", one, "#c { height: 40px }", "c", 0, 0, 40, 40},
    }, "#cb { position: relative; width: 180px; height: 300px } #c { aspect-ratio: 1 }");
}

TEST(Positioned, AutoMarginsShareTheFreeSpace) {
    struct Case {
        const char* name;
        const char* css;
        TGlimmetMargins margins;  // left, right, top, bottom
        float x, y;               // the border box
    };
    // In a 300 x 400 containing block at (0, 0).
    const std::vector<Case> cases = {
        {"top 0, bottom 0, height 100 and margin auto in 400: 150 each",
         "top: 0; bottom: 0; height: 100px; width: 10px; margin: auto 0", {0, 0, 150, 150}, 0, 150},
        {"left 0, right 0, width 100 and margin auto in 300: 100 each",
         "left: 0; right: 0; width: 100px; height: 10px; margin: 0 auto", {100, 100, 0, 0}, 100, 0},
        {"only the top margin auto takes all", "top: 0; bottom: 0; height: 100px; width: 10px; margin-top: auto",
         {0, 0, 300, 0}, 0, 300},
        {"too wide: the left share becomes 0, the right takes the whole overflow",
         "left: 0; right: 0; width: 400px; height: 10px; margin: 0 auto", {0, -100, 0, 0}, 0, 0},
        {"too tall: both vertical shares go negative",
         "top: 0; bottom: 0; height: 500px; width: 10px; margin: auto 0", {0, 0, -50, -50}, 0, -50},
        {"a stretched box capped by max-height is centred by its auto margins",
         "top: 0; bottom: 0; max-height: 100px; width: 10px; margin: auto 0", {0, 0, 150, 150}, 0, 150},
        {"auto margins count 0 when an offset is auto", "top: 0; height: 100px; width: 10px; margin: auto",
         {0, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = LayOut("<div id=cb><div id=c></div></div>",
                           "#cb { position: relative; width: 300px; height: 400px } #c { position: absolute; " +
                               std::string(c.css) + " }");
        ExpectMargins(page->Item("c"), c.margins);
        EXPECT_FLOAT_EQ(page->Box("c").x, c.x);
        EXPECT_FLOAT_EQ(page->Box("c").y, c.y);
    }
}

// Between set offsets with an auto size a replaced box keeps its own size and its auto
// margins take the free space; any other box stretches.
TEST(Positioned, ReplacedBoxesKeepTheirSizeBetweenOffsets) {
    struct Case {
        const char* name;
        const char* tag;
        const char* css;
        TGlimmetMargins margins;
        float width, height;  // the border box
    };
    const std::vector<Case> cases = {
        {"a replaced box: margins of 175", "img", "top: 0; bottom: 0; width: 100px; aspect-ratio: 2; margin: auto 0",
         {0, 0, 175, 175}, 100, 50},
        {"a replaced box with one auto margin", "img", "top: 0; bottom: 0; width: 100px; aspect-ratio: 2; margin-bottom: auto",
         {0, 0, 0, 350}, 100, 50},
        {"a replaced box without auto margins", "img", "top: 0; bottom: 0; width: 100px; aspect-ratio: 2",
         {0, 0, 0, 0}, 100, 50},
        {"a block stretches", "div", "top: 0; bottom: 0; width: 100px; margin: auto 0", {0, 0, 0, 0}, 100, 400},
        {"a replaced box across", "img", "left: 0; right: 0; height: 10px; margin: 0 auto", {150, 150, 0, 0}, 0, 10},
        {"a block across", "div", "left: 0; right: 0; height: 10px; margin: 0 auto", {0, 0, 0, 0}, 300, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = LayOut("<div id=cb><" + std::string(c.tag) + " id=c></div>",
                           "#cb { position: relative; width: 300px; height: 400px } #c { position: absolute; " +
                               std::string(c.css) + " }");
        ExpectMargins(page->Item("c"), c.margins);
        EXPECT_FLOAT_EQ(page->Box("c").x, c.margins.left);
        EXPECT_FLOAT_EQ(page->Box("c").y, c.margins.top);
        EXPECT_FLOAT_EQ(page->Box("c").width, c.width);
        EXPECT_FLOAT_EQ(page->Box("c").height, c.height);
    }
}

// The static position comes from the block's last layout: a fit-content block lays its
// content out again at its width, where the box above grows by its aspect ratio.
TEST(Positioned, TheStaticPositionFollowsTheLastLayoutOfItsBlock) {
    auto page = LayOut("<div style='width: fit-content'><div style='width: 100px; height: 10px'></div>"
                       "<div style='aspect-ratio: 2'></div><div id=a></div></div>",
                       "#a { position: absolute; width: 5px; height: 5px }");
    EXPECT_FLOAT_EQ(page->Box("a").y, 60);
}

// A fixed box inside inline content, which records no static position, is placed at its
// parent's corner by every layout, not moved on from where the last one put it.
TEST(Positioned, APlacementIsNeverTakenForTheNextStaticPosition) {
    auto page = LayOut("<div style='margin-left: 20px'><span><div id=f></div></span></div>",
                       "#f { position: fixed; width: 10px; height: 10px }");
    for (int layout = 0; layout < 3; ++layout) {
        EXPECT_FLOAT_EQ(page->Box("f").x, 20) << "layout " << layout;
        page->document->Render(500);
    }
}

// A box stretched between its offsets lays its content out again at the new width, and
// keeps the placement it was given.
TEST(Positioned, AStretchedBoxLaysItsContentOutAtItsNewSize) {
    auto page = LayOut("<div id=cb><div id=c><div id=in></div><div id=abs></div></div></div>",
                       std::string(kBlock) +
                           " #c { position: absolute; left: 10px; right: 30px; top: 5px; bottom: 5px; padding: 2px }"
                           " #in { height: 8px } #abs { position: absolute; left: 0; right: 0; height: 4px }");
    EXPECT_FLOAT_EQ(page->Box("c").x, 35);
    EXPECT_FLOAT_EQ(page->Box("c").width, 280);
    EXPECT_FLOAT_EQ(page->Box("c").height, 410);
    EXPECT_FLOAT_EQ(page->Box("in").x, 37);
    EXPECT_FLOAT_EQ(page->Box("in").y, 42);
    EXPECT_FLOAT_EQ(page->Box("in").width, 276);
    // The nested box's containing block is #c's padding box.
    EXPECT_FLOAT_EQ(page->Box("abs").x, 35);
    EXPECT_FLOAT_EQ(page->Box("abs").width, 280);
    EXPECT_FLOAT_EQ(page->Box("abs").y, 50);
}

// A fixed box is placed in view coordinates against the viewport whatever its ancestors,
// and its area (with its visible overflow) joins the document's list, emptied by each
// layout.
TEST(Positioned, FixedBoxesTakeTheViewport) {
    auto page = LayOut("<div id=cb><div id=f><div id=wide></div></div></div>",
                       std::string(kBlock) +
                           " #f { position: fixed; right: 10px; top: 20px; width: 100px; height: 50px }"
                           " #wide { width: 150px; height: 70px }");
    const TGlimmetRenderItem& fixed = page->Item("f");
    EXPECT_FLOAT_EQ(fixed.Pos.x, 690);
    EXPECT_FLOAT_EQ(fixed.Pos.y, 20);
    EXPECT_FLOAT_EQ(page->Box("f").x, 690);
    EXPECT_FLOAT_EQ(page->Box("wide").x, 690);
    EXPECT_FLOAT_EQ(page->Box("wide").y, 20);
    for (int layout = 0; layout < 2; ++layout) {
        ASSERT_EQ(page->document->FixedBoxes().size(), 1u);
        const TGlimmetPosition bounds = page->document->FixedBoxes().front();
        EXPECT_FLOAT_EQ(bounds.x, 690);
        EXPECT_FLOAT_EQ(bounds.y, 20);
        EXPECT_FLOAT_EQ(bounds.width, 150);
        EXPECT_FLOAT_EQ(bounds.height, 70);
        page->document->Render(500);
    }
}

// Sticky top: 0 in a parent 200 px high: the box stays at the view's top while its parent
// scrolls up, until the parent's bottom reaches the box's bottom; it then leaves with it.
// Sticky bottom keeps the box above the view's bottom, no higher than its parent's top.
TEST(Positioned, StickyBoxesHoldTheirEdgeWithinTheirParent) {
    struct Case {
        const char* css;
        float ox, oy;  // the parent's content origin on the target
        float dx, dy;
    };
    // #s is 30 x 20 at (0, 100) in its parent.
    const std::vector<Case> cases = {
        {"top: 0", 0, 0, 0, 0},           {"top: 0", 0, -150, 0, 50},     {"top: 0", 0, -180, 0, 80},
        {"top: 0", 0, -190, 0, 80},       {"top: 0", 0, -400, 0, 80},     {"top: 10px", 0, -95, 0, 5},
        {"bottom: 0", 0, 400, 0, 0},      {"bottom: 0", 0, 500, 0, -20},  {"bottom: 0", 0, 590, 0, -100},
        {"left: 0", -100, 0, 100, 0},     {"left: 0", -300, 0, 270, 0},   {"top: 0; left: 0", -10, -10, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.css) + " at " + std::to_string(c.oy));
        auto page = LayOut("<div id=p><div style='height: 100px'></div><div id=s></div></div>",
                           "#p { width: 300px; height: 200px } #s { position: sticky; width: 30px; height: 20px; " +
                               std::string(c.css) + " }");
        float dx = -1, dy = -1;
        page->Item("s").GetStickyOffset(page->container, dx, dy, c.ox, c.oy);
        EXPECT_FLOAT_EQ(dx, c.dx);
        EXPECT_FLOAT_EQ(dy, c.dy);
    }
    // Not sticky: no shift.
    auto page = LayOut("<div id=p><div id=s></div></div>", "#s { position: relative; top: 0; height: 5px }");
    float dx = -1, dy = -1;
    page->Item("s").GetStickyOffset(page->container, dx, dy, 0, -100);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

}  // namespace
}  // namespace quenvail::html
