// The property value parsers: lengths and their flags, calc(), min(), max() and
// clamp(), angles, colours, URLs, positions, border widths, font weights, the four-side
// lists and rule, and the decoration and emphasis bit sets. Also once under a decimal-comma
// locale.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "html/css/Glimmet.Style.Parsers.h"
#include "tests/support/CommaLocale.h"

namespace quenvail::html {
namespace {

// White space is removed so that an index counts values alone: "1px 2px" gives v[0] and v[1] with
// nothing between. A function such as calc() is a single value with its arguments as children,
// which is why a whole expression can pass through Length() below.
TGlimmetCssTokenList Values(const std::string& text) {
    return ParseCssComponentValues(text, kCssBuildComponentValues | kCssRemoveWhitespace);
}

// A length as text: "px 10", "% 50", "none 5", "calc 10 50", "kw 2", "min(10 0|0 5)", "fail".
std::string ParserLengthText(const TGlimmetCssLength& l) {
    auto num = [](float v) {
        char buffer[32];  // "%g", without the locale
        // Six significant digits hide float rounding, so 1in + 1pt, which is 96 + 1.33333, prints
        // as 97.3333, and the limit of ten million prints as 1e+07. to_chars writes no terminating
        // zero, so the string must be built up to end.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(v),
                                       std::chars_format::general, 6).ptr;
        return std::string(buffer, end);
    };
    // Keywords and min(), max() or clamp() are sorted out before the unit is read, which leaves
    // the unit table to plain lengths and calc.
    if (l.IsPredefined()) return "kw " + std::to_string(l.PredefinedIndex());
    if (l.IsMath()) {
        // Indexed by mathKind, so the order has to follow that enum.
        static const char* kNames[] = {"", "min", "max", "clamp"};
        std::string text = std::string(kNames[static_cast<int>(l.mathKind)]) + "(" + num(l.value) + " " + num(l.percentPart);
        // The first argument sits in value and percentPart, and the later ones in the two arrays,
        // shifted by one. For clamp(10px, 50%, 100px), i = 1 reads slot 0 and prints "0 50", and i
        // = 2 reads slot 1 and prints "100 0".
        for (int i = 1; i < l.argCount; ++i) text += "|" + num(l.pixelParts[i - 1]) + " " + num(l.percentParts[i - 1]);
        return text + ")";
    }
    // Indexed by the numeric value of TGlimmetCssUnits; a unit inserted into the enum must be
    // inserted at the same place here, or the names after it shift.
    static const char* kUnits[] = {"none", "%",    "in",  "cm",  "mm",  "em",  "ex",    "pt",    "pc",
                                   "px",   "vw",   "vh",  "vmin", "vmax", "rem", "ch",   "fr",    "cqw",
                                   "cqh",  "cqi",  "cqb", "cqmin", "cqmax", "calc"};
    std::string text = std::string(kUnits[static_cast<int>(l.Units())]) + " " + num(l.value);
    // A calc result mixes pixels in value with a percentage in percentPart, so calc(100% - 20px)
    // prints as "calc -20 100". A sum with one kind collapses to that unit: calc(50%) prints as "%
    // 50".
    if (l.Units() == TGlimmetCssUnits::cssUnitsCalc) text += " " + num(l.percentPart);
    return text;
}

std::string Length(const std::string& text, int32_t flags, std::string_view keywords = {}) {
    const TGlimmetCssTokenList v = Values(text);
    // Reported apart from "fail", so a row whose text splits into several values can't pass as one
    // the parser refused.
    if (v.size() != 1) return "not one value";
    TGlimmetCssLength l;
    return ParseCssLength(v[0].get(), flags, keywords, l) ? ParserLengthText(l) : "fail";
}

// The flags add up: 1 admits lengths, 2 percentages, 4 numbers, 8 integers, and 16 refuses
// negative values. So 19 is a non-negative length or percentage, and 23 also admits plain numbers.
struct LengthCase {
    const char* text;
    int32_t flags;
    const char* expected;
};

// Some limits shown by the rows: a dimension or percentage is cut to ten million and a plain
// number to 1e9. Under flag 16 a plain -5px fails, but calc(-10px) becomes 0, and calc(-10px +
// 50%) is kept because its sign depends on the percentage base. In min() and max(), pure pixel
// arguments merge, as do pure percentages: 20px, 30px, 2%, 1% shrink to 20px and 1%. More than
// three arguments left after merging is a failure.
const LengthCase kLengthCases[] = {
    {"0", 19, "px 0"},
    {"5", 19, "fail"},
    {"5", 23, "none 5"},
    {"-5px", 19, "fail"},
    {"-5px", 3, "px -5"},
    {"12PX", 3, "px 12"},
    {"3q", 3, "fail"},
    {"2fr", 1, "fr 2"},
    {"1cqmax", 1, "cqmax 1"},
    {"50%", 1, "fail"},
    {"50%", 2, "% 50"},
    {"-1%", 18, "fail"},
    {"2e9", 4, "none 1e+09"},
    {"2e9px", 1, "px 1e+07"},
    {"-2e9%", 2, "% -1e+07"},
    {"1.5", 8, "fail"},
    {"3", 8, "none 3"},
    {"0.0", 8, "fail"},
    {"0.0", 1, "px 0"},
    {"auto", 3, "fail"},
    {"calc(100% - 20px)", 3, "calc -20 100"},
    {"calc(50%)", 3, "% 50"},
    {"calc(10px)", 3, "px 10"},
    {"CALC(10PX)", 3, "px 10"},
    {"calc(2 * 3px)", 3, "px 6"},
    {"calc(3px * 2)", 3, "px 6"},
    {"calc(3px * 2px)", 3, "fail"},
    {"calc(6px / 0)", 3, "fail"},
    {"calc(6px / 2px)", 3, "fail"},
    {"calc(6px / 2)", 3, "px 3"},
    {"calc(1px + 2)", 3, "fail"},
    {"calc(1px + 0)", 3, "px 1"},
    {"calc(0 + 1px)", 3, "px 1"},
    {"calc(2)", 19, "fail"},
    {"calc(2)", 23, "none 2"},
    {"calc(0)", 19, "px 0"},
    {"calc(-10px)", 19, "px 0"},
    {"calc(-10px + 50%)", 19, "calc -10 50"},
    {"calc((1px + 2px) * 2)", 3, "px 6"},
    {"calc(calc(1px + 2px) * 2)", 3, "px 6"},
    {"calc(1em + 1px)", 3, "fail"},
    {"calc()", 3, "fail"},
    {"calc(1px 2px)", 3, "px 1"},      // text after the top-level sum is ignored
    {"calc(1px +2px)", 3, "px 1"},     // "+2px" is a signed dimension, not an operator
    {"calc((1px) foo)", 3, "px 1"},
    {"calc(1px + foo)", 3, "fail"},
    {"calc(min(1px, 2px))", 3, "fail"},
    {"calc(1e30px * 1e30)", 3, "px 1e+07"},
    {"calc(-1e30px * 1e30)", 3, "px -1e+07"},
    {"calc(1in + 1pt)", 3, "px 97.3333"},
    {"calc(10px)", 4, "fail"},  // functions need the length or percentage flag
    {"min(10px, 20px, 5%)", 3, "min(10 0|0 5)"},
    {"max(10px, 20px)", 3, "max(20 0)"},
    {"min(10px + 5%, 20px, 30px, 2%, 1%)", 3, "min(10 5|20 0|0 1)"},
    {"min(1px + 1%, 2px + 2%, 3px + 3%, 4px)", 3, "fail"},
    {"min(1px + 1%, 2px + 2%, 3px + 3%)", 3, "min(1 1|2 2|3 3)"},
    {"clamp(10px, 50%, 100px)", 3, "clamp(10 0|0 50|100 0)"},
    {"clamp(10px, 50%)", 3, "fail"},
    {"min()", 3, "fail"},
    {"min(1px,)", 3, "fail"},
    {"min(1px 2px)", 3, "fail"},
    {"max(2, 1px)", 3, "max(2 0)"},
    {"min(-5px)", 19, "min(-5 0)"},
    {"foo(1px)", 3, "fail"},
};

TEST(StyleParsersTest, LengthTable) {
    // The flags are part of the message because the same text appears with different flags, such
    // as "5" with 19 and 23.
    for (const LengthCase& c : kLengthCases) EXPECT_EQ(Length(c.text, c.flags), c.expected) << c.text << " flags " << c.flags;
}

// Every unit of the list is found in any case, also written with an escape; a unit that
// only starts or ends like one, or holds a non-ASCII letter, is none.
TEST(StyleParsersTest, EveryUnitInAnyCaseAndNoNearMiss) {
    const std::string_view list = kCssUnitList;
    size_t start = 0;
    while (start <= list.size()) {
        // find() returns npos after the last separator, and min() turns that into the list's size.
        // start then becomes size + 1, which ends the loop after the last unit.
        const size_t end = std::min(list.find(';', start), list.size());
        const std::string unit(list.substr(start, end - start));
        start = end + 1;
        // Must come after start has moved on, or the loop would not advance. It also keeps '%'
        // away from the letter arithmetic below, which holds for a to z alone.
        if (unit == "%") continue;  // a percentage token, not a dimension
        std::string upper = unit;
        for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
        const std::string mixed = upper.substr(0, 1) + unit.substr(1);
        for (const std::string& written : {unit, upper, mixed})
            EXPECT_EQ(Length("2" + written, 1), unit + " 2") << written;
        // These two checks need a list in which no unit equals another one with an x added or its
        // last letter removed. A new unit that breaks this would make them fail although the
        // parser is right.
        EXPECT_EQ(Length("2" + unit + "x", 1), "fail") << unit;
        EXPECT_EQ(Length("2" + unit.substr(0, unit.size() - 1), 1), "fail") << unit;
    }
    // Hex 70 is the letter p and the space ends the escape, so the unit reads as px.
    EXPECT_EQ(Length("2\\70 x", 1), "px 2");
    for (const char* text : {"2p\\e9 ", "2\xc3\xa9", "2cqmaxes", "2vmaxx", "2q", "2p\\0 x"})
        EXPECT_EQ(Length(text, 1), "fail") << text;
}

TEST(StyleParsersTest, KeywordLengths) {
    // A keyword's result is its position in the semicolon list, counted from 0, so reordering a
    // list changes the stored number.
    EXPECT_EQ(Length("AUTO", 19, "auto;fit-content;min-content;max-content"), "kw 0");
    EXPECT_EQ(Length("max-content", 19, "auto;fit-content;min-content;max-content"), "kw 3");
    EXPECT_EQ(Length("none", 19, "auto;fit-content"), "fail");
    EXPECT_EQ(Length("5", 19, "auto"), "fail");
}

TEST(StyleParsersTest, RelativeUnitsOnlyWithMetrics) {
    // The row calc(1em + 1px) in the length table expects a failure, which relies on no metrics
    // being set while the tests run.
    EXPECT_EQ(CalcMetricsSlot(), nullptr);
    TGlimmetStyle style;
    style.AddProperty(GetStringId("--probe"), "1", "", false);  // the slot stays nil around stores
    EXPECT_EQ(CalcMetricsSlot(), nullptr);
}

TEST(StyleParsersTest, Angles) {
    struct Case {
        const char* text;
        bool percent;
        float expected;  // NAN: fails
    } cases[] = {
        {"0.5turn", false, 180}, {"100grad", false, 90}, {"50%", true, 180}, {"50%", false, NAN}, {"10", false, NAN},
        {"0", false, 0},         {"90DEG", false, 90},   {"3.14159265rad", false, 180},         {"1s", false, NAN},
        {"red", false, NAN},
    };
    for (const Case& c : cases) {
        const TGlimmetCssTokenList v = Values(c.text);
        // Starts at a value that no row expects, so a parser that returned true without writing
        // the angle would be caught, even for "0".
        float degrees = -1;
        const bool ok = ParseCssAngle(v[0].get(), c.percent, degrees);
        // NAN is unequal to itself, so the failing rows have to be told by isnan and not by
        // comparison.
        if (std::isnan(c.expected)) {
            EXPECT_FALSE(ok) << c.text;
        } else {
            EXPECT_TRUE(ok) << c.text;
            EXPECT_NEAR(degrees, c.expected, 1e-3) << c.text;
        }
    }
}

std::string Color(const std::string& text) {
    const TGlimmetCssTokenList v = Values(text);
    if (v.size() != 1) return "not one value";
    TGlimmetWebColor c;
    if (!ParseCssColor(v[0].get(), c)) return "fail";
    // Tested before the channels, since currentcolor is a flag and its channel numbers say nothing
    // about the colour.
    if (c.isCurrentColor) return "currentcolor";
    return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue) + " " +
           std::to_string(c.alpha);
}

