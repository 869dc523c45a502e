// Positioned boxes: the lists that collect them under their nearest positioned ancestor
// (or the root) in z-index order, equal values in document order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/dom/Glimmet.Element.h"
#include "html/layout/tests/LayoutPage.h"

namespace quenvail::html {
namespace {

using layouttest::LayOut;

// The ids of an item's list, in list order.
std::vector<std::string> ListIds(const TGlimmetRenderItem& item) {
    std::vector<std::string> ids;
    for (const TGlimmetRenderItem* positioned : item.PositionedItems)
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
        const auto& list = page->document->RootRenderItem()->PositionedItems;
        ASSERT_EQ(list.size(), static_cast<size_t>(kCount));
        for (size_t i = 1; i < list.size(); ++i) {
            const int32_t before = list[i - 1]->Element()->Css().GetZIndex();
            const int32_t after = list[i]->Element()->Css().GetZIndex();
            ASSERT_LE(before, after) << "pattern " << pattern << " at " << i;
            if (before == after)
                ASSERT_LT(std::stoi(list[i - 1]->Element()->GetAttribute("id", "").substr(1)),
                          std::stoi(list[i]->Element()->GetAttribute("id", "").substr(1)))
                    << "pattern " << pattern << " at " << i;
        }
    }
}

}  // namespace
}  // namespace quenvail::html
