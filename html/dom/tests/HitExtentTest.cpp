// Hit tests that pass by subtrees from their recorded extents: every point must answer what
// the whole walk answers, also where a child reaches outside its parent's box or a hover
// style moves a box without a layout.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/tests/DocumentInputPage.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {
namespace {

using inputtest::MakeInputPage;

// The id of the element the hit test answers at the point, or of its nearest ancestor with one.
std::string IdAt(const inputtest::InputPage& page, float x, float y) {
    // A null hit ends the loop at once, so the empty string stands both for a point that hits
    // nothing and for a chain of parents without an id.
    for (TGlimmetElement* e = page.document->RootRenderItem()->GetElementByPoint({}, x, y, x, y); e; e = e->Parent())
        if (const std::string id = e->GetAttribute("id", ""); !id.empty()) return id;
    return "";
}

// The first four pages put an element outside the box of an ancestor and ask for it there, so a
// recorded extent that covered only the ancestor's own box would make the walk pass it by.
TEST(HitExtentTest, ChildrenOutsideTheirParentsBoxAreStillFound) {
    struct TCase {
        const char* name;
        const char* body;
        float x, y;
        const char* expected;
    };
    // In the first case c starts 50 below p's top and ends at 70, so y 60 hits it although p is 10
    // high. In the second c starts at 100 - 80 = 20 and is 30 wide, so x 30 hits it although g and
    // p start at 100.
    const std::vector<TCase> cases{
        {"a block below its short parent",
         R"(<div id="p" style="height: 10px"><div style="height: 50px"></div><div id="c" style="height: 20px"></div>)"
         R"(</div>)",
         5, 60, "c"},
        {"two levels down and to the left",
         R"(<div id="g" style="height: 5px; margin-left: 100px"><div id="p" style="height: 5px">)"
         R"(<div style="height: 40px"></div><div id="c" style="margin-left: -80px; width: 30px; height: 20px"></div>)"
         R"(</div></div>)",
         30, 50, "c"},
        {"an inline run past its block's height",
         R"(<div id="p" style="height: 20px; width: 60px"><span id="s">aaaa bbbb cccc dddd eeee</span></div>)", 5,
         70, "s"},
        {"an earlier sibling's overflow below a later one",
         R"(<div id="a" style="height: 10px"><div id="ac" style="height: 40px"></div></div>)"
         R"(<div id="b" style="height: 10px"></div>)",
         5, 30, "ac"},
        {"nothing under the point", R"(<div id="p" style="height: 10px; width: 50px"></div>)", 300, 5, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The zero height puts the points below the boxes of html and body too, so their extents
        // must take in what overflows them.
        auto page = MakeInputPage(c.body, "html, body { height: 0 }");
        EXPECT_EQ(IdAt(*page, c.x, c.y), c.expected);
    }
}

TEST(HitExtentTest, EveryPointOfAMixedPageAnswersAsTheWholeWalk) {
    auto page = MakeInputPage(
        R"(<div id="a" style="height: 30px"><p id="ap">some words that wrap <b id="ab">bold words</b> on</p>)"
        R"(<div id="af" style="float: right; width: 40px; height: 60px"></div></div>)"
        R"(<div id="r" style="position: relative; top: 15px; height: 20px"><i id="ri">moved</i></div>)"
        R"(<div id="o" style="height: 20px; overflow: hidden"><div id="oc" style="height: 80px">clipped</div></div>)"
        R"(<div id="t" style="transform: translateX(60px); width: 50px; height: 20px">turned</div>)"
        R"(<div id="x" style="height: 10px"><div id="xa" style="position: absolute; left: 200px; width: 30px; height:)"
        R"( 30px"></div><div id="xm" style="margin-left: -10px; height: 40px; width: 20px"></div></div>)"
        R"(<ul><li id="li">item</li></ul><table><tr><td id="td">cell <span id="ts">text</span></td></tr></table>)",
        "div, p { width: 150px } html, body { height: 0 }", 300);
    TGlimmetRenderItem* root = page->document->RootRenderItem();
    std::vector<TGlimmetElement*> pruned;
    // Both grids must run in the same order, y outside and x inside, because the second finds its
    // partner in pruned by a running index. They begin at negative coordinates to try points above
    // and left of the origin.
    for (float y = -10; y < 320; y += 4)
        for (float x = -15; x < 300; x += 4) pruned.push_back(root->GetElementByPoint({}, x, y, x, y));
    // The whole walk: no item keeps a valid extent.
    std::vector<TGlimmetRenderItem*> items{root};
    size_t bounded = 0;
    // The list grows while it is walked, so the loop goes by index and reads the size anew each
    // time; that way it reaches every descendant of the root.
    for (size_t i = 0; i < items.size(); ++i) {
        // This must be counted before the next line clears the field.
        bounded += items[i]->HitExtentLayout != 0 ? 1 : 0;
        items[i]->HitExtentLayout = 0;
        items.insert(items.end(), items[i]->Children().begin(), items[i]->Children().end());
    }
    size_t i = 0, answered = 0;
    for (float y = -10; y < 320; y += 4)
        for (float x = -15; x < 300; x += 4, ++i) {
            TGlimmetElement* whole = root->GetElementByPoint({}, x, y, x, y);
            answered += whole ? 1 : 0;
            // The elements themselves are compared, not their ids, and a null answer must meet a
            // null answer.
            ASSERT_EQ(pruned[i], whole) << "at " << x << ", " << y;
        }
    // Two walks that find nothing agree everywhere, and so do two walks without extents; these two
    // floors keep the comparison from passing that way.
    EXPECT_GT(answered, pruned.size() / 8) << "the points cover the page";
    EXPECT_GT(bounded, items.size() / 3) << "the walk had subtrees to pass by";
}

TEST(HitExtentTest, ExtentsPassByMissedRowsAndFollowAHoverTransform) {
    auto page = MakeInputPage(R"(<div id="r1">one</div><div id="r2">two</div><div id="r3">three</div>)",
                              "div { width: 50px } #r2:hover { transform: translateX(200px) }");
    // Plain rows are bounded: the walk passes r1 by for a point on r3.
    const TGlimmetPosition r3 = page->Box("r3");
    EXPECT_TRUE(page->El("r1")->FirstRenderItem()->HitExtentMisses(r3.x + 1, r3.y + r3.height / 2));
    EXPECT_FALSE(page->El("r3")->FirstRenderItem()->HitExtentMisses(r3.x + 1, r3.y + r3.height / 2));

    // Hovering r2 moves its box 200 pixels to the right without a layout.
    page->Over(page->Centre("r2"));
    const TGlimmetPosition r2 = page->Box("r2");
    // The moved box spans 200 to 250 from its laid-out left edge, so 205 lies 5 inside it; an
    // extent still limited to the old place would lose the hit.
    EXPECT_EQ(IdAt(*page, r2.x + 205, r2.y + r2.height / 2), "r2");
    EXPECT_EQ(IdAt(*page, r3.x + 1, r3.y + r3.height / 2), "r3");
}

}  // namespace
}  // namespace quenvail::html
