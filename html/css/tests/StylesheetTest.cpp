// Style sheets: which rules the rule loop keeps, under which media context, the supports
// conditions, the indexes and media re-evaluation. A sheet is written back as one line per
// selector in its current order: the selector (SelectorDump.h), then "@" and its media
// lists' texts joined by " & " when it has a context.

#include <gtest/gtest.h>

#include <string>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssTokenizer.h"
#include "html/css/Glimmet.Stylesheet.h"
#include "html/css/tests/SelectorDump.h"

namespace quenvail::html {
namespace {

using selectordump::DumpSelector;

// A media query list written back by what it selects: the count of its queries.
std::string DumpMedia(const TGlimmetMediaQueryListList* media) {
    if (!media) return "";
    std::string text = " @";
    for (const TGlimmetMediaQueryList* list : media->Lists())
        text += (text.size() > 2 ? " & " : "") + std::to_string(list->Queries.size()) + "q";
    return text;
}

std::string DumpSheet(const TGlimmetStylesheet& sheet) {
    std::string text;
    for (const auto& selector : sheet.Selectors)
        text += (text.empty() ? "" : "; ") + DumpSelector(*selector) + DumpMedia(selector->MediaLists);
    return text;
}

std::string ParseAndDump(const std::string& css, bool topLevel = true) {
    TGlimmetStylesheet sheet;
    sheet.Parse(css, "", 0, nullptr, topLevel);
    return DumpSheet(sheet);
}

struct SheetCase {
    const char* css;
    const char* expected;
};

const SheetCase kSheetCases[] = {
    {"a, b:foo { color: red }", ""},
    {"a { } b {}", "a; b"},
    {"a, b { color: red } c {}", "a; b; c"},
    {"@media print { a {} } b {}", "a @1q; b"},
    {"@media print, screen { @media (min-width: 1px) { a {} } b {} }", "a @2q & 1q; b @2q"},
    {"@MEDIA print;", ""},
    {"@supports (display: block) { a {} }", "a"},
    {"@supports (display: nonsense) { a {} }", ""},
    {"@supports (nonsense: block) { a {} }", ""},
    {"@supports not (foo: bar) { a {} }", "a"},
    {"@supports not (display: block) { a {} }", ""},
    {"@supports (a: b) and (c: d) or (e: f) { a {} }", ""},
    {"@supports (color: red) or (e: f) { a {} }", "a"},
    {"@supports (color: red) and (e: f) { a {} }", ""},
    {"@supports (color: red) (color: blue) { a {} }", ""},
    {"@supports selector(a > b) { a {} }", "a"},
    {"@supports selector(a >) { a {} }", ""},
    {"@supports ((color: red) and (display: block)) { a {} }", "a"},
    {"@supports { a {} }", ""},
    {"@supports not { a {} }", ""},
    {"@layer base { a {} } @layer base; b {}", "a; b"},
    {"@media print { @layer x { @supports (color: red) { a {} } } }", "a @1q"},
    {"@import url(x.css); @charset \"utf-8\"; @font-face { font-family: x } @unknown { a {} } b {}", "b"},
    {"<!-- a {} -->", "a"},
    {"a { } bad selector! {} c {}", "a; c"},
};

TEST(StylesheetTest, RuleLoopTable) {
    for (const SheetCase& c : kSheetCases) EXPECT_EQ(ParseAndDump(c.css), c.expected) << c.css;
}

TEST(StylesheetTest, CdoAndCdcAreOrdinaryItemsInsideBlocks) {
    EXPECT_EQ(ParseAndDump("<!-- a {} -->", false), "");
    EXPECT_EQ(ParseAndDump("@media all { <!-- a {} b {} }"), "b @1q");
}

TEST(StylesheetTest, StyleRulesShareOneStyleAndNumberTheirSelectors) {
    TGlimmetStylesheet sheet;
    sheet.Parse("a, b { color: red } c {}", "", 0, nullptr, true);
    sheet.Parse("d {}", "", 0, nullptr, true);
    ASSERT_EQ(sheet.Selectors.size(), 4u);
    ASSERT_EQ(sheet.Styles.size(), 3u);
    EXPECT_EQ(sheet.Selectors[0]->Style, sheet.Selectors[1]->Style);
    EXPECT_FALSE(sheet.Selectors[0]->Style->Values.empty());
    EXPECT_TRUE(sheet.Selectors[2]->Style->Values.empty());
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(sheet.Selectors[static_cast<size_t>(i)]->Order, i);
    EXPECT_EQ(sheet.NextOrder, 4);
    EXPECT_EQ(sheet.Selectors[0]->Specificity.d, 1);
}

TEST(StylesheetTest, QuirksModeReachesTheSelectors) {
    TGlimmetStylesheet sheet;
    sheet.Parse(".Foo {}", "", 1, nullptr, true);
    ASSERT_EQ(sheet.Selectors.size(), 1u);
    EXPECT_EQ(sheet.Selectors[0]->Compound->Parts[0]->NameId, InternString("foo"));
}

std::string DumpRefs(const TGlimmetSelectorRefs* refs) {
    if (!refs) return "none";
    std::string text;
    for (const TGlimmetCssSelector* selector : *refs) text += (text.empty() ? "" : ", ") + DumpSelector(*selector);
    return text;
}

TEST(StylesheetTest, IndexPlacesEachSelectorOnceBySubjectCompound) {
    TGlimmetStylesheet sheet;
    sheet.Parse("#x {} .c div {} div.c {} *:hover {} [title] {} div#y.c {} p {} .c {} .d.c {} div {}", "", 0,
                nullptr, true);
    EXPECT_EQ(sheet.GetSelectorsByTag(GetStringId("div")), nullptr);  // not indexed yet
    EXPECT_EQ(sheet.GetUniversalSelectors(), nullptr);
    sheet.SortAndIndex();
    EXPECT_EQ(DumpRefs(sheet.GetSelectorsById(InternString("x"))), "*#x");
    EXPECT_EQ(DumpRefs(sheet.GetSelectorsById(InternString("y"))), "div#y.c");
    // Equal specificity keeps source order: ".c div" came before "div".
    EXPECT_EQ(DumpRefs(sheet.GetSelectorsByTag(GetStringId("div"))), "div, *.c div");
    EXPECT_EQ(DumpRefs(sheet.GetSelectorsByTag(GetStringId("p"))), "p");
    EXPECT_EQ(DumpRefs(sheet.GetSelectorsByClass(InternString("c"))), "*.c, div.c");
    EXPECT_EQ(DumpRefs(sheet.GetSelectorsByClass(InternString("d"))), "*.d.c");
    EXPECT_EQ(DumpRefs(sheet.GetUniversalSelectors()), "*:hover, *[title]");
    EXPECT_EQ(sheet.GetSelectorsByTag(GetStringId("span")), nullptr);
    size_t placed = sheet.GetUniversalSelectors()->size();
    for (const char* tag : {"div", "p"}) placed += sheet.GetSelectorsByTag(GetStringId(tag))->size();
    for (const char* name : {"c", "d"}) placed += sheet.GetSelectorsByClass(InternString(name))->size();
    for (const char* name : {"x", "y"}) placed += sheet.GetSelectorsById(InternString(name))->size();
    EXPECT_EQ(placed, sheet.Selectors.size());
}

TEST(StylesheetTest, EqualSpecificityKeepsSourceOrderInIndexLists) {
    TGlimmetStylesheet sheet;
    sheet.Parse("p.a {} .b p {} p {} div p {} p:first-child {} html p {}", "", 0, nullptr, true);
    sheet.SortAndIndex();
    EXPECT_EQ(DumpRefs(sheet.GetSelectorsByTag(GetStringId("p"))), "p, div p, html p, *.b p, p:first-child");
}

TEST(StylesheetTest, AdoptedContextAndMediaReevaluation) {
    TGlimmetStylesheet sheet;
    auto element = std::make_unique<TGlimmetMediaQueryListList>();
    element->Add(ParseMediaQueryList("screen"));
    sheet.Parse("a {} @media (prefers-color-scheme: dark) { b {} }", "", 0, std::move(element), true);
    EXPECT_EQ(DumpSheet(sheet), "a @1q; b @1q & 1q");
    EXPECT_EQ(sheet.MediaQueryLists.size(), 2u);  // the adopted list and the rule's
    EXPECT_EQ(sheet.MediaListLists.size(), 2u);

    TGlimmetMediaFeatures light;
    light.mediaType = 3;  // screen
    TGlimmetMediaFeatures dark = light;
    dark.darkColorScheme = true;
    TGlimmetMediaFeatures print = light;
    print.mediaType = 2;
    sheet.UpdateMedia(light);
    EXPECT_TRUE(sheet.Selectors[0]->MediaLists->IsActive());
    EXPECT_FALSE(sheet.Selectors[1]->MediaLists->IsActive());
    sheet.UpdateMedia(dark);
    EXPECT_TRUE(sheet.Selectors[1]->MediaLists->IsActive());
    EXPECT_TRUE(sheet.MediaChanged(light, dark));
    EXPECT_FALSE(sheet.MediaChanged(dark, dark));
    EXPECT_TRUE(sheet.MediaChanged(light, print));
    EXPECT_FALSE(sheet.MediaChanged(print, print));
}

TEST(StylesheetTest, DeepSupportsAndLayerNestingStaysBounded) {
    std::string css;
    for (int i = 0; i < 600; ++i) css += "@supports ((color: red) and ";
    css += "(color: red)";
    for (int i = 0; i < 600; ++i) css += ")";
    css += " { a {} } b {}";
    EXPECT_EQ(ParseAndDump(css), "b");
    std::string layers;
    for (int i = 0; i < 600; ++i) layers += "@layer x { ";
    layers += "a {}";
    for (int i = 0; i < 600; ++i) layers += " }";
    EXPECT_NO_FATAL_FAILURE(ParseAndDump(layers + " b {}"));
}

}  // namespace
}  // namespace quenvail::html
