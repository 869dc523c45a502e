// Animation value texts: tables of numbers, number lists, clock values, lists and written
// forms, run again under a locale whose decimal point is ",".

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "html/svg/Glimmet.SvgAnimation.Values.h"
#include "tests/support/CommaLocale.h"

using namespace quenvail::html;
using quenvail::testsupport::CommaLocale;

namespace {

// A finite number, so that != works on it, which NAN would not allow. No row may expect -12345 as
// a real result.
constexpr double kRefused = -12345;  // marks a text the parser must refuse

void CheckAnimNumbers() {
    struct Case {
        std::string text;
        double expected;
    };
    // The whole text must be one number: blanks, units, a bare sign and a point with no digit
    // after it are refused. The limit is 64 characters and three exponent digits, so 1e-004 passes
    // and 1e-0004 does not. Results are limited to 1e15 either way, which is what 64 ones give.
    const std::vector<Case> cases = {
        {"1.5", 1.5},       {"-2", -2},          {"+3", 3},         {".5", 0.5},        {"1e3", 1000},
        {"1E+2", 100},      {"1e-004", 1e-4}, {"1e-0004", kRefused},   {"1e+0005", kRefused}, {"1e-300", 1e-300}, {"2e20", 1e15},
        {"-2e20", -1e15},   {"5.", kRefused},    {"1e", kRefused},  {" 1", kRefused},   {"1px", kRefused},
        {"", kRefused},     {"-", kRefused},     {"1.2.3", kRefused}, {std::string(64, '1'), 1e15},
        {std::string(65, '1'), kRefused},        {"0." + std::string(62, '0'), 0},
    };
    for (const Case& c : cases) {
        double value = kRefused;
        const bool ok = ParseAnimNumber(c.text, value);
        EXPECT_EQ(ok, c.expected != kRefused) << '"' << c.text << '"';
        if (ok) EXPECT_DOUBLE_EQ(value, c.expected) << '"' << c.text << '"';
    }
    // The result is the token's length, not its end position: -2.5e-3 from index 1 gives 7. An
    // exponent without digits is left out, so 1e counts as 1, and 0 means that no number starts
    // there.
    EXPECT_EQ(ScanNumberToken("1e", 0), 1u);
    EXPECT_EQ(ScanNumberToken("1e+", 0), 1u);
    EXPECT_EQ(ScanNumberToken("x-2.5e-3y", 1), 7u);
    EXPECT_EQ(ScanNumberToken("+.", 0), 0u);
    EXPECT_EQ(ClampAnimNumber(NAN), 0);
    // Infinity becomes 0 like NAN; it is not limited to 1e15 as a large finite number is.
    EXPECT_EQ(ClampAnimNumber(-INFINITY), 0);
}

void CheckNumberLists() {
    struct Case {
        const char* text;
        std::vector<double> numbers;  // empty: refused
        const char* unit;
    };
    // One unit serves the whole list, matched without regard to case and stored in lower case, so
    // mixed or partly missing units are refused. A sign can start the next number without a
    // separator: 1-2 is 1 and -2.
    const Case cases[] = {
        {"10px 20px", {10, 20}, "px"}, {"10PX,20Px", {10, 20}, "px"}, {"1-2", {1, -2}, ""},
        {"50%", {50}, "%"},            {" 2em\t", {2}, "em"},         {"90deg,,45deg", {90, 45}, "deg"},
        {"10px 20", {}, ""},           {"10px 20em", {}, ""},         {"1e", {}, ""},
        {"5q", {}, ""},                {"rotate(5)", {}, ""},         {"", {}, ""},
        {" \t,", {}, ""},
    };
    for (const Case& c : cases) {
        TGlimmetSvgAnimValue value;
        const bool ok = ParseAnimNumbers(c.text, value);
        EXPECT_EQ(ok, !c.numbers.empty()) << '"' << c.text << '"';
        if (!ok) continue;
        EXPECT_EQ(value.Numbers, c.numbers) << '"' << c.text << '"';
        EXPECT_EQ(value.Unit, c.unit) << '"' << c.text << '"';
        // Text keeps the source as it was, with its blanks and capitals.
        EXPECT_EQ(value.Text, c.text);
    }
    std::string many;
    for (int i = 0; i < 4096; ++i) many += "1 ";
    TGlimmetSvgAnimValue value;
    ASSERT_TRUE(ParseAnimNumbers(many, value));
    EXPECT_EQ(value.Numbers.size(), 4096u);
    // One number over the limit of 4096 refuses the text instead of cutting the list short.
    EXPECT_FALSE(ParseAnimNumbers(many + "1", value));
}

void CheckClockValues() {
    struct Case {
        const char* text;
        double seconds;
    };
    // A bare number is seconds. Colon fields add up from the right: 01:02:03.5 is 3600 + 120 +
    // 3.5. Only the last field may have a fraction, and 0:90 shows that seconds may pass 59.
    // Results are limited to 1e7 either way.
    const Case cases[] = {
        {"1.5min", 90},    {"2h", 7200},      {"250ms", 0.25},   {"5e3ms", 5},        {"90", 90},
        {"1:30", 90},      {"01:02:03.5", 3723.5}, {"1:02:03", 3723}, {" 3S ", 3},      {"-1.5s", -1.5},
        {"- 2s", -2},      {"30000000s", 1e7}, {"-30000000s", -1e7}, {"0:90", 90},
        {"1:2.5:3", kRefused}, {"1:2:3:4", kRefused}, {"1::2", kRefused}, {"+-5s", kRefused},
        {"ms", kRefused},  {"", kRefused},    {"-", kRefused},   {"1:-2", kRefused},  {"click", kRefused},
        {"5x", kRefused},  {"1.5.5s", kRefused},
    };
    for (const Case& c : cases) {
        double seconds = kRefused;
        const bool ok = ParseClockValue(c.text, seconds);
        EXPECT_EQ(ok, c.seconds != kRefused) << '"' << c.text << '"';
        if (ok) EXPECT_DOUBLE_EQ(seconds, c.seconds) << '"' << c.text << '"';
    }
    double seconds = 0;
    ASSERT_TRUE(ParseClockValue("INDEFINITE", seconds));
    // Infinity is kept here and not cut to the 1e7 limit of finite times.
    EXPECT_EQ(seconds, INFINITY);
}

void CheckAnimLists() {
    using List = TGlimmetSvgStringArray;
    // Empty items inside a list are kept and one trailing semicolon is dropped, so a lone
    // semicolon gives a single empty item.
    EXPECT_EQ(SplitSemicolonList("a;;b", 1024), (List{"a", "", "b"}));
    EXPECT_EQ(SplitSemicolonList(" a ; b;", 1024), (List{"a", "b"}));
    EXPECT_EQ(SplitSemicolonList(";", 1024), (List{""}));
    EXPECT_EQ(SplitSemicolonList("", 1024), List{});
    std::string items;
    for (int i = 0; i < 1024; ++i) items += "x;";
    EXPECT_EQ(SplitSemicolonList(items, 1024).size(), 1024u);
    // One item too many gives an empty list, not the first 1024.
    EXPECT_TRUE(SplitSemicolonList(items + "x", 1024).empty());

    TGlimmetSvgNumberArray times;
    ASSERT_TRUE(ParseTimeList("3s; 1s; 2s; 1s", times));
    EXPECT_EQ(times, (TGlimmetSvgNumberArray{1, 1, 2, 3}));
    ASSERT_TRUE(ParseTimeList("2s; 1s; 0.5s; click; indefinite", times));
    // Entries without a finite time are skipped, and the rest are sorted with duplicates kept.
    EXPECT_EQ(times, (TGlimmetSvgNumberArray{0.5, 1, 2}));
    std::string twenty;
    for (int i = 20; i >= 1; --i) twenty += std::to_string(i) + "s;";
    ASSERT_TRUE(ParseTimeList(twenty, times));
    // The items run from 20 down to 1, so a result of 1 to 16 shows that the smallest times are
    // kept. Keeping the first sixteen read would leave 5 to 20.
    ASSERT_EQ(times.size(), 16u);
    EXPECT_EQ(times.front(), 1);
    EXPECT_EQ(times.back(), 16);
    EXPECT_FALSE(ParseTimeList("click; x.end+1s", times));
    // The array still held sixteen times from the call before; a failed parse has to empty it.
    EXPECT_TRUE(times.empty());
}

void CheckWriting() {
    struct Case {
        double x;
        const char* text;
    };
    // Nine significant digits are kept, which hides the binary error of 0.1 + 0.2. The form is
    // chosen after rounding: 999999999.7 rounds up to ten digits and is written 1E9, while
    // 123456789 stays plain.
    const Case cases[] = {
        {0.1 + 0.2, "0.3"}, {1e-10, "0"},         {-0.0, "0"},          {1e15, "1E15"},
        {1e20, "1E15"},     {0.00001, "0.00001"}, {0.000001, "1E-6"},   {1e-8, "1E-8"},
        {0.5, "0.5"},       {1.0 / 3, "0.333333333"}, {2.5e9, "2.5E9"}, {123456789, "123456789"},
        {999999999.7, "1E9"}, {-4.37113883e-8, "-4.37113883E-8"},      {-12.5, "-12.5"},
        {100, "100"},       {NAN, "0"},           {0.000012345678912, "0.0000123456789"},
        // Rounding up to the next power of ten, exact halves to even, and halves that are not
        // exact in binary.
        {9.9999999996, "10"}, {999999999999999, "1E15"}, {123456789.5, "123456790"},
        {123456788.5, "123456788"}, {0.1234567895, "0.123456789"}, {99999.99995, "99999.9999"},
        {1.5e-9, "1.5E-9"}, {0.00999999999, "0.00999999999"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatAnimNumber(c.x), c.text) << c.x;

    TGlimmetSvgAnimValue value;
    // Numbers, colour and text are all filled in, so the kind alone decides which one is written.
    value.Numbers = {1.5, -2};
    value.Unit = "px";
    value.Color = MakeWebColor(255, 128, 0, 128);
    value.Text = "hidden";
    EXPECT_EQ(AnimValueToText(value, TGlimmetSvgValueKind::Numbers), "1.5px -2px");
    // Alpha is written as a fraction: 128 / 255 to nine digits.
    EXPECT_EQ(AnimValueToText(value, TGlimmetSvgValueKind::Color), "rgba(255,128,0,0.501960784)");
    EXPECT_EQ(AnimValueToText(value, TGlimmetSvgValueKind::Text), "hidden");
    value.Numbers.clear();
    EXPECT_EQ(AnimValueToText(value, TGlimmetSvgValueKind::Numbers), "");
}

void CheckAll() {
    CheckAnimNumbers();
    CheckNumberLists();
    CheckClockValues();
    CheckAnimLists();
    CheckWriting();
}

}  // namespace

TEST(SvgAnimValues, EdgeCaseTables) { CheckAll(); }

TEST(SvgAnimValues, EdgeCaseTablesUnderCommaLocale) {
    // C library number functions follow the locale: strtod would stop at the point in 1.5, and
    // printf would write 0,5. The same tables have to give the same results here.
    CommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is available";
    ASSERT_EQ(std::string(localeconv()->decimal_point), ",");
    CheckAll();
}
