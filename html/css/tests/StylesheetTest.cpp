// Style sheets: which rules the rule loop keeps, under which media context, the supports
// conditions, the indexes and media re-evaluation. A sheet is written back as one line per
// selector in its current order: the selector (SelectorDump.h), then "@" and its media
// lists' texts joined by " & " when it has a context.

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssTokenizer.h"
#include "html/css/Glimmet.Stylesheet.h"
#include "html/css/tests/SelectorDump.h"
#include "html/css/tests/StyleStoredText.h"
#include "html/dom/Glimmet.MasterSheet.h"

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

// The sheet with each selector's style: what it stores and in which order.
std::string DumpSheetWithStyles(const TGlimmetStylesheet& sheet) {
    std::string text;
    for (const auto& selector : sheet.Selectors)
        text += DumpSelector(*selector) + DumpMedia(selector->MediaLists) + " {" + styletest::Stored(*selector->Style) +
                " | " + styletest::StoredOrder(*selector->Style) + "}\n";
    return text + std::to_string(sheet.Styles.size()) + " styles";
}

// The families and base URLs of the font faces, one a line.
std::string DumpFontFaces(const TGlimmetFontFaceList& faces) {
    std::string text;
    for (const auto& face : faces) text += face->Family + " " + face->BaseUrl + "\n";
    return text;
}

// Each sheet read by Parse and by ParseRules over its whole token list gives the same sheet,
// and the same font faces while they are collected.
void ExpectParseAgreesWithTokenPath(const std::vector<std::string>& sheets) {
    for (const std::string& css : sheets) {
        TGlimmetFontFaceList parsedFaces, tokenFaces;
        TGlimmetStylesheet parsed;
        parsed.FontFaces = &parsedFaces;
        parsed.Parse(css, "base/", 0, nullptr, true);
        TGlimmetStylesheet fromTokens;
        fromTokens.FontFaces = &tokenFaces;
        fromTokens.ParseRules(TokenizeCss(css), "base/", 0, nullptr, true);
        EXPECT_EQ(DumpFontFaces(parsedFaces), DumpFontFaces(tokenFaces)) << css;
    }
    for (const std::string& css : sheets) {
        TGlimmetStylesheet parsed;
        parsed.Parse(css, "base/", 0, nullptr, true);
        TGlimmetStylesheet fromTokens;
        const TGlimmetCssTokenList tokens = TokenizeCss(css);
        fromTokens.ParseRules(tokens, "base/", 0, nullptr, true);
        EXPECT_EQ(DumpSheetWithStyles(parsed), DumpSheetWithStyles(fromTokens)) << css;
    }
}

// Parse reads a plain declaration block straight from the text, and otherwise one rule's
// tokens at a time; ParseRules over the whole token list reads every block as tokens. Both
// give the same selectors, media, styles and store orders on blocks inside and outside the
// quick reading's subset, cut off by the end, with comments, and on random mixes.
TEST(StylesheetTest, ParseReadsBlocksAsTheTokenPathDoes) {
    std::vector<std::string> sheets;
    for (const SheetCase& c : kSheetCases) sheets.push_back(c.css);
    sheets.emplace_back(kMasterStyleSheet);
    ASSERT_GT(sheets.back().size(), 1000u);
    sheets.insert(sheets.end(), {
        "a { color: red; margin: 1px 2px !important; font: 12px 'DejaVu Sans', serif; }",
        "a{color:red}b{color:blue;}c{}d{;;}e{ }",
        "a { color: red /* c } */ ; /* } */ width: 1px } b { --x: { 1px }; color: red }",
        "a { background: url(x.png) no-repeat, url( 'y.png' ); content: 'a}b' } b { content: \"\\2192\" }",
        "a { width: calc(1px + (2px * 3)); height: f(}) } b { top: 1px }",
        "a { color: red !important } b { color: red ! important; } c { color: red !important x }",
        "a { & b { color: red } color: blue; @media print { c {} } width: 1px }",
        "a { color: red", "a { color: red;", "a { color: red !important", "a { color: red /* x",
        "a { color: caf\xc3\xa9; } b { --C: X; --c: y } c { COLOR: RED; -webkit-user-select: none }",
        "bad! { color: red } a { color: blue } , { } b { width: 1px }",
        "@media print { a { color: red } b { color: blue } } c { color: green }",
        "a { content: '\\2192 x' } b { content: \"caf\xc3\xa9 \\\"q\\\"\" } c { content: 'a\\\nb'; top: 1px }",
        "a { content: 'x\ty' '\xf0\x9f\x98\x80' '\xff\xc3' } b { content: '}' \"\\}\" } c { content: 'a\nb' }",
        // Values kept unparsed take the quick reading's lists, whose entries the next block
        // fills again.
        "a { color: var(--x); width: calc(1em + 2px); --y: f(1, (2)) { 3 } } b { color: var(--x, 1px); top: 1px; "
        "--y: 2 } c { --y: ; width: calc(2vw - 1px) !important; color: var(--z) } d { color: red }",
    });
    std::mt19937 random(53);
    const char* selectors[] = {"a", "b.c", "#d", "e > f", "bad!", "", ":hover", "g, h"};
    const char* declarations[] = {"color: red", "margin: 1px 2px", "width: calc(100% - 2px)", "--x: 1px",
                                  "color: var(--x)", "font: bold 12px/1.5 serif", "border: 1px solid",
                                  "background: url(a.png) red", "content: 'x'", "content: \"\\41\"",
                                  "/* c */ top: 1px", "left: 1px !important", "x: { y }", "y: (}",
                                  "z: 'caf\xc3\xa9'", "flex: 1 1 0", "", "a b", "color: red !imp"};
    for (int i = 0; i < 200; ++i) {
        std::string css;
        const int rules = 1 + static_cast<int>(random() % 4);
        for (int r = 0; r < rules; ++r) {
            css += std::string(selectors[random() % std::size(selectors)]) + " {";
            const int count = static_cast<int>(random() % 4);
            for (int d = 0; d < count; ++d) css += std::string(declarations[random() % std::size(declarations)]) + ";";
            if (random() % 8 != 0) css += "}";
        }
        sheets.push_back(css);
    }
    ExpectParseAgreesWithTokenPath(sheets);
}

