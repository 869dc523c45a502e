/*
 * Exercises the value functions for IPv4, IPv6 and hardware addresses: reading and printing text,
 * conversion to and from bytes, ordering, equality, classification, subnet arithmetic and native
 * socket structures. Many tests are tables whose text is turned into a record, which is then
 * printed or classified and compared with the expected columns. An IPv4 value is held as a 32-bit
 * number in network byte order. A record also carries its family, so mixed pairs and unknown
 * families are tested for results of their own. The tests share no state and can run in any order.
 */
#include "net/addr/NetUtil.h"
#include "net/addr/tests/AddrTestHelper.h"

#include "platform/rtl/Rtl.Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quenvail::net;
using quenvail::net::testing::Addr;

namespace {

// Puts the first part in the top byte of a host-order number and then converts it, so the bytes
// lie in memory in the order they are written. Each part is widened to 32 bits before the shift,
// because a shift of a plain int by 24 could run into its sign bit.
TIPAddr V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return IPv4Addr(HostToNetLong(uint32_t{a} << 24 | uint32_t{b} << 16 | uint32_t{c} << 8 | d));
}

}  // namespace

TEST(AddressText, ParsesIPv4InEveryAcceptedForm) {
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {
        {"192.168.1.5", "192.168.1.5"},
        {" 192.168. 1.5 ", "192.168.1.5"},          // white space anywhere
        {"\t192.168.1.5\r\n", "192.168.1.5"},
        {"192.168.1\xC2\xA0.5", "192.168.1.5"},     // no-break space
        {"\xE3\x80\x80" "10.0.0.1", "10.0.0.1"},    // ideographic space
        {"0x7f.0.0.1", "127.0.0.1"},
        {"$7F.x0.X1.0X2", "127.0.1.2"},
        {"010.0.0.1", "10.0.0.1"},                  // leading zero is still decimal
        {"&17.%101.+3.-0", "15.5.3.0"},             // octal, binary, signs
        {"255.255.255.255", "255.255.255.255"},
    };
    for (const auto& c : cases) {
        TIPAddr a{};
        ASSERT_TRUE(TryStrToIPAddr(c.text, a)) << c.text;
        EXPECT_EQ(a.AddrType, TAddrType::atIPv4);
        EXPECT_EQ(IPAddrToStr(a), c.printed) << c.text;
    }
}

TEST(AddressText, RefusesMalformedIPv4) {
    const char* bad[] = {"192.168.1", "192.168.1.5.", "192.168.1.256", "1.2.3.-1", "1..2.3",
                         "1.2.3.4.5", "", "a.b.c.d", "1.2.3.0x", "1.2.3.4 5x"};
    for (const char* t : bad) {
        TIPv4Bytes b{};
        EXPECT_FALSE(TryStrToIPv4(t, b)) << t;
        // Starts from a filled record, since a zero one could not show whether the failed parse
        // had cleared it.
        TIPAddr a = V4(9, 9, 9, 9);
        EXPECT_FALSE(TryStrToIPAddr(t, a)) << t;
        EXPECT_EQ(a, TIPAddr{}) << "a failed parse leaves a zero record: " << t;
    }
}

