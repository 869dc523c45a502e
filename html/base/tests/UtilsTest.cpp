#include "html/base/Glimmet.Utils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace quenvail::html;
using ::testing::ElementsAreArray;

namespace {

TEST(UtilsTest, IsBinaryContentChecksEveryByteValue) {
    // Written apart from the code: 0-8 and 14-31 are binary; tab, line feed, vertical tab,
    // form feed, carriage return and everything from 32 up (DEL and UTF-8 bytes too) are not.
    const auto isBinaryByte = [](int b) { return b <= 8 || (b >= 14 && b <= 31); };
    // Offsets at the start, around a 16- and 32-byte step, in the middle and at the last
    // byte scanned, so that every part of the scanning loop meets each value.
    const size_t offsets[] = {0, 15, 16, 31, 33, 1000, 4095};
    std::string text(5000, 'a');
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(IsBinaryContent(std::string(1, static_cast<char>(b))), isBinaryByte(b));
        for (const size_t at : offsets) {
            text[at] = static_cast<char>(b);
            EXPECT_EQ(IsBinaryContent(text), isBinaryByte(b)) << "at " << at;
            text[at] = 'a';
        }
    }
}

TEST(UtilsTest, IsBinaryContentLooksAtTheFirst4096BytesOnly) {
    EXPECT_FALSE(IsBinaryContent(""));
    EXPECT_FALSE(IsBinaryContent("<p>plain\r\n\ttext\f\v</p>"));
    EXPECT_FALSE(IsBinaryContent("caf\xC3\xA9 \x7F \xFF"));

    std::string text(6000, 'x');
    text[4095] = '\0';  // position 4096
    EXPECT_TRUE(IsBinaryContent(text));
    text[4095] = 'x';
    text[4096] = '\0';  // position 4097
    EXPECT_FALSE(IsBinaryContent(text));
    EXPECT_TRUE(IsBinaryContent(std::string_view(text).substr(1)));  // now at position 4096

    // A short text is scanned to its last byte.
    EXPECT_TRUE(IsBinaryContent(std::string(100, ' ') + '\x1F'));
}

TEST(UtilsTest, TrimChars) {
    EXPECT_EQ(TrimChars(" \n\r\t\fa b\f\t\r\n ", kCssWhitespaceChars), "a b");
    EXPECT_EQ(TrimChars(" \t ", kCssWhitespaceChars), "");
    EXPECT_EQ(TrimChars("", kCssWhitespaceChars), "");
    EXPECT_EQ(TrimChars("\vx\v", kCssWhitespaceChars), "\vx\v");  // vertical tab is not CSS white space
    EXPECT_EQ(TrimChars("xxabcxx", "x"), "abc");
    EXPECT_EQ(TrimChars("abc", ""), "abc");
}

TEST(UtilsTest, AsciiCase) {
    EXPECT_EQ(LowerCaseAscii("Hello, WORLD @[`{ \xC3\x89"), "hello, world @[`{ \xC3\x89");
    EXPECT_EQ(LowerCaseAscii(""), "");

    for (int32_t code = -1; code < 300; ++code) {
        const int32_t expected = (code >= 'A' && code <= 'Z') ? code + 32 : code;
        EXPECT_EQ(LowerAsciiChar(code), expected) << code;
    }

    EXPECT_TRUE(SameTextAscii("Content-Type", "content-TYPE"));
    EXPECT_TRUE(SameTextAscii("", ""));
    EXPECT_FALSE(SameTextAscii("abc", "abcd"));
    EXPECT_FALSE(SameTextAscii("\xC3\x89", "\xC3\xA9"));  // only A-Z fold
    EXPECT_FALSE(SameTextAscii("@", "`"));

    EXPECT_TRUE(EqualsLowerAscii("DiV", "div"));
    EXPECT_TRUE(EqualsLowerAscii("", ""));
    EXPECT_FALSE(EqualsLowerAscii("div", "DIV"));  // the name is compared as given
    EXPECT_FALSE(EqualsLowerAscii("divs", "div"));
    EXPECT_FALSE(EqualsLowerAscii("di", "div"));
}