// Parse reads a plain rule's selector list straight from the text too: rules after white
// space and comments (one cut off by the end), selectors with attributes, pseudo-classes
// plain and functional, pseudo-elements and combinators, next to ones it leaves to the
// tokens (escapes, namespaces, comments inside, invalid lists), inside and outside media
// blocks, give the sheet that ParseRules over the whole token list gives.
TEST(StylesheetTest, ParseReadsPlainRulesAsTheTokenPathDoes) {
    std::vector<std::string> sheets = {
        "/* a */ a { color: red } /* b */\n/**/ b { color: blue } /* cut",
        "@media print { /* x */ a:hover > b { top: 1px } /* y */ }",
        "a /* inside */ b { color: red } c\\64 { color: blue } svg|a { top: 1px } a, { left: 1px }",
    };
    std::mt19937 random(5404);
    const char* selectors[] = {"a", "DIV.Row", "#Main", "[data-x=\"v\"]", "[lang|=en]", "[TYPE=Text i]", ":hover",
                               ":nth-child(2n+1)", ":not(.hidden)", ":is(h1, h2)", "::before", ":AFTER", "li:first-child",
                               ".c:focus-visible", "*", "a.b#c", "\\61", "x|y", ":nth-of-type(2n of p)", ":foo",
                               "::hover", "1a", ".é"};
    const char* combinators[] = {" ", " > ", " + ", " ~ ", ", ", ",\n", ""};
    const char* declarations[] = {"color: red", "margin: 1px 2px", "width: calc(100% - 2px)", "content: 'x'",
                                  "background: url(a.png) red", "content: \"\\41\"", "color: var(--x, 1px)"};
    const char* between[] = {"", "\n", " /* c */ ", "/**/", "\n\n"};
    for (int i = 0; i < 300; ++i) {
        std::string css;
        const int rules = 1 + static_cast<int>(random() % 4);
        for (int r = 0; r < rules; ++r) {
            css += between[random() % std::size(between)];
            const int parts = 1 + static_cast<int>(random() % 3);
            for (int p = 0; p < parts; ++p) {
                if (p > 0) css += combinators[random() % std::size(combinators)];
                css += selectors[random() % std::size(selectors)];
            }
            css += " { " + std::string(declarations[random() % std::size(declarations)]) + " }";
        }
        if (i % 3 == 0) css = "@media screen { " + css + " } d { top: 1px }";
        sheets.push_back(css);
    }
    ExpectParseAgreesWithTokenPath(sheets);
}

