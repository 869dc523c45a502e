// Shared computed records: elements that must compute equal records share one, and every
// element that could compute differently, or that is changed later, keeps its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElText.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/tests/RecordedPage.h"

namespace quenvail::html {
namespace {

// Builds small pages and compares the addresses of the records two elements return from Css(), so
// equal values held in two records count as not shared. The tests go from pages whose elements
// must share, through pages whose elements must not, to a shared pair that is then changed one
// element at a time. Get dereferences the lookup result unchecked, so every id a test asks for has
// to be in its markup.
struct SharingPage : testing::RecordedPage {
    using RecordedPage::RecordedPage;
    const TGlimmetElement& Get(const char* id) const { return *document->GetElementById(id); }
    bool Share(const char* a, const char* b) const { return &Get(a).Css() == &Get(b).Css(); }
};

TEST(StyleSharing, LikeElementsAndTheirRunsShareOneRecord) {
    SharingPage page("<div id=d1><p id=a>one two</p><p id=b>three</p></div><div id=d2><p id=c>four</p></div>");
    EXPECT_TRUE(page.Share("a", "b"));
    EXPECT_TRUE(page.Share("a", "c"));  // cousins: the parents share too
    EXPECT_TRUE(page.Share("d1", "d2"));
    const auto& runs = page.Get("a").Children();
    // Fatal on failure, because runs[2] is read below and a shorter list would put it out of
    // range.
    ASSERT_EQ(runs.size(), 3u);  // one, space, two
    const TGlimmetElement& first = *runs[0];
    EXPECT_EQ(&first.Css(), &std::as_const(*runs[2]).Css());
    EXPECT_EQ(first.Css().display, TGlimmetDisplay::InlineText);
    EXPECT_NE(&first.Css(), &page.Get("a").Css());
}

// Each pair differs in one input of the computed record and must not share.
TEST(StyleSharing, ElementsThatMayComputeDifferentlyKeepTheirOwn) {
    // In the last two rows a and b have the same markup, parent and rules, so the kind of
    // declaration alone must prevent sharing. An equal style attribute on both must prevent it
    // too.
    struct Case {
        const char* name;
        const char* html;
        const char* css;
    } cases[] = {
        {"style attribute", "<p id=a>x</p><p id=b style='color: red'>x</p>", ""},
        {"same style attribute", "<p id=a style='color: red'>x</p><p id=b style='color: red'>x</p>", ""},
        {"other rules", "<p id=a>x</p><p id=b class=k>x</p>", ".k { margin-left: 3px }"},
        {"other hint", "<table><tr><td id=a>x</td><td id=b nowrap>x</td></tr></table>", ""},
        {"other parent", "<div><p id=a>x</p></div><div class=k><p id=b>x</p></div>", ".k { font-size: 30px }"},
        {"container units", "<div><p id=a>x</p><p id=b>x</p></div>", "p { font-size: 5cqw }"},
        {"custom properties", "<p id=a>x</p><p id=b>x</p>", "p { --w: 3px; margin-left: var(--w) }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharingPage page(c.html, c.css);
        EXPECT_FALSE(page.Share("a", "b"));
    }
}

TEST(StyleSharing, EveryImageStillReachesTheHost) {
    SharingPage page("<ul><li id=a>x</li><li id=b>x</li></ul><p id=c>x</p><p id=d>x</p>",
                     "li { list-style-image: url(dot.png) } p { background-image: url(back.png) }");
    EXPECT_FALSE(page.Share("a", "b"));
    EXPECT_FALSE(page.Share("c", "d"));
    // rfind with position 0 matches only at the start of a log line; whatever follows the prefix
    // is ignored.
    const auto count = [&](const std::string& prefix) {
        return std::count_if(page.container.Log.begin(), page.container.Log.end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    };
    // Two elements use each image, so a count of 1 would mean that one element's request was lost.
    EXPECT_EQ(count("LoadImage dot.png"), 2);
    EXPECT_EQ(count("LoadImage back.png"), 2);
}

TEST(StyleSharing, ALaterChangeToOneElementLeavesTheOthers) {
    SharingPage page("<p><a id=a href=x>x</a><a id=b href=y>y</a></p>", "a:hover { color: red }");
    // Without a shared record to begin with, the checks below would pass without proving any
    // separation.
    ASSERT_TRUE(page.Share("a", "b"));
    const TGlimmetWebColor before = page.Get("b").Css().color;

    // A write through the element's record.
    TGlimmetElement* a = page.document->GetElementById("a");
    a->WritableCss().textIndent = MakeCssLength(TGlimmetCssUnits::cssUnitsPx, 9);
    EXPECT_FALSE(page.Share("a", "b"));
    EXPECT_EQ(page.Get("b").Css().textIndent.Value(), 0);

    // A dynamic restyle of one element.
    TGlimmetElement* b = page.document->GetElementById("b");
    ASSERT_TRUE(b->SetPseudoClass(psid_hover, true));
    std::vector<TGlimmetPosition> redraw;
    // The refresh starts at the root yet must recolour only b; redraw is an argument of the call
    // and is not checked.
    page.document->Root()->RefreshDynamicStyles(redraw);
    EXPECT_EQ(page.Get("b").Css().color, MakeWebColor(255, 0, 0, 255));
    EXPECT_EQ(page.Get("a").Css().color, before);
    EXPECT_EQ(page.Get("a").Css().textIndent.Value(), 9);

    // A full restyle computes both from their declarations again.
    ASSERT_TRUE(b->SetPseudoClass(psid_hover, false));
    page.document->Restyle();
    // The 9 px was written straight into the record and stands in no declaration, so recomputing
    // drops it.
    EXPECT_EQ(page.Get("a").Css().textIndent.Value(), 0);
    EXPECT_EQ(page.Get("b").Css().color, before);
}

}  // namespace
}  // namespace quenvail::html
