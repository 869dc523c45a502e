/*
 * Checks the conversions between numbers and text: integers to decimal and hex, and doubles to
 * text and back. Formatting and parsing are tied together by a round trip over random doubles,
 * while tables pin the exact forms and the texts that parsing refuses.
 */
#include "platform/rtl/Rtl.NumText.h"
#include "platform/rtl/Rtl.Exceptions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

using namespace quenvail::rtl;

TEST(NumText, IntegersAndHex) {
    EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(IntToStr(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(IntToStr(-7), "-7");
    EXPECT_EQ(IntToStr(uint8_t{200}), "200");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(uint64_t{0xABCDEF0123}, 0), "ABCDEF0123");
    // The second argument is only a minimum, so all eight digits of the 32-bit pattern stay.
    // int8_t{-1} below has just two digits and is filled with zeros, not with its sign.
    EXPECT_EQ(IntToHex(int32_t{-1}, 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex(int64_t{-2}, 0), "FFFFFFFFFFFFFFFE");
    EXPECT_EQ(IntToHex(int8_t{-1}, 4), "00FF");
}

TEST(NumText, FloatToStrForms) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1.5, "1.5"},
        {100.0, "100"},
        {1e20, "1E20"},
        {0.1, "0.1"},
        {-2.5e-10, "-2.5E-10"},
        {1.0 / 3, "0.3333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1.2345678901234568e17, "1.2345678901234568E17"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {0.0, "0"},
        {-0.0, "0"},
        {std::numeric_limits<double>::denorm_min(), "5E-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {std::nan(""), "NAN"},
    };
    // Only as many digits appear as are needed to read the same double back: 0.1 takes one, 1.0 /
    // 3 sixteen. Exponents start at 1e15 and below 0.0001.
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;
}

TEST(NumText, FloatTextRoundTrips) {
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 3000; ++i) {
        // Random bit patterns reach the whole range of exponents; the fixed seed makes a failure
        // repeatable.
        const double value = std::bit_cast<double>(random());
        // "INF" and "NAN" are not accepted back, and -0.0 is written as "0", which would lose its
        // sign bit.
        if (!std::isfinite(value) || value == 0) continue;
        const std::string text = FloatToStr(value);
        double back = 0;
        ASSERT_TRUE(TryStrToFloat(text, back)) << text;
        EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(value)) << text;
    }
}

TEST(NumText, StrToFloatAcceptsOnlyPlainDecimalText) {
    struct Case {
        const char* text;
        double value;
    } good[] = {{"1.5", 1.5}, {"-1.5", -1.5}, {"+2", 2}, {".5", 0.5}, {"5.", 5},
                {"1e5", 1e5}, {"1E-5", 1e-5}, {"1e+5", 1e5}, {"-0", 0}, {"1E20", 1e20}};
    for (const auto& c : good) {
        double v = 0;
        EXPECT_TRUE(TryStrToFloat(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    for (const char* text : {"", "1,5", " 1", "1 ", "inf", "nan", "-inf", "INF", "1e", "e5", ".", "+-1", "--1",
                             "0x10", "1e400", "1e-400", "1.5.5", "1.5x"}) {
        // The 7 shows that a refused text leaves the output untouched, even for "1e400" and
        // "1e-400", which are well formed but out of range.
        double v = 7;
        EXPECT_FALSE(TryStrToFloat(text, v)) << text;
        EXPECT_EQ(v, 7) << text;
    }
    EXPECT_EQ(StrToFloat("2.25"), 2.25);
    try {
        StrToFloat("1,5");
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'1,5' is not a valid floating point value");
    }
}