// Parse reads the blocks of media, supports and layer rules rule by rule too, with the
// parser's nesting limit counted as in the whole token list: nested blocks with quick and
// other rules, at-rules of every kind, stray closers, cut-off ends, and values whose
// brackets come near the limit at levels around where Parse stops reading blocks this way.
TEST(StylesheetTest, ParseReadsGroupingBlocksAsTheTokenPathDoes) {
    std::vector<std::string> sheets = {
        "@media print { a { color: red } b { --x: { 1px } } } c { color: blue }",
        "@media print { a } b { color: red } } c { color: green }",
        "@media print { a { color: red } @media screen { b { color: blue } } c }",
        "@media print { a { color: red } ) ] b { top: 1px } }",
        "@media print { a { color: red",
        "@media print { @media screen { a { color: red }",
        "@supports (display: nonsense) { a { color: red } } b { top: 1px }",
        "@supports (display: block) { @layer x { a { color: red } } @font-face { font-family: x } b {} }",
        "@media print { @foo { a {} } @bar; a { content: '\\41' } <!-- b {} --> c {} }",
        "@layer { a { width: calc(1px + (2px)) } } @layer x, y; b {}",
        "@keyframes k { 0% { top: 1px } } @media print { @keyframes j { to { a: b } ) } a {} } @page :first { x } b {}",
        "@media print { @font-face { font-family: y; src: url(y.woff) } @FONT-FACE { font-family: 'z' } }",
    };
    for (const int levels : {1, 20, 30, 31, 32, 33, 40, 190, 250, 255, 256, 257, 300}) {
        for (const int brackets : {1, 60, 64, 65, 66, 190, 230, 254, 255, 256}) {
            std::string css;
            for (int i = 0; i < levels; ++i) css += i % 3 == 2 ? "@layer x { " : "@media all { ";
            css += "a { --x: " + std::string(static_cast<size_t>(brackets), '(') + "1" +
                   std::string(static_cast<size_t>(brackets), ')') + "; color: red } b { color: blue }";
            for (int i = 0; i < levels; ++i) css += " }";
            sheets.push_back(css + " c { color: green }");
        }
    }
    std::mt19937 random(54);
    const char* pieces[] = {"@media print {", "@media (min-width: 1px) {", "@supports (color: red) {",
                            "@supports (x: y) {", "@layer {", "}", "a { color: red }", "b, c { --x: { 1px } }",
                            "d { content: '\\2192' }", "e { width: f(}) }", "@font-face { font-family: x }",
                            "@x y;", "@x { a {} }", ")", "]", "<!--", "f", " ", "g { top: 1px", ";"};
    for (int i = 0; i < 400; ++i) {
        std::string css;
        const size_t length = random() % 16;
        for (size_t j = 0; j < length; ++j) css += pieces[random() % std::size(pieces)];
        sheets.push_back(css);
    }
    ExpectParseAgreesWithTokenPath(sheets);
}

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

// A rule's text and whether the sheet should let what the rule adds go with its arenas
// unvisited.
struct THeldCase {
    std::string css;
    uint8_t held;
};

// Parses each case into the one sheet; the record it adds (the last of records(sheet),
// selectors or styles) must carry the case's mark.
template <class TRecords>
void ExpectHeldMarks(TGlimmetStylesheet& sheet, std::span<const THeldCase> cases, TRecords records) {
    for (const THeldCase& c : cases) {
        const size_t before = records(sheet).size();
        sheet.Parse(c.css, "", 0, nullptr, true);
        ASSERT_EQ(records(sheet).size(), before + 1) << c.css.substr(0, 60);
        EXPECT_EQ(records(sheet).back()->HeldBySheetArena, c.held) << c.css.substr(0, 60);
    }
}

// A chain the sheet lets go with its arena unvisited must hold nothing elsewhere: blocks
// too big for the arena's runs come from the heap, and a chain holding one, also inside an
// argument list, is freed link by link (the sanitizer build's leak check sees any that is
// not).
TEST(StylesheetTest, OnlyChainsWhollyInTheArenaAreLeftToIt) {
    const std::string longValue(40000, 'v');
    std::string manyParts;
    for (int i = 0; i < 5000; ++i) manyParts += ".p";
    const THeldCase cases[] = {
        {"div.a#b > p[title=x] + span::before {}", 1},
        {"[title=\"" + std::string(15, 'v') + "\"] {}", 1},
        {"[title=\"" + std::string(100, 'v') + "\"] {}", 1},
        {"a:not(.b) {}", 1},
        {":is(a, b) c {}", 1},
        {"li:nth-child(2n+1 of .x) {}", 1},
        {":where(:is(a, :not(b)), c) d {}", 1},
        {"[title=\"" + longValue + "\"] {}", 0},
        {"a" + manyParts + " {}", 0},
        {"x " + manyParts + " > y {}", 0},
        {"a:not(b" + manyParts + ") {}", 0},
        {":is(a, :not([title=\"" + longValue + "\"])) {}", 0},
    };
    TGlimmetStylesheet sheet;
    ExpectHeldMarks(sheet, cases, [](TGlimmetStylesheet& parsed) -> auto& { return parsed.Selectors; });
    // Through the token path too (a media block's rules), which shares the arena.
    sheet.Parse("@media screen { a b {} a:not(b) {} a:is(b" + manyParts + ") {} }", "", 0, nullptr, true);
    ASSERT_EQ(sheet.Selectors.size(), std::size(cases) + 3);
    EXPECT_EQ(sheet.Selectors[std::size(cases)]->HeldBySheetArena, 1);
    EXPECT_EQ(sheet.Selectors[std::size(cases) + 1]->HeldBySheetArena, 1);
    EXPECT_EQ(sheet.Selectors[std::size(cases) + 2]->HeldBySheetArena, 0);
    sheet.SortAndIndex();
}

