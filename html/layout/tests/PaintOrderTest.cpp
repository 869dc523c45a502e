// Painting and hit testing of laid-out pages through the recording container: the order of
// the container calls, the clips, opacity groups, transforms and scroll thumbs, and the
// element each point answers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "html/layout/Glimmet.ScrollView.h"
#include "html/layout/tests/LayoutPage.h"

namespace quenvail::html {
namespace {

using layouttest::LayOut;
using layouttest::LayoutPage;

// The container calls one paint of the page makes that fill or clip.
std::vector<std::string> PaintLog(LayoutPage& page) {
    page.container.Log.clear();
    page.document->Draw(nullptr, 0, 0, MakePosition(0, 0, 800, 600));
    std::vector<std::string> lines;
    for (const std::string& line : page.container.Log)
        if (line.rfind("DrawSolidColor", 0) == 0 || line.rfind("SetClip", 0) == 0 || line == "DelClip" ||
            line.rfind("PushOpacity", 0) == 0 || line == "PopOpacity" || line.rfind("SetTransform", 0) == 0 ||
            line == "SaveState" || line == "RestoreState")
            lines.push_back(line);
    return lines;
}

// The id of the element the hit test answers at a document point ("" for one without an
// id, such as the body), "-" for none.
std::string HitAt(LayoutPage& page, float x, float y) {
    TGlimmetElement* hit = page.document->RootRenderItem()->GetElementByPoint({}, x, y, x, y);
    return hit ? hit->GetAttribute("id", "") : "-";
}

// The colours filled, in paint order.
std::vector<std::string> FillOrder(LayoutPage& page) {
    std::vector<std::string> fills;
    for (const std::string& line : PaintLog(page))
        if (line.rfind("DrawSolidColor", 0) == 0) fills.push_back(line.substr(15, line.find(')') - 14));
    return fills;
}

TEST(PaintOrder, FloatsPaintAfterBlocksAndInlineBlocksAfterFloats) {
    auto page = LayOut("<div id=f style='float: left; width: 50px; height: 50px; background: rgb(1,0,0)'></div>"
                       "<div id=b style='height: 30px; background: rgb(2,0,0)'>"
                       "<span id=i style='display: inline-block; width: 20px; height: 20px; background: rgb(3,0,0)'>"
                       "</span></div>",
                       "");
    EXPECT_EQ(FillOrder(*page), (std::vector<std::string>{"rgba(2,0,0,255)", "rgba(1,0,0,255)", "rgba(3,0,0,255)"}));
    // The float covers the block; beyond the document nothing answers.
    EXPECT_EQ(HitAt(*page, 40, 25), "f");
    EXPECT_EQ(HitAt(*page, 400, 5), "b");
    EXPECT_EQ(HitAt(*page, 100, 100), "-");
}

TEST(PaintOrder, PositionedBoxesPaintByZIndexAndHitInReverse) {
    // z-index 2 inside a static box comes after an absolute sibling of that box with 1 and
    // after the floats and inline content of the root; -1 comes before the block
    // backgrounds; equal z-indexes paint in document order.
    auto page = LayOut("<div id=neg style='position: relative; z-index: -1; height: 20px; "
                       "background: rgb(1,0,0)'></div>"
                       "<div id=static style='height: 40px; background: rgb(2,0,0)'>"
                       "<div id=two style='position: relative; z-index: 2; height: 20px; background: rgb(3,0,0)'></div>"
                       "</div>"
                       "<div id=one style='position: absolute; z-index: 1; top: 20px; left: 0; width: 100px; "
                       "height: 40px; background: rgb(4,0,0)'></div>"
                       "<div id=fl style='float: left; width: 10px; height: 10px; background: rgb(5,0,0)'></div>"
                       "<div id=eqa style='position: relative; z-index: 3; height: 20px; background: rgb(6,0,0)'></div>"
                       "<div id=eqb style='position: relative; z-index: 3; top: -20px; height: 20px; "
                       "background: rgb(7,0,0)'></div>",
                       "");
    EXPECT_EQ(FillOrder(*page), (std::vector<std::string>{"rgba(1,0,0,255)", "rgba(2,0,0,255)", "rgba(5,0,0,255)",
                                                          "rgba(4,0,0,255)", "rgba(3,0,0,255)", "rgba(6,0,0,255)",
                                                          "rgba(7,0,0,255)"}));
    const TGlimmetPosition two = page->Box("two");
    EXPECT_EQ(HitAt(*page, 50, two.y + 5), "two");     // over the absolute box with 1
    EXPECT_EQ(HitAt(*page, 50, two.Bottom() + 5), "one");
    EXPECT_EQ(HitAt(*page, 50, page->Box("eqb").y + 5), "eqb");  // the later of equal z-indexes
    EXPECT_EQ(HitAt(*page, 50, 5), "");  // the body's box lies above z-index -1
}

TEST(PaintOrder, PositionedChildOfAnOpacityGroupPaintsInsideIt) {
    auto page = LayOut("<div id=g style='opacity: 0.5; height: 40px; background: rgb(1,0,0)'>"
                       "<div id=p style='position: relative; z-index: 5; left: 10px; height: 10px; "
                       "background: rgb(2,0,0)'></div></div>"
                       "<div id=after style='height: 10px; background: rgb(3,0,0)'></div>",
                       "");
    const std::vector<std::string> log = PaintLog(*page);
    const std::vector<std::string> expected{"PushOpacity 0.5",
                                            "DrawSolidColor rgba(1,0,0,255) 0,0 500x40 clip 0,0 500x40",
                                            "DrawSolidColor rgba(2,0,0,255) 10,0 500x10 clip 10,0 500x10",
                                            "PopOpacity",
                                            "DrawSolidColor rgba(3,0,0,255) 0,40 500x10 clip 0,40 500x10"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(HitAt(*page, 20, 5), "p");
}

TEST(PaintOrder, FixedBoxIgnoresScrolling) {
    auto page = LayOut("<div id=tall style='height: 2000px'></div>"
                       "<div id=fixed style='position: fixed; top: 10px; left: 10px; width: 50px; height: 20px; "
                       "background: rgb(1,0,0)'></div>",
                       "");
    // Painted at view coordinates whatever the document's offset.
    for (const float scroll : {0.0f, 700.0f}) {
        page->container.Log.clear();
        page->document->Draw(nullptr, 0, -scroll, MakePosition(0, 0, 800, 600));
        bool found = false;
        for (const std::string& line : page->container.Log)
            found = found || line == "DrawSolidColor rgba(1,0,0,255) 10,10 50x20 clip 10,10 50x20";
        EXPECT_TRUE(found) << "scrolled by " << scroll;
    }
    // Hit with client coordinates: the document point is far below, the client point on it.
    TGlimmetRenderItem* root = page->document->RootRenderItem();
    TGlimmetElement* hit = root->GetElementByPoint({}, 20, 715, 20, 15);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetAttribute("id", ""), "fixed");
    hit = root->GetElementByPoint({}, 20, 15, 20, 715);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetAttribute("id", ""), "tall");
    ASSERT_EQ(page->document->FixedBoxes().size(), 1u);
}

TEST(PaintOrder, OpacityGroupWrapsTheBoxAndItsContent) {
    auto page = LayOut("<div id=g style='opacity: 0.5; height: 40px; background: rgb(1,0,0)'>"
                       "<div style='float: left; width: 10px; height: 10px; background: rgb(2,0,0)'></div>"
                       "<div style='height: 10px; background: rgb(3,0,0)'></div></div>",
                       "");
    const std::vector<std::string> log = PaintLog(*page);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "PushOpacity 0.5");
    EXPECT_EQ(log.back(), "PopOpacity");
    // Within the group the layers keep their order: the block before the float.
    EXPECT_EQ(FillOrder(*page), (std::vector<std::string>{"rgba(1,0,0,255)", "rgba(3,0,0,255)", "rgba(2,0,0,255)"}));
}