struct ColorCase {
    const char* text;
    const char* expected;
};

// Channels are clamped and then rounded, and alpha is scaled to 255: 50% gives 127.5 and so 128,
// and 0.25 gives 63.75 and so 64. Commas and slashes don't fix a value's role, as "1, 2 / 3 ,
// 0.25" still reads as three channels and an alpha. Hues wrap around the circle, so -120 is 240
// (blue) and 480 is 120 (green).
const ColorCase kColorCases[] = {
    {"#abc", "170 187 204 255"},
    {"#aabbcc80", "170 187 204 128"},
    {"#abcd", "170 187 204 221"},
    {"#abcde", "fail"},
    {"red", "255 0 0 255"},
    {"RED", "255 0 0 255"},
    {"transparent", "0 0 0 0"},
    {"currentColor", "currentcolor"},
    {"nosuchcolor", "fail"},
    {"rgb(255 0 0 / 50%)", "255 0 0 128"},
    {"rgb(100%, 0%, 0%)", "255 0 0 255"},
    {"rgba(300, -5, 0)", "255 0 0 255"},
    {"rgb(1, 2)", "fail"},
    {"rgb(1, 2, 3, 4, 5)", "fail"},
    {"rgb(1 2 3 0.5)", "1 2 3 128"},
    {"rgb(1, 2 / 3 , 0.25)", "1 2 3 64"},
    {"rgb(0.5, 1.5, 2.5)", "0 2 2 255"},  // halves to even
    {"rgb(1, 2, 3, -1)", "1 2 3 0"},
    {"rgb(1, 2, 3, 200%)", "1 2 3 255"},
    {"rgb(1px, 2, 3)", "fail"},
    {"rgb(none 2 3)", "fail"},
    {"rgb()", "fail"},
    {"hsl(120deg 100% 50%)", "0 255 0 255"},
    {"hsl(-120, 100%, 50%)", "0 0 255 255"},
    {"hsl(480, 100%, 50%)", "0 255 0 255"},
    {"hsl(0.5turn, 100%, 50%)", "0 255 255 255"},
    {"hsla(0, 100%, 50%, 0.5)", "255 0 0 128"},
    {"hsl(0, 200, -5)", "0 0 0 255"},
    {"hsl(0, 100%, 50px)", "fail"},
    {"hsl(1s, 100%, 50%)", "fail"},
    {"hwb(0 0% 0%)", "fail"},
};

