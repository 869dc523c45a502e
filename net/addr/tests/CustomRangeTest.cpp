/*
 * Checks how lists of address ranges are read from text, counted and written back, and how a
 * hardware address is printed for each separator setting. A whole list goes in through
 * LoadFromText, which splits it at commas, while ParseRange takes a single range. Text that is no
 * address or number raises EConvertError; readable text that makes no usable range raises EAbort,
 * so the two kinds of failure are tested apart.
 */
#include "net/addr/Core.CustomRange.h"
#include "net/addr/Core.Formatter.h"

#include "platform/rtl/Rtl.Exceptions.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quenvail::net;
using quenvail::rtl::EAbort;
using quenvail::rtl::EConvertError;

TEST(CustomRange, ParsesCountsAndWritesBack) {
    struct Case {
        const char* text;
        size_t items;
        int64_t count;
        const char* written;
    } cases[] = {
        {"10.0.0.1-10.0.0.20, 192.168.5.0/30", 2, 24, "10.0.0.1-10.0.0.20, 192.168.5.0/30"},
        {"", 0, 0, ""},
        {" , ,,\t", 0, 0, ""},
        {"  10.0.0.1 - 10.0.0.3 ,,192.168.1.77/24 ", 2, 259, "10.0.0.1 - 10.0.0.3, 192.168.1.77/24"},
        {"10.0.0.9-10.0.0.9", 1, 1, "10.0.0.9-10.0.0.9"},
        {"10.0.0.1/32", 1, 1, "10.0.0.1/32"},
        {"10.0.0.0 / 31", 1, 2, "10.0.0.0 / 31"},
        {"128.0.0.1/1", 1, 2147483648LL, "128.0.0.1/1"},
        {"fe80::1-fe80::100", 1, 256, "fe80::1-fe80::100"},
        // An IPv6 range counts its whole width, not only the last four bytes.
        {"2001:db8::-2001:db8::1:0:0", 1, 4294967297LL, "2001:db8::-2001:db8::1:0:0"},
        {"2001:db8::-2001:db8:0:1::", 1, std::numeric_limits<int64_t>::max(), "2001:db8::-2001:db8:0:1::"},
        {"::1-ffff::", 1, std::numeric_limits<int64_t>::max(), "::1-ffff::"},
    };
    for (const auto& c : cases) {
        TCustomRange ranges;
        ranges.LoadFromText(c.text);
        EXPECT_EQ(ranges.size(), c.items) << c.text;
        EXPECT_EQ(ranges.TotalCount(), c.count) << c.text;
        EXPECT_EQ(ranges.ToText(), c.written) << c.text;
    }
}

TEST(CustomRange, PrefixFormCoversTheWholeSubnet) {
    const TIPAddrPair pair = TCustomRange::ParseRange("192.168.1.77/24");
    EXPECT_EQ(IPAddrToStr(pair.First), "192.168.1.0");
    EXPECT_EQ(IPAddrToStr(pair.Last), "192.168.1.255");
}

TEST(CustomRange, BadRangesRaiseTheRightError) {
    const char* aborts[] = {"10.0.0.20-10.0.0.1", "10.0.0.0/0", "fe80::/64", "10.0.0.1-10.0.0.2-10.0.0.3",
                            "10.0.0.1/33", "10.0.0.1/-1", "10.0.0.1", "0.0.0.0-10.0.0.1", "10.0.0.1-fe80::1",
                            "1.2.3.4/24/8"};
    // Reversed ends, a zero first address, mixed families, a prefix on IPv6, and prefixes 0, 33
    // and -1 are refused here, as are a lone address and a repeated separator.
    for (const char* text : aborts) {
        EXPECT_THROW((void)TCustomRange::ParseRange(text), EAbort) << text;
    }
    struct Convert {
        const char* text;
        const char* message;
    } converts[] = {
        {"10.0.0.x-10.0.0.9", "Unrecoginised IP address format (10.0.0.x)"},
        {"a-b", "Unrecoginised IP address format (b)"},  // the last address is read first
        {"300.0.0.1/24", "Unrecoginised IP address format (300.0.0.1)"},
        {"10.0.0.0/x", "'x' is not a valid integer value"},
    };
    for (const auto& c : converts) {
        try {
            (void)TCustomRange::ParseRange(c.text);
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The loop over aborts already requires this text to throw, so only the message is checked
    // here.
    try {
        (void)TCustomRange::ParseRange("10.0.0.20-10.0.0.1");
    } catch (const EAbort& e) {
        EXPECT_STREQ(e.what(), "Operation aborted");
    }
}

TEST(CustomRange, LoadKeepsTheItemsBeforeTheFirstBadPart) {
    TCustomRange ranges;
    ranges.LoadFromText("10.0.0.1-10.0.0.2");
    EXPECT_THROW(ranges.LoadFromText("10.1.0.1-10.1.0.4, 10.0.0.5-10.0.0.1, 10.2.0.1-10.2.0.2"), EAbort);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].Text, "10.1.0.1-10.1.0.4");
    EXPECT_EQ(ranges.TotalCount(), 4);
}

TEST(Formatter, WritesTheChosenSeparator) {
    const THWAddr mac{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
    TFormatter f;
    EXPECT_EQ(f.MACSeparator, 0);
    const char* expected[] = {"001A2B3C4D5E", "00-1A-2B-3C-4D-5E", "00:1A:2B:3C:4D:5E", "001A2B3C4D5E"};
    // A setting of 3 has no separator of its own and prints like 0.
    for (uint8_t sep = 0; sep < 4; ++sep) {
        f.MACSeparator = sep;
        EXPECT_EQ(f.FormatMAC(mac), expected[sep]);
    }
    EXPECT_EQ(&GetFormatter(), &GetFormatter());
}