TEST(PaintOrder, OverflowClipsPaintingAndHitTesting) {
    struct Case {
        const char* overflow;
        const char* clip;     // the SetClip line
        const char* below;    // the hit below the box, inside its width
        const char* beside;   // the hit right of the box, inside its height
    };
    const Case cases[] = {
        {"overflow: hidden", "SetClip 10,10 100x50", "-", ""},
        // overflow-x alone clips horizontally only: the band reaches a million pixels up and down.
        {"overflow-x: hidden", "SetClip 10,-999990 100x2000050", "in", ""},
        {"overflow: visible", "", "in", "in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overflow);
        auto page = LayOut(std::string("<div id=box style='margin: 10px; width: 100px; height: 50px; ") + c.overflow +
                               "'><div id=in style='width: 300px; height: 200px'></div></div>",
                           "");
        const std::vector<std::string> log = PaintLog(*page);
        const bool clipped = std::string(c.clip).size() > 0;
        EXPECT_EQ(!log.empty() && log.front() == c.clip, clipped) << (log.empty() ? "" : log.front());
        EXPECT_EQ(HitAt(*page, 50, 150), c.below);
        EXPECT_EQ(HitAt(*page, 200, 30), c.beside);
        EXPECT_EQ(HitAt(*page, 50, 30), "in");
    }
}

TEST(PaintOrder, RoundedClipTakesTheInnerRadii) {
    auto page = LayOut("<div style='overflow: hidden; border: 4px solid red; border-radius: 10px; width: 50px; "
                       "height: 50px'><div style='height: 10px; background: blue'></div></div>",
                       "");
    bool found = false;
    page->container.Log.clear();
    page->document->Draw(nullptr, 0, 0, MakePosition(0, 0, 800, 600));
    for (const std::string& line : page->container.Log) found = found || line == "SetClip 4,4 50x50";
    EXPECT_TRUE(found);
}

TEST(PaintOrder, TransformsWrapTheBoxAndAnInvalidOneHidesItsSubtree) {
    auto page = LayOut("<div id=t style='margin-left: 100px; width: 100px; height: 50px; background: rgb(1,0,0); "
                       "transform: translate(20px, 10px)'><div id=c style='height: 10px; background: rgb(2,0,0)'>"
                       "</div></div>"
                       "<div id=z style='width: 100px; height: 50px; background: rgb(3,0,0); transform: scale(0)'>"
                       "<div id=zc style='height: 10px; background: rgb(4,0,0)'></div></div>",
                       "");
    const std::vector<std::string> log = PaintLog(*page);
    // Each of the three layers wraps its part in the transform; scale(0) paints nothing.
    const std::vector<std::string> expected{"SaveState",
                                            "SetTransform 1 0 0 1 20 10",
                                            "DrawSolidColor rgba(1,0,0,255) 100,0 100x50 clip 100,0 100x50",
                                            "DrawSolidColor rgba(2,0,0,255) 100,0 100x10 clip 100,0 100x10",
                                            "RestoreState",
                                            "SaveState",
                                            "SetTransform 1 0 0 1 20 10",
                                            "RestoreState",
                                            "SaveState",
                                            "SetTransform 1 0 0 1 20 10",
                                            "RestoreState"};
    EXPECT_EQ(log, expected);
    // Hit tests map the point back through the transform; scale(0) hides and hits nothing.
    EXPECT_EQ(HitAt(*page, 125, 15), "c");
    EXPECT_EQ(HitAt(*page, 105, 5), "");
    EXPECT_EQ(HitAt(*page, 215, 55), "t");
    EXPECT_EQ(HitAt(*page, 50, 55), "");
    EXPECT_EQ(HitAt(*page, 50, 75), "");
}

// The text runs of one paragraph placed by hand on one line: "aa" at x 0, the blank at 16,
// "bb" at 24, each 16 x 20 (the blank 8 wide), in the paragraph's content box at (10, 10).
struct PlacedText {
    std::unique_ptr<LayoutPage> page = LayOut("<p id=p style='margin: 10px; height: 40px'>aa bb</p>", "");
    std::vector<TGlimmetRenderItem*> runs;
    PlacedText() {
        std::vector<TGlimmetRenderItem*> pending{&page->Item("p")};
        while (!pending.empty()) {
            TGlimmetRenderItem* item = pending.back();
            pending.pop_back();
            if (item->Element()->IsText()) runs.push_back(item);
            pending.insert(pending.end(), item->Children().rbegin(), item->Children().rend());
        }
        float x = 0;
        for (TGlimmetRenderItem* run : runs) {
            const float width = run->Element()->IsWhiteSpace() ? 8 : 16;
            run->Pos = MakePosition(x, 0, width, 20);
            x += width;
        }
    }
    std::string Text(TGlimmetElement* element) const { return element ? element->GetTextContent() : "-"; }
};

TEST(TextHitTest, TextAtAPointAndTheNearestText) {
    PlacedText text;
    ASSERT_EQ(text.runs.size(), 3u);
    TGlimmetRenderItem* root = text.page->document->RootRenderItem();
    struct Case {
        float x, y;
        const char* at;       // GetTextAtPoint
        const char* nearest;  // GetNearestText
    };
    const Case cases[] = {
        {12, 12, "aa", "aa"},
        {30, 15, " ", " "},
        {40, 29, "bb", "bb"},
        {60, 15, "-", "bb"},   // right of the line: the same row, the nearest horizontally
        {12, 45, "-", "aa"},   // below the line: the first of the equal scores wins
        {45, 100, "-", "bb"},  // far below, under "bb"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(text.Text(root->GetTextAtPoint(c.x, c.y)), c.at);
        EXPECT_EQ(text.Text(root->GetNearestText(c.x, c.y)), c.nearest);
    }
    // A skipped run is neither at the point nor the nearest.
    text.runs[2]->Skip = true;
    EXPECT_EQ(text.Text(root->GetTextAtPoint(40, 15)), "-");
    EXPECT_EQ(text.Text(root->GetNearestText(60, 15)), " ");
}

TEST(PaintOrder, StickyBoxStaysInViewUntilItsParentLeaves) {
    auto page = LayOut("<div id=parent style='height: 300px'><div style='height: 100px'></div>"
                       "<div id=top style='position: sticky; top: 0; height: 50px'></div></div>"
                       "<div id=parent2 style='height: 300px'><div style='height: 100px'></div>"
                       "<div id=bottom style='position: sticky; bottom: 10px; height: 50px'></div></div>",
                       "");
    struct Case {
        const char* id;
        float parentTop;  // the parent's content top on the target, as scrolling moves it
        float dy;
    };
    const Case cases[] = {
        {"top", 0, 0},       // below the view's top: where the flow put it
        {"top", -150, 50},   // scrolled past: held at the top
        {"top", -280, 150},  // the parent's bottom reached the box's bottom: it leaves with it
        {"top", -400, 150},
        {"bottom", 500, -60},  // the view (600 high) ends at 590 for it: pulled up
        {"bottom", 560, -100},  // but never above its parent's top
        {"bottom", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " at " + std::to_string(c.parentTop));
        float dx = 1, dy = 1;
        page->Item(c.id).GetStickyOffset(page->container, dx, dy, 0, c.parentTop);
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, c.dy);
    }
}