TEST(StyleParsersTest, ColorTable) {
    for (const ColorCase& c : kColorCases) EXPECT_EQ(Color(c.text), c.expected) << c.text;
}

TEST(StyleParsersTest, ColorOrAutoAndUrls) {
    TGlimmetWebColor c;
    const TGlimmetCssTokenList autoValue = Values("AUTO");
    // The word auto is accepted here as currentcolor, while ParseCssColor refuses the same token.
    ASSERT_TRUE(ParseColorOrAuto(autoValue[0].get(), c));
    EXPECT_TRUE(c.isCurrentColor);
    EXPECT_FALSE(ParseCssColor(autoValue[0].get(), c));

    std::string url;
    const TGlimmetCssTokenList u1 = ParseCssComponentValues("url(  a.png\t)", kCssBuildComponentValues);
    ASSERT_TRUE(ParseCssUrl(u1[0].get(), url));
    EXPECT_EQ(url, "a.png");
    // The escapes stand for carriage return, form feed and line feed, each ended by the space
    // after it. They are trimmed from both ends with the plain spaces, while the space between a
    // and b stays.
    const TGlimmetCssTokenList u2 = Values("url(\" \\d a b \\c \\a \")");
    ASSERT_TRUE(ParseCssUrl(u2[0].get(), url));
    EXPECT_EQ(url, "a b");
    const TGlimmetCssTokenList u3 = Values("SRC('x')");
    ASSERT_TRUE(ParseCssUrl(u3[0].get(), url));
    EXPECT_EQ(url, "x");
    const TGlimmetCssTokenList u4 = Values("url('x' 'y')");
    EXPECT_FALSE(ParseCssUrl(u4[0].get(), url));
    const TGlimmetCssTokenList none = Values("None");
    // Filled beforehand to show that "none" succeeds and clears the address instead of leaving the
    // old one.
    url = "kept";
    ASSERT_TRUE(ParseImageAddress(none[0].get(), url));
    EXPECT_EQ(url, "");
    EXPECT_FALSE(ParseCssUrl(none[0].get(), url));
}