// A style the sheet lets go with its arenas unvisited must hold nothing elsewhere: a value's
// own text and a kept token's texts come from the arenas, but a long text in a text list has
// a block from the heap, and such a style is freed value by value (the sanitizer build's
// leak check sees any block that is not). Every path that reads a rule marks its style, and a later
// change clears the mark.
TEST(StylesheetTest, OnlyStylesWhollyInTheArenasAreLeftToThem) {
    std::string manyProperties;
    for (const char* name : {"width", "height", "top", "left", "right", "bottom", "margin-top", "margin-left",
                             "padding-top", "padding-left", "min-width", "max-width", "min-height", "max-height",
                             "border-top-width", "border-left-width", "line-height", "text-indent"})
        manyProperties += std::string(name) + ": 1px; ";
    const THeldCase cases[] = {
        {"a { color: red; margin: 1px 2px; display: block }", 1},
        {"a { width: var(--x) }", 1},
        {"a { --x: 1px }", 1},
        {"a { transform: rotate(45deg) translate(10px, 20px) scale(2) }", 1},
        {"a { " + manyProperties + "}", 1},
        {"a { font-family: Arial, serif }", 1},
        {"a { font-family: \"A family name long enough\", serif }", 1},
        {"a { counter-reset: a-counter-name-long-enough 2 }", 0},
        {"a { width: var(--a-custom-name-long-enough) }", 1},
        {"a { background-image: url(data:image/png;base64,iVBORw0KGgoAAAANSUhEUg) }", 1},
        {"a { --a-custom-name-long-enough: \"a string longer than the inline room\" }", 1},
        // Not a plain declaration text: the rule is read from its tokens.
        {"a { color: r\\65 d; width: var(--x) }", 1},
        {"a { width: var(--a-custom-name-long-enough); color: r\\65 d }", 1},
        // Read into the arena up to the "[", which the quick reading leaves to the tokens.
        {"a { --a-custom-name-long-enough: var(--b) \"a string longer than the room\" [c] }", 1},
        {"a { counter-reset: a-counter-name-long-enough 2; color: r\\65 d }", 0},
    };
    TGlimmetStylesheet sheet;
    ExpectHeldMarks(sheet, cases, [](TGlimmetStylesheet& parsed) -> auto& { return parsed.Styles; });
    // Past the depth the rule stream reads blocks to, the rules come from the rule list.
    std::string nested, closing;
    for (int i = 0; i < 40; ++i) {
        nested += "@media screen { ";
        closing += "} ";
    }
    sheet.Parse(nested + "a { width: var(--a-custom-name-long-enough) } b { counter-reset: a-long-counter-name 2 } " +
                    closing,
                "", 0, nullptr, true);
    ASSERT_GE(sheet.Styles.size(), 2u);
    EXPECT_EQ(sheet.Styles[sheet.Styles.size() - 2]->HeldBySheetArena, 1);
    EXPECT_EQ(sheet.Styles.back()->HeldBySheetArena, 0);
    // A value stored afterwards may come from anywhere: the style is visited again.
    sheet.Styles.front()->StoreValue(psid_color, MakeTextValue(std::string(100, 'x'), false));
    EXPECT_EQ(sheet.Styles.front()->HeldBySheetArena, 0);
    sheet.SortAndIndex();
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

TEST(StylesheetTest, IndexFilesByTheFirstIdWhereverItStandsAndBuildsAgainTheSame) {
    TGlimmetStylesheet sheet;
    sheet.Parse(".k#z {} .k {} .k:hover {} :hover.k {} #z {} em {} .k em.m {}", "", 0, nullptr, true);
    sheet.SortAndIndex();
    const auto lists = [&sheet] {
        return DumpRefs(sheet.GetSelectorsById(InternString("z"))) + " | " +
               DumpRefs(sheet.GetSelectorsByClass(InternString("k"))) + " | " +
               DumpRefs(sheet.GetSelectorsByClass(InternString("m"))) + " | " +
               DumpRefs(sheet.GetSelectorsByTag(GetStringId("em"))) + " | " + DumpRefs(sheet.GetUniversalSelectors());
    };
    const std::string first = lists();
    EXPECT_EQ(first, "*#z, *.k#z | *.k, *.k:hover, *:hover.k | *.k em.m | em | ");
    sheet.BuildIndex();
    EXPECT_EQ(lists(), first);
    sheet.ClearIndex();
    EXPECT_EQ(sheet.GetSelectorsById(InternString("z")), nullptr);
    EXPECT_EQ(sheet.GetUniversalSelectors(), nullptr);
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