TEST(PaintOrder, TransformValidity) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        TGlimmetMatrix m;
        bool invalid;
    };
    const Case cases[] = {
        {{1, 0, 0, 1, 0, 0}, false},
        {{0, 1, -1, 0, 5, 5}, false},       // a quarter turn
        {{0, 0, 0, 0, 0, 0}, true},         // scale(0)
        {{1, 2, 2, 4, 0, 0}, true},         // collinear columns
        {{1e-5f, 0, 0, 1e-5f, 0, 0}, false},  // tiny but invertible in proportion
        {{1, 0, 0, 1, 2e7f, 0}, true},      // beyond the engine's range
        {{nan, 0, 0, 1, 0, 0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TGlimmetRenderItem::IsTransformInvalid(c.m), c.invalid)
            << c.m.a << " " << c.m.b << " " << c.m.c << " " << c.m.d << " " << c.m.e << " " << c.m.f;
}

TEST(ScrollView, ScrollsWithinTheContentAndAnswersWhatItApplied) {
    TGlimmetScrollView view(MakePosition(0, 0, 100, 100), 100, 300);
    EXPECT_EQ(view.MaxScrollY(), 200);
    EXPECT_FALSE(view.CanScrollX(10));
    EXPECT_FALSE(view.CanScrollY(-1));
    EXPECT_TRUE(view.CanScrollY(1));
    EXPECT_EQ(view.ScrollByY(150), 150);
    EXPECT_EQ(view.ScrollByY(100), 50);  // only what was left
    EXPECT_EQ(view.ScrollByY(100), 0);   // at the end
    EXPECT_FALSE(view.CanScrollY(1));
    EXPECT_EQ(view.ScrollByY(-250), -200);
    // A smaller content clamps the offset; no content cannot scroll.
    EXPECT_EQ(view.ScrollByY(180), 180);
    view.Update(MakePosition(0, 0, 100, 100), 100, 150);
    EXPECT_EQ(view.ScrollY(), 50);
    TGlimmetScrollView empty(MakePosition(0, 0, 100, 100), 0, 0);
    EXPECT_FALSE(empty.CanScrollY(10));
    EXPECT_EQ(empty.ScrollByY(10), 0);
}

TEST(ScrollView, ThumbFollowsTheOffsetAndTheContentScrollsUnderTheClip) {
    auto page = LayOut("<div id=s style='overflow: auto; width: 200px; height: 100px'>"
                       "<div id=a style='height: 150px; background: rgb(1,0,0)'></div>"
                       "<div id=b style='height: 150px; background: rgb(2,0,0)'></div></div>",
                       "");
    TGlimmetRenderItem& item = page->Item("s");
    ASSERT_TRUE(item.ScrollView);
    EXPECT_EQ(item.ScrollView->ContentHeight(), 300);
    const auto thumb = [&] {
        const std::vector<std::string> log = PaintLog(*page);
        return log.empty() ? std::string() : log[log.size() - 1];
    };
    // Length 100 x 100 / 300; at 200 (the end) it sits at 66.7.
    EXPECT_EQ(thumb(), "DrawSolidColor rgba(128,128,128,160) 192,0 6x33.333332 clip 192,0 6x33.333332");
    EXPECT_EQ(HitAt(*page, 10, 10), "a");
    EXPECT_EQ(item.ScrollView->ScrollByY(500), 200);
    EXPECT_EQ(thumb(), "DrawSolidColor rgba(128,128,128,160) 192,66.66667 6x33.333332 clip 192,66.66667 6x33.333332");
    EXPECT_EQ(HitAt(*page, 10, 10), "b");
    EXPECT_EQ(HitAt(*page, 10, 150), "-");  // below the clip and the document
    // Laying out again keeps the offset.
    page->document->Render(500);
    EXPECT_EQ(item.ScrollView->ScrollY(), 200);
}

}  // namespace
}  // namespace quenvail::html