// index goes in as 0 and comes back as the number of values consumed, so the text shows where a
// caller would go on reading.
std::string Position(const std::string& text, bool toPercent = false) {
    const TGlimmetCssTokenList v = Values(text);
    int64_t index = 0;
    TGlimmetCssLength x, y;
    if (!ParseCssPosition(v, index, toPercent, x, y)) return "fail";
    return ParserLengthText(x) + ", " + ParserLengthText(y) + " used " + std::to_string(index);
}

TEST(StyleParsersTest, Positions) {
    // Keywords: left 0, right 1, top 2, bottom 3, center 4.
    EXPECT_EQ(Position("top"), "kw 4, kw 2 used 1");
    EXPECT_EQ(Position("left"), "kw 0, kw 4 used 1");
    EXPECT_EQ(Position("top left"), "kw 0, kw 2 used 2");
    EXPECT_EQ(Position("left top"), "kw 0, kw 2 used 2");
    // Two keywords may be swapped into x and y order, but next to a length the places are fixed:
    // the first is x, and top can't be x.
    EXPECT_EQ(Position("top 10px"), "fail");
    EXPECT_EQ(Position("10px top"), "px 10, kw 2 used 2");
    EXPECT_EQ(Position("left left"), "fail");
    EXPECT_EQ(Position("center left"), "kw 0, kw 4 used 2");
    EXPECT_EQ(Position("bottom center"), "kw 4, kw 3 used 2");
    EXPECT_EQ(Position("10px 20%"), "px 10, % 20 used 2");
    EXPECT_EQ(Position("10px 20% 30px"), "px 10, % 20 used 2");  // no three-value form
    // Two values are taken as x and y, and top is left unread at index 2 for the caller.
    EXPECT_EQ(Position("left 10px top"), "kw 0, px 10 used 2");
    EXPECT_EQ(Position("red"), "fail");
    // With the flag set, keywords turn into percentages: right and bottom 100, center 50, top 0.
    EXPECT_EQ(Position("right bottom", true), "% 100, % 100 used 2");
    EXPECT_EQ(Position("top", true), "% 50, % 0 used 1");
}