TEST(AddressText, ParsesAndPrintsIPv6) {
    // Printing uses lower case, drops leading zeros and replaces the longest run of zero groups
    // with "::"; among equal runs the first is taken. In 2001:db8::1:0:0:0 the run after db8 has
    // two groups and the last has three, so the "::" moves to the end.
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {
        {"::", "::"},
        {"::1", "::1"},
        {"1::", "1::"},
        {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
        {"1::2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},  // "::" standing for no group at all
        {"1:0:2:3:4:5:6:7", "1::2:3:4:5:6:7"},      // a single zero group is compressed too
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},  // first of two equal runs
        {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},
        {"1:0:0:0:0:0:0:0", "1::"},
        {"0:0:0:0:0:0:0:1", "::1"},
        {"FE80::ABCD", "fe80::abcd"},
        {"fe80:0000:0000:0000:0204:61ff:fe9d:f156", "fe80::204:61ff:fe9d:f156"},
        {"2001:db8::1:0:0:0", "2001:db8:0:0:1::"},  // the later run is longer
        {" fe80 :: 1 ", "fe80::1"},
    };
    for (const auto& c : cases) {
        TIPAddr a{};
        ASSERT_TRUE(TryStrToIPAddr(c.text, a)) << c.text;
        EXPECT_EQ(a.AddrType, TAddrType::atIPv6);
        EXPECT_EQ(IPAddrToStr(a), c.printed) << c.text;
    }
}

TEST(AddressText, RefusesMalformedIPv6) {
    // A "::" may stand for no group when it lies between groups, as in the accepted
    // 1::2:3:4:5:6:7:8, but eight groups with "::" at either end are refused. A zone must not be
    // empty and must fit 32 bits, so 4294967296, which is 2^32, is one too large.
    const char* bad[] = {":1::2", "1::2:", "1::2::3", "1:::2", "1:2:3:4:5:6:7", "12345::1", ":",
                         "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7:8::", "g::1", "1:2:3:4:5:6:7:", ":1:2:3:4:5:6:7",
                         "::1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8:", "fe80::1%", "fe80::1%4294967296"};
    for (const char* t : bad) {
        TIPAddr a{};
        EXPECT_FALSE(TryStrToIPAddr(t, a)) << t;
    }
}

TEST(AddressText, ZonesPrintAsNumbersAndURLHosts) {
    const TIPAddr a = Addr("fe80::1%12");
    EXPECT_EQ(a.ScopeId, 12u);
    EXPECT_EQ(IPAddrToStr(a), "fe80::1%12");
    // In a URL the percent sign before the zone has to be escaped as %25, so zone 12 appears as
    // %2512. The brackets keep the colons of the address apart from the one before a port.
    EXPECT_EQ(IPAddrToURLHost(a), "[fe80::1%2512]");
    EXPECT_EQ(IPAddrToURLHost(Addr("fe80::1")), "[fe80::1]");
    EXPECT_EQ(IPAddrToURLHost(V4(10, 0, 0, 1)), "10.0.0.1");
    EXPECT_EQ(Addr("fe80::1%4294967295").ScopeId, 4294967295u);
    // A numeric zone may use a base prefix, as the IPv4 parts may: 0x10 is 16.
    EXPECT_EQ(Addr("fe80::1%0x10").ScopeId, 16u);
    // A name is an interface of this host; loopback always exists.
    EXPECT_EQ(Addr("fe80::1%lo").ScopeId, 1u);
    TIPAddr a2{};
    EXPECT_FALSE(TryStrToIPAddr("fe80::1%no-such-if0", a2));
    EXPECT_EQ(ScopeIdToStr(0), "");

    TIPAddr odd{};
    // A value that is neither family must yield empty results, not an exception or bytes read as
    // one of the two layouts.
    odd.AddrType = static_cast<TAddrType>(7);
    EXPECT_EQ(IPAddrToStr(odd), "");
    EXPECT_EQ(IPAddrToURLHost(odd), "");
    EXPECT_TRUE(IPAddrToBytes(odd).empty());
}

TEST(AddressText, StrToIPAddrRaisesWithTheText) {
    try {
        (void)StrToIPAddr("10.0.0.x");
        FAIL() << "no exception";
    } catch (const quenvail::rtl::EConvertError& e) {
        EXPECT_STREQ(e.what(), "Unrecoginised IP address format (10.0.0.x)");
    }
}

TEST(MacText, FormsAndParsing) {
    const THWAddr mac{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
    EXPECT_EQ(HWAddrToStr(mac, '-'), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(HWAddrToStr(mac, ':'), "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(HWAddrToHex(mac), "001A2B3C4D5E");

    struct Case {
        // Without separators the text is taken as twelve digits. A wrong overall shape gives the
        // zero address, but an unreadable pair in a text of the right shape only zeroes its own
        // byte: 5G becomes 0x00 and the other five bytes stay.
        const char* text;
        THWAddr expected;
    } cases[] = {
        {"00.1a.2b.3c.4d.5e", mac},
        {"001A2B3C4D5E", mac},
        {"00-1A-2B-3C-4D-5E", mac},
        {"00:1a:2b:3c:4d:5e", mac},
        {"00:1A:2B:3C:4D", ZeroHWAddr},          // five pairs
        {" 00:1A:2B:3C:4D:5E", ZeroHWAddr},      // white space is not removed
        {"zz:1A:2B:3C:4D:5E", THWAddr{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}},  // bad pair reads as 0
        {"zz:1A:2B:3C:4D:5G", THWAddr{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x00}}},
    };
    for (const auto& c : cases) EXPECT_EQ(StrToHWAddrValue(c.text), c.expected) << c.text;

    THWAddr out{};
    EXPECT_TRUE(TryStrToHWAddr("00:1A:2B:3C:4D:5E", out));
    EXPECT_EQ(out, mac);
    // out still holds the address from the successful call, so the next check shows that a failure
    // overwrites it with zero.
    EXPECT_FALSE(TryStrToHWAddr("00:1A:2B:3C:4D", out));
    EXPECT_EQ(out, ZeroHWAddr);
    // The zero address is reported as a failure even when it is spelled correctly, so a caller
    // cannot tell it from malformed text by the result.
    EXPECT_FALSE(TryStrToHWAddr("00:00:00:00:00:00", out));
    EXPECT_TRUE(IsValidHWAddrStr("FF-FF-FF-FF-FF-FF"));
    EXPECT_FALSE(IsValidHWAddrStr("nonsense"));
}

TEST(MacValue, OrderBytesAndHash) {
    // The pair is chosen to expose the byte order: a is 0xFF and b is 0x100, so b is larger
    // although its last byte is smaller. A comparison that began at the last byte would turn them
    // round.
    const THWAddr a{{0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}};
    const THWAddr b{{0x00, 0x00, 0x00, 0x00, 0x01, 0x00}};
    EXPECT_LT(a, b);
    EXPECT_EQ(CompareHWAddr(a, b), -1);
    EXPECT_EQ(CompareHWAddr(b, a), 1);
    EXPECT_EQ(CompareHWAddr(a, a), 0);
    EXPECT_TRUE(HWAddrEqual(a, THWAddr{{0, 0, 0, 0, 0, 0xFF}}));
    EXPECT_EQ(HWAddrToInt64(BroadcastHWAddr), 0xFFFFFFFFFFFFull);
    EXPECT_EQ(HWAddrToInt64(b), 0x100u);

    // Short input fills the leading bytes and leaves the rest zero; input beyond six bytes is cut
    // off. Neither is an error, unlike the IP conversion, which throws on a length it does not
    // know.
    const uint8_t shortBytes[] = {1, 2, 3};
    EXPECT_EQ(BytesToHWAddr(shortBytes), (THWAddr{{1, 2, 3, 0, 0, 0}}));
    const uint8_t longBytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(BytesToHWAddr(longBytes), (THWAddr{{1, 2, 3, 4, 5, 6}}));
    EXPECT_EQ(HWAddrToBytes(b), (std::vector<uint8_t>{0, 0, 0, 0, 1, 0}));

    THWAddr c = a;
    c[0] = 0x12;
    c.SetByte(1, 0x34);
    EXPECT_EQ(c.GetByte(0), 0x12);
    EXPECT_EQ(c[1], 0x34);
    EXPECT_THROW(c.SetByte(6, 0), std::out_of_range);
    // Holds for these two values only; a hash may in general map different addresses to one
    // number.
    EXPECT_NE(std::hash<THWAddr>{}(a), std::hash<THWAddr>{}(b));
}

TEST(AddressBytes, RoundTripAndErrors) {
    const TIPAddr v4 = V4(192, 168, 1, 5);
    EXPECT_EQ(IPAddrToBytes(v4), (std::vector<uint8_t>{192, 168, 1, 5}));
    EXPECT_EQ(BytesToIPAddr(IPAddrToBytes(v4)), v4);
    const TIPAddr v6 = Addr("2001:db8::42");
    EXPECT_EQ(BytesToIPAddr(IPAddrToBytes(v6)), v6);
    // Four bytes make an IPv4 address and sixteen an IPv6 one; the length alone chooses the
    // family, so five bytes or none must throw.
    const uint8_t five[] = {1, 2, 3, 4, 5};
    EXPECT_THROW(BytesToIPAddr(five), quenvail::rtl::EConvertError);
    EXPECT_THROW(BytesToIPAddr({}), quenvail::rtl::EConvertError);
    EXPECT_EQ(IPv4ToStr(v4.V4), "192.168.1.5");
    EXPECT_EQ(NetToHostShort(HostToNetShort(0x1234)), 0x1234);
    // The swapped value is what a little-endian host gives; on a big-endian one the conversion
    // would leave 0x1234 as it is.
    EXPECT_EQ(HostToNetShort(0x1234), 0x3412);
}

TEST(AddressOrder, SortsNumericallyWithFamiliesApart) {
    std::vector<TIPAddr> list = {Addr("fe80::1%3"), V4(10, 0, 0, 10), Addr("::1"), V4(10, 0, 0, 2),
                                 Addr("fe80::1%2"), V4(9, 255, 255, 255), Addr("fe80::1")};
    std::sort(list.begin(), list.end(), [](const TIPAddr& a, const TIPAddr& b) { return CompareIPAddr(a, b) < 0; });
    std::vector<std::string> printed;
    for (const auto& a : list) printed.push_back(IPAddrToStr(a));
    EXPECT_EQ(printed, (std::vector<std::string>{"9.255.255.255", "10.0.0.2", "10.0.0.10", "::1", "fe80::1",
                                                 "fe80::1%2", "fe80::1%3"}));
    EXPECT_EQ(CompareIPAddr(V4(1, 1, 1, 1), V4(1, 1, 1, 1)), 0);
    // The smallest IPv6 address still sorts after the largest IPv4 one.
    EXPECT_EQ(CompareIPAddr(Addr("::"), V4(255, 255, 255, 255)), 1);
}

TEST(AddressEquality, TypeAwareAndByteEqual) {
    EXPECT_TRUE(IPAddrEqual(Addr("fe80::1%2"), Addr("fe80::1%2")));
    EXPECT_FALSE(IPAddrEqual(Addr("fe80::1%2"), Addr("fe80::1%3")));
    EXPECT_FALSE(IPAddrEqual(V4(0, 0, 0, 0), Addr("::")));
    TIPAddr odd{};
    odd.AddrType = static_cast<TAddrType>(9);
    // Equality needs a known family, so a record with an unknown one is not even equal to itself.
    EXPECT_FALSE(IPAddrEqual(odd, odd));

    TIPAddrList list;
    list.AddUnique(V4(10, 0, 0, 1));
    list.AddUnique(V4(10, 0, 0, 1));
    list.AddUnique(Addr("fe80::1%2"));
    list.AddUnique(Addr("fe80::1%3"));
    // The repeated IPv4 address is dropped, while the two link-local addresses differ in scope and
    // both stay.
    EXPECT_EQ(list.size(), 3u);
}

TEST(AddressEquality, IPv4WrittenOverIPv6IgnoresTheStaleBytes) {
    // A record reused for an IPv4 address keeps the last 12 bytes of the IPv6 address it
    // held; two such records with one IPv4 address are the same address.
    const auto reused = [](const char* earlier, uint32_t v4) {
        // The IPv6 text is read first so that its bytes fill the record; writing V4 afterwards
        // replaces only the first four. Building the record from a fresh IPv4 value would leave no
        // old bytes to test.
        TIPAddr a = Addr(earlier);
        a.AddrType = TAddrType::atIPv4;
        a.ScopeId = 0;
        a.V4 = v4;
        return a;
    };
    const uint32_t v4 = V4(192, 168, 1, 7).V4;
    const TIPAddr a = reused("2001:db8::1:2:3:4", v4);
    const TIPAddr b = reused("fe80::aaaa:bbbb:cccc:dddd", v4);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == V4(192, 168, 1, 7));
    // Guards against an equality that ignores too much: the last IPv4 byte differs and must still
    // count.
    EXPECT_FALSE(a == reused("fe80::aaaa:bbbb:cccc:dddd", V4(192, 168, 1, 8).V4));

    TIPAddrList list;
    list.AddUnique(a);
    list.AddUnique(b);
    list.AddUnique(V4(192, 168, 1, 7));
    EXPECT_EQ(list.size(), 1u) << "one address, whatever the record held before";
}

TEST(AddressRange, InRangeAndValidPairs) {
    EXPECT_TRUE(IPAddrInRange(V4(10, 0, 0, 5), V4(10, 0, 0, 1), V4(10, 0, 0, 9)));
    EXPECT_FALSE(IPAddrInRange(V4(10, 0, 1, 0), V4(10, 0, 0, 1), V4(10, 0, 0, 9)));
    EXPECT_TRUE(IPAddrInRange(Addr("fe80::5%7"), Addr("fe80::1"), Addr("fe80::9")));  // scope ignored
    EXPECT_FALSE(IPAddrInRange(V4(10, 0, 0, 5), Addr("::"), Addr("ffff::")));

    struct Case {
        const char* first;
        const char* last;
        // A pair is valid when both ends share a family, the first is not the unspecified address
        // and it does not lie above the last. Equal ends make a range of one address.
        bool valid;
    } cases[] = {
        {"10.0.0.1", "10.0.0.20", true},   {"10.0.0.1", "10.0.0.1", true},
        {"10.0.0.20", "10.0.0.1", false},  {"0.0.0.0", "10.0.0.1", false},
        {"fe80::1", "fe80::5", true},      {"::", "fe80::5", false},
        {"10.0.0.1", "fe80::1", false},    // the two ends of a range share one family
        {"::1", "255.255.255.255", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidAddrPair(IPAddrPair(Addr(c.first), Addr(c.last))), c.valid) << c.first << "-" << c.last;
}

TEST(AddressClass, TheEdgesOfEachClass) {
    struct Case {
        const char* text;
        bool unspecified, loopback, multicast, broadcast, network, linkLocal, isPrivate, host;
    } cases[] = {
        {"0.0.0.0", 1, 0, 0, 0, 1, 0, 0, 0},
        {"127.0.0.1", 0, 1, 0, 0, 0, 0, 0, 0},
        {"127.0.0.2", 0, 0, 0, 0, 0, 0, 0, 1},       // only exactly 127.0.0.1 is loopback
        {"224.0.0.1", 0, 0, 1, 0, 0, 0, 0, 0},
        {"239.255.255.254", 0, 0, 1, 0, 0, 0, 0, 0},
        {"240.0.0.1", 0, 0, 0, 0, 0, 0, 0, 1},
        {"192.168.1.255", 0, 0, 0, 1, 0, 0, 1, 0},
        {"192.168.1.0", 0, 0, 0, 0, 1, 0, 1, 1},
        {"169.254.0.1", 0, 0, 0, 0, 0, 0, 0, 1},
        {"169.254.1.0", 0, 0, 0, 0, 1, 1, 0, 1},
        {"169.254.254.255", 0, 0, 0, 1, 0, 1, 0, 0},
        {"169.254.255.1", 0, 0, 0, 0, 0, 0, 0, 1},
        {"10.255.255.254", 0, 0, 0, 0, 0, 0, 1, 1},
        {"172.15.255.254", 0, 0, 0, 0, 0, 0, 0, 1},
        {"172.16.0.1", 0, 0, 0, 0, 0, 0, 1, 1},
        {"172.31.255.254", 0, 0, 0, 0, 0, 0, 1, 1},
        {"172.32.0.1", 0, 0, 0, 0, 0, 0, 0, 1},
        {"::", 1, 0, 0, 0, 1, 0, 0, 0},
        {"::1", 0, 1, 0, 0, 0, 0, 0, 0},
        {"ff02::1", 0, 0, 1, 1, 0, 0, 0, 0},
        {"ff02:1234::1", 0, 0, 1, 1, 0, 0, 0, 0},    // only bytes 0, 1 and 15 decide broadcast
        {"ff05::2", 0, 0, 1, 0, 0, 0, 0, 0},
        {"fe80::1", 0, 0, 0, 0, 0, 1, 0, 1},
        {"febf:ffff::1", 0, 0, 0, 0, 0, 1, 0, 1},
        {"fec0::1", 0, 0, 0, 0, 0, 0, 0, 1},
        {"fc00::1", 0, 0, 0, 0, 0, 0, 1, 1},
        {"fdff:ffff:ffff:ffff::", 0, 0, 0, 0, 1, 0, 1, 1},
        {"2001:db8::", 0, 0, 0, 0, 1, 0, 0, 1},
    };
    for (const auto& c : cases) {
        const TIPAddr a = Addr(c.text);
        EXPECT_EQ(IsUnspecifiedAddr(a), c.unspecified) << c.text;
        EXPECT_EQ(IsLoopbackAddr(a), c.loopback) << c.text;
        EXPECT_EQ(IsMulticastAddr(a), c.multicast) << c.text;
        EXPECT_EQ(IsBroadcastAddr(a), c.broadcast) << c.text;
        EXPECT_EQ(IsNetworkAddr(a), c.network) << c.text;
        EXPECT_EQ(IsLinkLocalAddr(a), c.linkLocal) << c.text;
        EXPECT_EQ(IsPrivateAddr(a), c.isPrivate) << c.text;
        EXPECT_EQ(IsHostAddr(a), c.host) << c.text;
    }
    TIPAddr odd{};
    odd.AddrType = static_cast<TAddrType>(2);
    EXPECT_FALSE(IsUnspecifiedAddr(odd) || IsLoopbackAddr(odd) || IsMulticastAddr(odd) || IsBroadcastAddr(odd) ||
                 IsNetworkAddr(odd) || IsLinkLocalAddr(odd) || IsPrivateAddr(odd) || IsHostAddr(odd));
}

TEST(Subnet, BoundsAndPrefixes) {
    struct Case {
        const char* addr;
        const char* mask;
        bool ok;
        const char* network;
        const char* broadcast;
    } cases[] = {
        {"192.168.1.77", "255.255.255.0", true, "192.168.1.0", "192.168.1.255"},
        {"192.168.1.77", "255.255.255.255", true, "192.168.1.77", "192.168.1.77"},
        {"10.20.30.40", "255.0.0.0", true, "10.0.0.0", "10.255.255.255"},
        {"10.20.30.40", "128.0.0.0", true, "0.0.0.0", "127.255.255.255"},
        {"192.168.1.77", "255.255.255.252", true, "192.168.1.76", "192.168.1.79"},
        {"192.168.1.77", "0.0.0.0", false, "", ""},
        {"0.0.0.0", "255.255.255.0", false, "", ""},
    };
    for (const auto& c : cases) {
        // A recognisable start value shows whether a refused call wrote to its outputs. A zero
        // mask and a zero address are both refused.
        uint32_t network = 0xDEADBEEF;
        uint32_t broadcast = 0xDEADBEEF;
        ASSERT_EQ(SubnetBounds(Addr(c.addr).V4, Addr(c.mask).V4, network, broadcast), c.ok) << c.addr;
        if (!c.ok) {
            EXPECT_EQ(network, 0xDEADBEEF) << "outputs untouched on failure";
            continue;
        }
        // The network is the address with the host bits cleared, the broadcast the same with them
        // set. For 77 under a last mask byte of 252, 77 & 252 is 76 and 76 | 3 is 79.
        EXPECT_EQ(IPv4ToStr(network), c.network) << c.addr << "/" << c.mask;
        EXPECT_EQ(IPv4ToStr(broadcast), c.broadcast) << c.addr << "/" << c.mask;
    }
    EXPECT_EQ(MaskBitCount(Addr("255.255.240.0").V4), 20);

    EXPECT_TRUE(IsSamePrefix(Addr("10.1.2.3"), Addr("10.1.200.3"), 16));
    // The third bytes are 2 (00000010) and 200 (11001000), which differ in their top bit. That is
    // bit 17 of the address, so 16 bits match and 17 do not.
    EXPECT_FALSE(IsSamePrefix(Addr("10.1.2.3"), Addr("10.1.200.3"), 17));
    EXPECT_TRUE(IsSamePrefix(Addr("10.1.2.3"), Addr("99.1.2.3"), 0));
    EXPECT_TRUE(IsSamePrefix(Addr("10.1.2.3"), Addr("10.1.2.3"), 32));
    // A length outside the address width is false even for equal addresses, and a length of 0
    // matches any two addresses of one family but not of different ones.
    EXPECT_FALSE(IsSamePrefix(Addr("10.1.2.3"), Addr("10.1.2.3"), 33));
    EXPECT_FALSE(IsSamePrefix(Addr("10.1.2.3"), Addr("10.1.2.3"), -1));
    EXPECT_FALSE(IsSamePrefix(Addr("10.1.2.3"), Addr("::"), 0));
    // Ten bits cover fe and the top two bits of the next byte: 80 and bf both begin with 10, c0
    // with 11.
    EXPECT_TRUE(IsSamePrefix(Addr("fe80::1"), Addr("febf::1"), 10));
    EXPECT_FALSE(IsSamePrefix(Addr("fe80::1"), Addr("fec0::1"), 10));
    // The last bytes end in 01 and 10, so the addresses part at bit 127.
    EXPECT_TRUE(IsSamePrefix(Addr("2001:db8::1"), Addr("2001:db8::2"), 126));
    EXPECT_FALSE(IsSamePrefix(Addr("2001:db8::1"), Addr("2001:db8::2"), 127));
}

TEST(SockInfo, NativeSocketAddressLayout) {
    const TSockInfo v4(Addr("192.168.1.5"), 8080);
    // Has to stop the test on a wrong length, because the cast below reads the buffer as a
    // sockaddr_in.
    ASSERT_EQ(v4.AddrLen(), static_cast<int32_t>(sizeof(sockaddr_in)));
    const auto* sin = reinterpret_cast<const sockaddr_in*>(v4.Addr());
    EXPECT_EQ(sin->sin_family, AF_INET);
    // The port is given in host order and stored in network order, so it is converted back before
    // the comparison.
    EXPECT_EQ(ntohs(sin->sin_port), 8080);
    EXPECT_EQ(sin->sin_addr.s_addr, Addr("192.168.1.5").V4);

    const TSockInfo v6(Addr("fe80::1%5"), 53);
    // 28 is the size of sockaddr_in6: family and port 2 bytes each, flow information 4, address 16
    // and scope 4.
    ASSERT_EQ(v6.AddrLen(), 28);
    const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(v6.Addr());
    EXPECT_EQ(sin6->sin6_family, AF_INET6);
    EXPECT_EQ(ntohs(sin6->sin6_port), 53);
    EXPECT_EQ(sin6->sin6_scope_id, 5u);
    EXPECT_EQ(sin6->sin6_flowinfo, 0u);
    // The scope is kept in a field of its own, so the sixteen address bytes equal those of the
    // same address without a zone.
    EXPECT_EQ(std::memcmp(&sin6->sin6_addr, Addr("fe80::1").V6.data(), 16), 0);
}