namespace quenvail::html {
namespace {

// Whether a paint through the clip drew the word.
bool Drew(LayoutPage& page, const TGlimmetPosition& clip, const std::string& word) {
    page.container.Log.clear();
    page.document->Draw(nullptr, 0, 0, clip);
    for (const std::string& line : page.container.Log)
        if (line.rfind("DrawText " + word + " ", 0) == 0) return true;
    return false;
}

TEST(PaintOrder, ALongPagePaintsOnlyWhatReachesThePaintedArea) {
    // Rows of 20 pixels from y 0; the painted area is y 2000 to 2100 (rows 100 to 104).
    std::string body;
    for (int i = 0; i < 200; ++i) {
        std::string row = "row" + std::to_string(i);
        if (i == 50) row = "<span style='position: relative; top: 1010px'>shifted</span>";
        if (i == 102) row = "<span style='padding: 2px'>in <b>bold <i>nested</i></b></span> <em>and</em> after";
        body += "<div style='height: 20px'>" + row + "</div>";
    }
    auto page = LayOut(body, "");
    const TGlimmetPosition clip = MakePosition(0, 2000, 800, 100);
    // Rows far away are passed by; the rows in the area are drawn.
    EXPECT_FALSE(Drew(*page, clip, "row10"));
    EXPECT_FALSE(Drew(*page, clip, "row150"));
    EXPECT_TRUE(Drew(*page, clip, "row100"));
    EXPECT_TRUE(Drew(*page, clip, "row104"));
    for (const char* word : {"bold", "nested", "and", "after"}) EXPECT_TRUE(Drew(*page, clip, word)) << word;
    // A box that relative positioning moves there from a row far above is drawn.
    EXPECT_TRUE(Drew(*page, clip, "shifted"));
    // An empty area stands for the whole page.
    EXPECT_TRUE(Drew(*page, MakePosition(0, 0, 0, 0), "row10"));
}

}  // namespace
}  // namespace quenvail::html