TEST(StyleParsersTest, BorderWidthsAndFontWeights) {
    auto width = [](const char* text) {
        const TGlimmetCssTokenList v = Values(text);
        TGlimmetCssLength l;
        return ParseBorderWidth(v[0].get(), l) ? ParserLengthText(l) : std::string("fail");
    };
    EXPECT_EQ(width("thin"), "px 1");
    EXPECT_EQ(width("medium"), "px 3");
    EXPECT_EQ(width("THICK"), "px 5");
    // A bare number is refused here, with zero as the exception because it reads as 0px.
    EXPECT_EQ(width("2"), "fail");
    EXPECT_EQ(width("0"), "px 0");
    EXPECT_EQ(width("-1px"), "fail");
    EXPECT_EQ(width("10%"), "fail");
    auto weight = [](const char* text) {
        const TGlimmetCssTokenList v = Values(text);
        TGlimmetCssLength l;
        return ParseFontWeight(v[0].get(), l) ? ParserLengthText(l) : std::string("fail");
    };
    EXPECT_EQ(weight("bold"), "kw 1");
    EXPECT_EQ(weight("lighter"), "kw 3");
    EXPECT_EQ(weight("450"), "none 450");
    EXPECT_EQ(weight("1"), "none 1");
    // Both ends of the range 1 to 1000 are accepted; 0 and 1001 lie just outside.
    EXPECT_EQ(weight("1000"), "none 1000");
    EXPECT_EQ(weight("0"), "fail");
    EXPECT_EQ(weight("1001"), "fail");
    EXPECT_EQ(weight("400px"), "fail");
}