TEST(UtilsTest, MatchAt) {
    struct TCase {
        const char* text;
        int64_t pos;
        const char* sub;
        bool match;
    };
    const TCase cases[] = {
        {"abc", 1, "abc", true},
        {"abc", 2, "bc", true},
        {"abc", 1, "ABC", false},  // case-sensitive
        {"abc", 3, "cd", false},   // does not fit
        {"abc", 1, "abcd", false},
        {"abc", 0, "", true},      // 0 is just past the end
        {"abc", 4, "", true},
        {"abc", 1, "", true},
        {"abc", 5, "", false},
        {"abc", -1, "c", true},    // counted from the end
        {"abc", -2, "bc", true},
        {"abc", -3, "abc", true},
        {"abc", -4, "a", false},   // still below 1
        {"abc", -4, "", false},
        {"", 0, "", true},
        {"", 1, "", true},
        {"", 1, "a", false},
        {"abc", INT64_MAX, "", false},
        {"abc", INT64_MAX, "c", false},
        {"abc", INT64_MIN, "", false},
    };
    for (const auto& [text, pos, sub, match] : cases)
        EXPECT_EQ(MatchAt(text, pos, sub), match) << text << " at " << pos << ": " << sub;
}

TEST(UtilsTest, SubstringEquals) {
    struct TCase {
        const char* text;
        int64_t start, len;
        const char* name;
        bool equal;
    };
    const TCase cases[] = {
        {"background-color", 1, 10, "background", true},
        {"background-color", 12, 5, "color", true},
        {"background-color", 12, 4, "color", false},  // the length must be the name's
        {"background-color", 12, 6, "color", false},
        {"background-color", 13, 5, "color", false},  // runs past the end
        {"background-color", 0, 5, "backg", false},
        {"background-color", -3, 5, "color", false},
        {"background-color", INT64_MAX, 5, "color", false},
        {"abc", 2, 1, "B", false},
    };
    for (const auto& [text, start, len, name, equal] : cases)
        EXPECT_EQ(SubstringEquals(text, start, len, name), equal) << text << " " << start << "+" << len;
}

TEST(UtilsTest, IndexInList) {
    struct TCase {
        const char* name;
        const char* list;
        int32_t index;  // -7 is the default passed in
    };
    const TCase cases[] = {
        {"px", "%;in;px", 2},
        {"%", "%;in;px", 0},
        {"p", "%;in;px", -7},     // whole items only
        {"PX", "%;in;px", -7},    // case-sensitive
        {"px", "px;px", 0},       // the first match
        {"b", "a;;b", 2},         // an empty item still counts
        {"", "a;;b", -7},         // an empty name never matches
        {"", ";", -7},
        {"", "", -7},
        {"a", "", -7},
        {"a", "a;", 0},           // a trailing delimiter adds nothing
        {"b", "a;", -7},
        {"c", "a;b;", -7},
        {"b", ";b", 1},
    };
    for (const auto& [name, list, index] : cases) {
        EXPECT_EQ(IndexInList(name, list, -7), index) << name << " in " << list;
        EXPECT_EQ(InList(name, list), index >= 0) << name << " in " << list;
    }
    EXPECT_EQ(IndexInList("b", "a,b", -1, ','), 1);
    EXPECT_EQ(IndexInList("a,b", "a,b", -1, ';'), 0);
    EXPECT_TRUE(InList("dark", "light dark", ' '));
}

TEST(UtilsTest, FindClosingBracket) {
    struct TCase {
        const char* text;
        int64_t pos;
        int64_t found;
    };
    const TCase cases[] = {
        {"f(a(b)c)d", 2, 8},   // the outer pair
        {"f(a(b)c)d", 4, 6},   // starting on the inner open bracket
        {"f(a(b)c)d", 1, 8},   // text before the first open bracket is skipped
        {"(a(b)", 1, 0},       // unclosed
        {"a)b)", 1, 0},        // a close bracket with no open one never matches
        {"()", 3, 0},          // past the end
        {"()", 0, 0},
        {"()", INT64_MAX, 0},
        {"", 1, 0},
    };
    for (const auto& [text, pos, found] : cases)
        EXPECT_EQ(FindClosingBracket(text, pos, '(', ')'), found) << text << " from " << pos;
    EXPECT_EQ(FindClosingBracket("{a{}}", 1, '{', '}'), 5);
    EXPECT_EQ(FindClosingBracket("[a]", 1, '[', ']'), 3);
}

