/*
 * Checks integer parsing through its two forms: the Try functions return success as a bool and the
 * value by reference, while StrToInt throws EConvertError.
 */
#include "platform/rtl/Rtl.IntParse.h"
#include "platform/rtl/Rtl.Exceptions.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quenvail::rtl;

// A leading zero does not mean octal: "010" is 10. Octal is marked by &, so "&17" is 15, and
// binary by %, so "%101" is 5. A sign goes before the prefix.
TEST(IntParse, AcceptsEveryRadixPrefixAndSign) {
    struct Case {
        const char* text;
        int64_t value;
    } cases[] = {
        {"0", 0},       {"010", 10},     {"+7", 7},        {"-7", -7},     {"$ff", 255},
        {"xFF", 255},   {"X10", 16},     {"0x7f", 127},    {"0X7F", 127},  {"&17", 15},
        {"%101", 5},    {"-$10", -16},   {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
    };
    for (const auto& c : cases) {
        int64_t v = 0;
        EXPECT_TRUE(TryStrToInt64(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(IntParse, RefusesMalformedAndOverflowingText) {
    // The long numbers are one past the int64_t and uint64_t maxima; they must fail, not wrap.
    const char* bad[] = {"", "+", "-", "$", "0x", "1 ", " 1", "1a", "&8", "%2", "12.5",
                         "9223372036854775808", "18446744073709551616", "--1"};
    for (const char* t : bad) {
        int64_t v = 0;
        EXPECT_FALSE(TryStrToInt64(t, v)) << t;
    }
    uint64_t u = 0;
    EXPECT_TRUE(TryStrToUInt64("18446744073709551615", u));
    EXPECT_EQ(u, std::numeric_limits<uint64_t>::max());
    EXPECT_FALSE(TryStrToUInt64("-1", u));
    // Unsigned parsing refuses negative values, not the minus sign itself.
    EXPECT_TRUE(TryStrToUInt64("-0", u));
    int32_t i = 0;
    EXPECT_FALSE(TryStrToInt("2147483648", i));
    EXPECT_THROW(StrToInt("abc"), EConvertError);
    try {
        StrToInt("x");
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
    }
}
