// List counter texts: the dispatch by list-style type, bijective alphabetic numbering in
// Latin and Greek letters, roman numerals and their range, decimal-leading-zero. Roman and
// alphabetic numbers are also compared over their whole ranges with python's roman and
// openpyxl modules.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "html/base/Glimmet.Utils.h"
#include "html/css/Glimmet.ListCounter.h"
#include "tests/netns/Process.h"

namespace quenvail::html {
namespace {

using quenvail::testsupport::kPython3;
using quenvail::testsupport::RunProcess;

const std::string kCounterOracle = std::string(QUENVAIL_SOURCE_DIR) + "/html/css/tests/counter_oracle.py";

uint8_t TypeIndex(const char* name) { return static_cast<uint8_t>(IndexInList(name, kListStyleTypeList, -1)); }

TEST(ListCounter, FormatsByTypeName) {
    struct Case {
        const char* type;
        int32_t value;
        const char* text;
    };
    const Case cases[] = {
        {"decimal", 12, "12"},
        {"decimal", -7, "-7"},
        {"decimal-leading-zero", 5, "05"},
        {"decimal-leading-zero", 0, "00"},
        {"decimal-leading-zero", 10, "10"},
        {"decimal-leading-zero", -5, "-5"},
        {"lower-alpha", 1, "a"},
        {"lower-alpha", 26, "z"},
        {"lower-alpha", 27, "aa"},
        {"lower-alpha", 28, "ab"},
        {"lower-alpha", 52, "az"},
        {"lower-alpha", 703, "aaa"},
        {"lower-alpha", 0, "0"},
        {"lower-alpha", -3, "-3"},
        {"lower-latin", 2, "b"},
        {"upper-alpha", 28, "AB"},
        {"upper-latin", 703, "AAA"},
        {"upper-alpha", 0, "0"},
        {"lower-greek", 1, "\u03b1"},
        {"lower-greek", 18, "\u03c3"},  // sigma follows rho: the final sigma is skipped
        {"lower-greek", 24, "\u03c9"},
        {"lower-greek", 25, "\u03b1\u03b1"},
        {"lower-greek", 0, "0"},
        {"lower-roman", 1994, "mcmxciv"},
        {"upper-roman", 3999, "MMMCMXCIX"},
        {"upper-roman", 4000, "4000"},
        {"upper-roman", 0, "0"},
        {"lower-roman", -1, "-1"},
        {"square", 3, "3"},
        {"hebrew", 3, "3"},
        {"none", 3, "3"},
        {"cjk-ideographic", 3, "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatListCounter(c.value, TypeIndex(c.type)), c.text) << c.type << " " << c.value;
    // Types outside the list and the extremes of the value range give decimal, never a fault.
    EXPECT_EQ(FormatListCounter(3, 200), "3");
    EXPECT_EQ(FormatListCounter(INT32_MIN, TypeIndex("lower-alpha")), "-2147483648");
    EXPECT_EQ(FormatListCounter(INT32_MAX, TypeIndex("lower-alpha")), "fxshrxw");
    EXPECT_EQ(FormatListCounter(INT32_MAX, TypeIndex("upper-roman")), "2147483647");
}

TEST(ListCounter, GreekLettersFollowTheTypedTable) {
    // The lower-greek symbols of the CSS counter styles, one a code point.
    const char* const greek[] = {"\u03b1", "\u03b2", "\u03b3", "\u03b4", "\u03b5", "\u03b6", "\u03b7", "\u03b8",
                                 "\u03b9", "\u03ba", "\u03bb", "\u03bc", "\u03bd", "\u03be", "\u03bf", "\u03c0",
                                 "\u03c1", "\u03c3", "\u03c4", "\u03c5", "\u03c6", "\u03c7", "\u03c8", "\u03c9"};
    for (int32_t n = 1; n <= 24 * 25 + 24; ++n) {
        std::string expected;
        for (int32_t m = n; m > 0; m = (m - 1) / 24) expected.insert(0, greek[(m - 1) % 24]);
        ASSERT_EQ(FormatLowerGreek(n), expected) << n;
    }
}

TEST(ListCounter, AlphabeticTakesAnyLetterSet) {
    const char binary[] = {'x', 'y'};
    EXPECT_EQ(FormatAlphabetic(1, binary), "x");
    EXPECT_EQ(FormatAlphabetic(3, binary), "xx");
    EXPECT_EQ(FormatAlphabetic(5, binary), "yx");
    EXPECT_EQ(FormatAlphabetic(6, binary), "yy");
    EXPECT_EQ(FormatAlphabetic(0, binary), "");
    EXPECT_EQ(FormatAlphabetic(5, std::span<const char>()), "");
    const uint32_t letters[] = {0x5D0, 0x1F600};  // a two-byte and a four-byte letter
    EXPECT_EQ(FormatAlphabeticCodePoints(4, letters), "\u05d0\U0001f600");
}

// Each line of the oracle's answer: the value, a blank and the upper-case text.
void CompareWithOracle(const char* mode, std::string (*upper)(int32_t), std::string (*lower)(int32_t),
                       int32_t last) {
    const auto result = RunProcess({kPython3, kCounterOracle, mode});
    ASSERT_TRUE(result.Ok()) << result.err;
    std::istringstream lines(result.out);
    int32_t value = 0, count = 0;
    std::string text;
    while (lines >> value >> text) {
        ASSERT_EQ(upper(value), text) << value;
        ASSERT_EQ(lower(value), LowerCaseAscii(text)) << value;
        ++count;
    }
    EXPECT_EQ(count, last);
}

TEST(ListCounter, RomanMatchesPythonRoman) {
    CompareWithOracle("roman", FormatUpperRoman, FormatLowerRoman, 3999);
}

TEST(ListCounter, AlphaMatchesPythonColumnLetters) {
    CompareWithOracle("alpha", FormatUpperAlpha, FormatLowerAlpha, 18278);
}

}  // namespace
}  // namespace quenvail::html