TEST(UtilsTest, SplitTokens) {
    struct TCase {
        const char* text;
        const char* delimiters;
        const char* kept;
        const char* quotes;
        std::vector<std::string> tokens;
    };
    const TCase cases[] = {
        {"a \"b c\" d", " ", "", "\"", {"a", "\"b c\"", "d"}},
        {"a \"b c", " ", "", "\"", {"a", "\"b c"}},           // an unclosed quote runs to the end
        {"a\"b c\"d e", " ", "", "\"", {"a\"b c\"d", "e"}},   // a quote inside a token
        {"\"a b\"\"c d\" e", " ", "", "\"", {"\"a b\"\"c d\"", "e"}},
        {"'x, y', z", ",", "", "'", {"'x, y'", " z"}},
        {"rgb(1, 2), blue", ", ", "", "(", {"rgb(1, 2)", "blue"}},
        {"f(a(b)c) g", " ", "", "(", {"f(a(b)c)", "g"}},     // nested brackets
        {"[a b] {c d}", " ", "", "[{", {"[a b]", "{c d}"}},
        {"(a b", " ", "", "(", {"(a b"}},                      // unclosed bracket
        {"a)b c", " ", "", "(", {"a)b", "c"}},
        {"a+b", "", "+", "", {"a", "+", "b"}},                 // kept characters alone
        {"a + b", " ", "+", "", {"a", "+", "b"}},
        {"+a+", "", "+", "", {"+", "a", "+"}},
        {"a++b", "", "+", "", {"a", "+", "+", "b"}},
        {"  a  b  ", " ", "", "", {"a", "b"}},                 // leading and trailing delimiters
        {",,a,,", ",", "", "", {"a"}},
        {"a,", ",", "", "", {"a"}},
        {"a", ",", "", "", {"a"}},
        {"   ", " ", "", "", {}},
        {"", " ", "+", "\"", {}},
        {"a b", "", "", "\"", {}},                             // no delimiters and nothing kept
        {"one\ttwo\nthree\fx", " \n\r\t\f", "", "\"", {"one", "two", "three", "x"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> list;
        SplitTokens(c.text, list, c.delimiters, c.kept, c.quotes);
        EXPECT_THAT(list, ElementsAreArray(c.tokens)) << c.text;
    }

    std::vector<std::string> list{"kept"};
    SplitTokens("a b", list, " ");
    EXPECT_THAT(list, ElementsAreArray({"kept", "a", "b"}));  // appends
}

TEST(UtilsTest, LeadingDigitsAndNumber) {
    struct TCase {
        const char* text;
        const char* digits;
        const char* number;
    };
    const TCase cases[] = {
        {"123px", "123", "123"}, {"42", "42", "42"}, {"1.5em", "1", "1.5"}, {".5", "", ".5"},
        {"1.2.3x", "1", "1.2.3"}, {"px", "", ""},    {"-1", "", ""},        {"", "", ""},
    };
    for (const auto& [text, digits, number] : cases) {
        EXPECT_EQ(LeadingDigits(text), digits) << text;
        EXPECT_EQ(LeadingNumber(text), number) << text;
    }
}

TEST(UtilsTest, NormalizeHexColor) {
    struct TCase {
        const char* text;
        const char* color;
    };
    const TCase cases[] = {
        {" abc ", "#0a0b0c"},      // each digit is a whole component, not doubled
        {"ABC", "#0A0B0C"},
        {"09f", "#00090f"},
        {"abcdef", "#abcdef"},
        {"\f012DEF\n", "#012DEF"},
        {"#abc", "#abc"},
        {" #abcdef ", "#abcdef"},
        {"abcd", "abcd"},          // other lengths are left to the colour parser
        {"12345", "12345"},
        {"abcdef0", "abcdef0"},
        {"abg", "abg"},
        {"0x1", "0x1"},
        {"\tred ", "red"},
        {"", ""},
        {"a b", "a b"},
    };
    for (const auto& [text, color] : cases) EXPECT_EQ(NormalizeHexColor(text), color) << text;
}

}  // namespace