TEST(StyleParsersTest, FourSideRule) {
    // The row is the number of values given and the column the side, in the order top, right,
    // bottom, left. Row 0 is a filler so that n can index directly. With three values the left
    // side reuses index 1, the value of the right side.
    const int32_t expected[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    for (int32_t n = 1; n <= 4; ++n) {
        int32_t indexes[4];
        FourSideIndexes(n, indexes);
        for (int side = 0; side < 4; ++side) EXPECT_EQ(indexes[side], expected[n][side]) << n << " " << side;
    }
    TGlimmetStyle style;
    const int32_t keywords[3] = {10, 11, 12};
    // With 10, 11 and 12 for three values, top gets 10, right and left 11, and bottom 12. The
    // sides are stored in that same column order, so their Order runs from 1 for top to 4 for
    // left.
    StoreFourSides(style, psid_margin_top, keywords, 3, false);
    EXPECT_EQ(style.GetProperty(psid_margin_top).Keyword, 10);
    EXPECT_EQ(style.GetProperty(psid_margin_right).Keyword, 11);
    EXPECT_EQ(style.GetProperty(psid_margin_bottom).Keyword, 12);
    EXPECT_EQ(style.GetProperty(psid_margin_left).Keyword, 11);
    EXPECT_EQ(style.GetProperty(psid_margin_top).Order, 1);
    EXPECT_EQ(style.GetProperty(psid_margin_left).Order, 4);
}

TEST(StyleParsersTest, FourSideLists) {
    TGlimmetCssLength lengths[4];
    // The list parsers return how many values they read. Zero covers an empty list, more than four
    // values and any value that doesn't fit, so one bad value discards the whole list.
    EXPECT_EQ(ParseLengths(Values("1px 2px 3px"), 3, "auto", lengths), 3);
    EXPECT_EQ(ParseLengths(Values("1px 2px 3px 4px 5px"), 3, "auto", lengths), 0);
    EXPECT_EQ(ParseLengths(Values(""), 3, "auto", lengths), 0);
    EXPECT_EQ(ParseLengths(Values("1px red"), 3, "auto", lengths), 0);
    int32_t keywords[4];
    EXPECT_EQ(ParseKeywords(Values("solid DASHED"), "none;solid;dashed", keywords), 2);
    EXPECT_EQ(keywords[1], 2);
    TGlimmetWebColor colors[4];
    EXPECT_EQ(ParseColors(Values("red #fff rgb(1,2,3) blue"), colors), 4);
    EXPECT_EQ(ParseBorderWidths(Values("thin 2px"), lengths), 2);
    EXPECT_EQ(ParserLengthText(lengths[0]), "px 1");
    TGlimmetCssLength a, b;
    // Flags 17 are 1 + 16: non-negative lengths without percentages. A single value is used for
    // both halves of the pair.
    ASSERT_TRUE(ParseLengthPair(Values("5px"), 17, a, b));
    EXPECT_EQ(ParserLengthText(b), "px 5");
    EXPECT_FALSE(ParseLengthPair(Values("5px 6px 7px"), 17, a, b));
    EXPECT_FALSE(ParseLengthPair(Values("auto"), 17, a, b));
}

TEST(StyleParsersTest, BitSets) {
    // Underline is 1, overline 2 and line-through 4, so this pair gives 1 + 4 = 5. Words and
    // numbers that aren't known are skipped without failing, as the blink row shows.
    EXPECT_EQ(ParseDecorationLine(Values("underline line-through")), 5u);
    EXPECT_EQ(ParseDecorationLine(Values("none")), 0u);
    EXPECT_EQ(ParseDecorationLine(Values("OVERLINE blink 3")), 2u);
    // The word over alone yields just the top bit, well away from the low bits of the other
    // positions, so the result has to be compared as unsigned.
    EXPECT_EQ(ParseEmphasisPosition(Values("over")), 0x80000000u);
    EXPECT_EQ(ParseEmphasisPosition(Values("under right")), 5u);
    EXPECT_EQ(ParseEmphasisPosition(Values("left")), 2u);
}

TEST(StyleParsersTest, KeywordsAndHelpers) {
    const TGlimmetCssTokenList v = Values("Block + 3");
    int32_t k = -1;
    // The base is added to the keyword's position: block is at 1, and 10 + 1 gives 11.
    ASSERT_TRUE(ParseCssKeyword(v[0].get(), "none;block", 10, k));
    EXPECT_EQ(k, 11);
    // The text matches the list, but the value is a number token and not an identifier.
    EXPECT_FALSE(ParseCssKeyword(v[2].get(), "3", 0, k));
    EXPECT_EQ(CssDelimiterChar(v[1].get()), '+');
    EXPECT_EQ(CssDelimiterChar(v[0].get()), 0);
    EXPECT_EQ(CssDelimiterChar(nullptr), 0);
    EXPECT_EQ(CssValueText(v[0].get()), "block");
    // The list holds three values, so 3 is the first index past the end; both out-of-range indexes
    // give null instead of reading outside the list.
    EXPECT_EQ(GetCssToken(v, 3), nullptr);
    EXPECT_EQ(GetCssToken(v, -1), nullptr);
}

// The tables again with the process in a locale whose decimal separator is a comma.
TEST(StyleParsersTest, CommaLocale) {
    // Held in a named variable so that it lives until both loops are done.
    testsupport::CommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is available";
    // Printing doesn't depend on the locale, so a mismatch here points at the parsers. A reader
    // that obeyed the locale would stop at the point in "0.5" and give alpha 0 instead of 128.
    for (const LengthCase& c : kLengthCases) EXPECT_EQ(Length(c.text, c.flags), c.expected) << c.text;
    for (const ColorCase& c : kColorCases) EXPECT_EQ(Color(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace quenvail::html
