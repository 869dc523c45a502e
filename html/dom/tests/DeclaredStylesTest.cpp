// Shared declared styles: elements that merge the same rules (and the same constant cell
// hints) share one declared style, and whatever one of them writes afterwards stays its own.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/tests/RecordedPage.h"

namespace quenvail::html {
namespace {

struct DeclaredPage : testing::RecordedPage {
    using RecordedPage::RecordedPage;
    TGlimmetHtmlTag& Get(const char* id) const {
        auto* tag = dynamic_cast<TGlimmetHtmlTag*>(document->GetElementById(id));
        EXPECT_NE(tag, nullptr) << id;
        return *tag;
    }
    bool Share(const char* a, const char* b) const { return &std::as_const(Get(a)).Style() == &std::as_const(Get(b)).Style(); }
    TGlimmetValueKind Kind(const char* id, int32_t property) const {
        return std::as_const(Get(id)).Style().GetProperty(property).Kind;
    }
    float MarginLeft(const char* id) const { return Get(id).Css().margins.left.Value(); }
};

TEST(DeclaredStyles, LikeElementsShareOneAndThePassLeavesNoSteps) {
    DeclaredPage page("<div><p id=a class=k>x</p></div><div><p id=b class=k>y</p></div>"
              "<table><tr><td id=c>1<td id=d>2</tr><tr><td id=e>3</table>",
              ".k { margin-left: 2px }");
    EXPECT_TRUE(page.Share("a", "b"));
    EXPECT_EQ(page.Kind("a", psid_margin_left), TGlimmetValueKind::Length);
    EXPECT_TRUE(page.Share("c", "d"));  // the cells' constant alignment hint included
    EXPECT_TRUE(page.Share("c", "e"));
    EXPECT_EQ(page.Kind("c", psid_text_align), TGlimmetValueKind::Keyword);
    EXPECT_FALSE(page.Share("a", "c"));
    EXPECT_EQ(page.document->DeclaredStyles().Size(), 0u);
    EXPECT_FALSE(page.document->DeclaredStyles().InPass());
}

// In each case b is written after it shared the steps before with a and c, which must keep
// the style b had before its write. var() and late math are resolved in a copy of each
// element's own, so that a and c no longer share after them either.
TEST(DeclaredStyles, AWriteAfterSharingStaysWithTheElementThatWrote) {
    struct Case {
        const char* name;
        const char* html;
        const char* css;
        int32_t property;        // what b declares and a and c do not
        float aMargin, bMargin;  // computed margin-left of a (and c) and of b
        bool aSharesC;
    } cases[] = {
        {"attribute hint after the built-in sheet",
         "<table><tr><td id=a>1<td id=b bgcolor=red>2<td id=c>3</table>", "", psid_background_color, 0, 0, true},
        {"style attribute", "<p id=a class=k>x<p id=b class=k style='margin-left: 5px'>x<p id=c class=k>x",
         ".k { margin-left: 2px }", psid_margin_left, 2, 5, true},
        {"var() substituted per element",
         "<div style='--w: 3px'><p id=a class=k>x<p id=c class=k>x</div><div style='--w: 7px'><p id=b class=k>x</div>",
         ".k { margin-left: var(--w) }", kNoStringId, 3, 7, false},
        {"late math per element",
         "<div><p id=a class=k>x<p id=c class=k>x</div><div style='font-size: 20px'><p id=b class=k>x</div>",
         ".k { margin-left: calc(2em + 1px) }", kNoStringId, 33, 41, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeclaredPage page(c.html, c.css);
        EXPECT_EQ(page.Share("a", "c"), c.aSharesC);
        EXPECT_FALSE(page.Share("a", "b"));
        if (c.property != kNoStringId) {
            EXPECT_NE(page.Kind("b", c.property), TGlimmetValueKind::Empty);
            EXPECT_EQ(page.Kind("a", c.property) == TGlimmetValueKind::Empty, c.property != psid_margin_left);
        }
        EXPECT_EQ(page.MarginLeft("a"), c.aMargin);
        EXPECT_EQ(page.MarginLeft("c"), c.aMargin);
        EXPECT_EQ(page.MarginLeft("b"), c.bMargin);
    }
}

TEST(DeclaredStyles, EqualAttributeHintsShareAndOtherValuesDoNot) {
    DeclaredPage page("<table><tr><td id=a width=5 valign=top>1<td id=b width=7 valign=top>2<td id=c width=5 valign=top>3"
              "<td id=d width=5%>4</table>");
    EXPECT_TRUE(page.Share("a", "c"));
    EXPECT_FALSE(page.Share("a", "b"));
    EXPECT_FALSE(page.Share("a", "d"));
    const auto width = [&](const char* id) { return std::as_const(page.Get(id)).Style().GetProperty(psid_width).Length; };
    EXPECT_EQ(width("a").value, 5);
    EXPECT_EQ(width("b").value, 7);
    EXPECT_EQ(width("d").value, 5);
    EXPECT_NE(width("a").units, width("d").units);
    EXPECT_EQ(page.Kind("b", psid_vertical_align), TGlimmetValueKind::Keyword);
}

TEST(DeclaredStyles, AWriteAfterThePassCopiesAndARestyleSharesAgain) {
    DeclaredPage page("<p id=a class=k>x<p id=b class=k>y", ".k { margin-left: 2px }");
    ASSERT_TRUE(page.Share("a", "b"));
    page.Get("a").WritableStyle().AddProperty(psid_margin_left, "9px", "", true);
    EXPECT_FALSE(page.Share("a", "b"));
    EXPECT_EQ(std::as_const(page.Get("a")).Style().GetProperty(psid_margin_left).Length.value, 9);
    EXPECT_EQ(std::as_const(page.Get("b")).Style().GetProperty(psid_margin_left).Length.value, 2);
    page.document->Restyle();
    EXPECT_TRUE(page.Share("a", "b"));
    EXPECT_EQ(page.MarginLeft("a"), 2);
}

}  // namespace
}  // namespace quenvail::html
