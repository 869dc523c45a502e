// The quick reading of simple declaration texts against the general path (tokens, component
// values, the declaration list, white space removed): on every text it reads, the same
// declarations, names, importance and value trees down to each token's text, number, type
// flags and source text; and it leaves everything beyond its subset to the general path.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/css/Glimmet.CssBytes.h"
#include "html/css/Glimmet.Style.Scan.h"
#include "html/css/Glimmet.Style.h"
#include "html/css/tests/StyleScanCompare.h"

namespace quenvail::html {
namespace {

using styletest::DeclarationsDiffer;
using styletest::GeneralDeclarations;

bool Quick(const std::string& text, TGlimmetCssRawDeclarationList& out) { return ScanSimpleDeclarations(text, out); }

TEST(StyleScanTest, ReadsPlainTextsAsTheGeneralPathDoes) {
    const char* texts[] = {
        "color: red",
        "  Color :RED ; ; width:10PX!important;",
        "margin: 1px -2px +3px .5em; padding: 1e3px 1E-2% 2.5e+1",
        "--Custom-Name: a  b(c, d) (e) ; --x:;",
        "width: calc(100% - 20px); height: calc( 1px+2px ); top: min(1px,2%)",
        "background-color: #abc; color: #123456; border-color: #-a #_b",
        "a: b:c=d * e / f, g % 1 .x +y - z",
        "width: !important",
        "width: 10px ! IMPORTANT ;height:1px",
        "x: 1px-2px 1e 1ex 1e+ 1e+2e 10px-5",
        "transform: rotate(45deg) scale(2,3)",
        "w:-a --b -1 -.5 +.5 .",
        "content: 'a' \"b c\" '' 'x\"y' \"it's\"; font: 12px \"DejaVu Sans\",serif",
        "background: url(a.png) no-repeat, URL(img/b.png?x=1&y=2#z); list-style-image: url()",
        "a: f(url(x) 'y')",
        "a: b /* c */; /* d */ e/**/:/**/f/**/!/**/important/**/; g: 1/**/px f/**/(x) #h/**/i",
        "--x: { 1px }; a: b{c} { d(e {f}) } {} !important; g: ({h})",
        "background: url( 'a.png' ) URL(\"b\") url('')",
        // Strings the tokenizer reads: escapes, tabs and UTF-8.
        "content: 'b\\'c' \"\\2192\" '\\2192 x' '\\41x' '\\\nb' '\\0' '\\D800' '\\110000' 'a\\\\' 'b'",
        "content: 'b\tc' 'caf\xc3\xa9' '\xf0\x9f\x98\x80' 'bad \xff \xc0\xaf \xed\xa0\x80 \xc3'; top: 1px",
        "font-family: \"\xe6\x97\xa5\xe6\x9c\xac\", serif; a: url('caf\xc3\xa9.png')",
        "",
        "   ;  ; ",
    };
    for (const char* text : texts) {
        TGlimmetCssRawDeclarationList quick;
        ASSERT_TRUE(Quick(text, quick)) << text;
        const TGlimmetCssRawDeclarationList general = GeneralDeclarations(text);
        EXPECT_EQ(DeclarationsDiffer(quick, general), "") << text;
    }
}

TEST(StyleScanTest, LeavesEverythingElseToTheGeneralPath) {
    const char* texts[] = {
        "content: 'a",        "background: url( a.png)", "a: url(/**/'a')",        "a: b /* c",
        "a: \\62",            "a: {b)",                 "a: [b]",                   "a: b)",
        "a: (b",              "a: f(b",                 "a: b; c",                  "a: b !important x",
        "a: {b",              "a: (b}",                 "a: {b;c}",                 "a: {b !important}",
        "a: b !imp",          "a: b !",                 "1a: b",                    "a b: c",
        "@media x",           "&:hover {}",             "a: b\r\n",                 "a: caf\xc3\xa9",
        "a: b <c",            "a: b > c",               "a: b @c",                  "a: \"s",
        "a: f(b;c)",          "a: b !important !important", "a(: b",            "-1a: b",
        "a: b ~ c",           "a: b | c",               "a: b & c",                 "a: b ? c",
        "a: 'b\\'c",         "a: 'b\nc'",             "a: 'b\tc\n'",             "a: 'caf\xc3\xa9",
        "a: 'b\\'",          "a: '\\'",              "a: 'b\\\\\\'",
        "a: 'b\rc'",          "a: 'ab\\",             "a: 'caf\xc3\xa9\r'",     "a: '\\41\r'",
        "a: url(a b)",        "a: url(a.png",           "a: url(a(b))",             "a: url('a\\')",
        "a: url(a\\)b)",     "a: url(a.png )",         "a: url(\x7f)",            "a: url(caf\xc3\xa9)",
    };
    for (const char* text : texts) {
        TGlimmetCssRawDeclarationList quick;
        EXPECT_FALSE(Quick(text, quick)) << text;
        EXPECT_TRUE(quick.empty()) << text;
    }
    std::string deep = "a: ";
    for (int i = 0; i < 100; ++i) deep += "f(";
    for (int i = 0; i < 100; ++i) deep += ")";
    TGlimmetCssRawDeclarationList quick;
    EXPECT_FALSE(Quick(deep, quick));
}

// Random texts over the subset and a little beyond: whenever the quick reading answers, it
// answers as the general path.
TEST(StyleScanTest, RandomTextsAgreeWithTheGeneralPath) {
    std::mt19937 random(52);
    const char* pieces[] = {"a",  "B",   "--c", "-d", "_e", "1",  "2.5", "-3",  "+4",  ".5",  "6e2", "7E-1", "8px",
                            "9%", "1em", "#f0", "#-",  "#",  "f(",  "G(",  ")",   "(",   ",",   ":",   ";",    "!",
                            "important", "/",  "*",   "=",  "+",   "-",   ".",   "%",   " ",   "  ",  "\t",  "\n",
                            "url(", "'s'", "\\", "{",   "]",   "1e",  "1e+", "-->", "--",  "e",   "px",  "}"};
    int read = 0, agreed = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int n = 1 + static_cast<int>(random() % 16);
        if (random() % 2) text = std::string(pieces[random() % 5]) + ":";
        for (int i = 0; i < n; ++i) text += pieces[random() % std::size(pieces)];
        TGlimmetCssRawDeclarationList quick;
        if (!Quick(text, quick)) continue;
        ++read;
        const std::string difference = DeclarationsDiffer(quick, GeneralDeclarations(text));
        EXPECT_EQ(difference, "") << "\"" << text << "\"";
        if (difference.empty()) ++agreed;
    }
    EXPECT_GT(read, 2000);
    EXPECT_EQ(agreed, read);
}

// The reader tells the dispatcher which values cannot wait (no var(), no relative unit
// inside a function or block), so that it does not walk them: a value it passes over must
// be one the walk finds nothing in, and the style stores what the general path stores.
TEST(StyleScanTest, MarksTheValuesThatMayWaitForAnElementOrMetrics) {
    struct TCase {
        const char* text;
        bool mayDefer;
    };
    const TCase cases[] = {
        {"width: calc(1em + 2px)", true},
        {"width: min(10px, (2VMAX))", true},
        {"color: VAR(--a)", true},
        {"--x: a(var(--y))", true},
        {"width: foo(1rem)", true},  // any function: the reader does not tell math from the rest
        {"width: calc(10px + 5px)", false},
        {"margin: 1em 2vw", false},  // outside a function relative units are read at once
        {"background: rgb(1,2,3) linear-gradient(45deg, red, blue)", false},
        {"transition: opacity 870ms ease-in-out, variable(2s)", false},
        {"color: red", false},
    };
    for (const TCase& c : cases) {
        std::vector<TQuickDeclaration> declarations;
        ASSERT_TRUE(ScanQuickDeclarations(c.text, declarations)) << c.text;
        ASSERT_EQ(declarations.size(), 1u) << c.text;
        EXPECT_EQ(declarations[0].MayDefer, c.mayDefer) << c.text;
        if (!declarations[0].MayDefer)
            EXPECT_EQ(FindDeferredValue(declarations[0].Value, true), TGlimmetDeferredValue::None) << c.text;

        TGlimmetStyle quick;
        quick.AddDeclarations(c.text, "");
        TGlimmetStyle general;
        general.AddDeclarationList(ParseCssComponentValues(c.text, kCssBuildComponentValues), "");
        ASSERT_EQ(quick.Values.size(), general.Values.size()) << c.text;
        for (const auto& [id, value] : general.Values) {
            const TGlimmetPropertyValue& mine = quick.GetProperty(id);
            EXPECT_EQ(mine.Kind, value.Kind) << c.text << " " << StringIdName(id);
            EXPECT_EQ(mine.HoldsVar, value.HoldsVar) << c.text << " " << StringIdName(id);
            EXPECT_EQ(mine.Deferred, value.Deferred) << c.text << " " << StringIdName(id);
        }
        EXPECT_EQ(quick.HasVarValues, general.HasVarValues) << c.text;
        EXPECT_EQ(quick.HasDeferredValues, general.HasDeferredValues) << c.text;
    }
}

// A run ends at the first of the stop bytes, wherever it falls in the sixteen bytes looked
// at together, and at the end of a text without one; any other byte carries it on.
TEST(StyleScanTest, RunsEndAtTheFirstStopByte) {
    constexpr std::array<char, 3> kStops{'{', '\\', '\xff'};
    for (size_t start = 0; start < 3; ++start) {
        for (size_t length = 0; length <= 40; ++length) {
            const std::string run = std::string(start, '{') + std::string(length, 'a');
            ASSERT_EQ(cssbytes::RunEndBefore(run, start, kStops), run.size());
            for (int byte = 0; byte < 256; ++byte) {
                const std::string text = run + static_cast<char>(byte) + std::string(17, '}');
                const bool stops = byte == '{' || byte == '\\' || byte == 0xFF;
                ASSERT_EQ(cssbytes::RunEndBefore(text, start, kStops), stops ? start + length : text.size())
                    << "start " << start << ", length " << length << ", byte " << byte;
            }
        }
    }
}

// The units relative to the font or the viewport, in any case, and nothing that merely
// starts or ends like one.
TEST(StyleScanTest, RelativeUnitsAreTheFontAndViewportUnitsInAnyCase) {
    for (const char* unit : {"em", "EM", "rem", "rEm", "ex", "ch", "vw", "VH", "vmin", "vMax"})
        EXPECT_TRUE(IsRelativeUnit(unit)) << unit;
    for (const char* unit : {"", "e", "px", "emx", "rems", "vmi", "vmaxx", "vm", "ems", "\xc3\xa9m", "em "})
        EXPECT_FALSE(IsRelativeUnit(unit)) << unit;
}

// A run of name bytes ends at the first other byte, whichever of the 256 it is, wherever it
// falls in the sixteen bytes classed at once, and at the end of the text.
TEST(StyleScanTest, NameRunsEndAtTheFirstByteThatIsNoNameByte) {
    const std::string nameBytes = "azAZ09_-mQ5";
    for (size_t start = 0; start < 3; ++start) {
        for (size_t length = 0; length <= 40; ++length) {
            std::string run;
            for (size_t i = 0; i < length; ++i) run += nameBytes[i % nameBytes.size()];
            const std::string prefix(start, '-');
            ASSERT_EQ(cssbytes::NameEnd(prefix + run, start), start + length);
            for (int byte = 0; byte < 256; ++byte) {
                const std::string text = prefix + run + static_cast<char>(byte) + std::string(17, 'x');
                const bool continues = cssbytes::IsNameByte(static_cast<uint8_t>(byte));
                ASSERT_EQ(cssbytes::NameEnd(text, start), continues ? text.size() : start + length)
                    << "start " << start << ", length " << length << ", byte " << byte;
            }
        }
    }
}

}  // namespace
}  // namespace quenvail::html
