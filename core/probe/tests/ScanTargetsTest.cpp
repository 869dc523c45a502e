// The scan's address queue kept as runs: spans of either kind at the edges of a /24 and of
// the address space, single addresses of both families among them, what is still held after
// addresses were handed out, and a /8 that costs a few bytes and hands out all its
// addresses in order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/probe/Core.ScanTargets.h"

namespace quenvail::core {
namespace {

using TSpanKind = TScanTargets::TSpanKind;

net::TIPAddr Ip(const std::string& text) { return net::StrToIPAddr(text); }
uint32_t Host(const char* text) { return net::NetToHostLong(Ip(text).V4); }

std::vector<net::TIPAddr> Ips(const std::vector<std::string>& texts) {
    std::vector<net::TIPAddr> list;
    for (const std::string& text : texts) list.push_back(Ip(text));
    return list;
}

TEST(ScanTargets, SpansHoldTheirAddressesInOrderAndCountThem) {
    struct Case {
        const char* name;
        const char* first;
        const char* last;
        TSpanKind kind;
        std::vector<std::string> expected;
    } cases[] = {
        {"across a /24 without .0 and .255", "10.0.0.252", "10.0.1.2", TSpanKind::skHostBytesOnly,
         {"10.0.0.252", "10.0.0.253", "10.0.0.254", "10.0.1.1", "10.0.1.2"}},
        {"across a /24, every one", "10.0.0.254", "10.0.1.1", TSpanKind::skEvery,
         {"10.0.0.254", "10.0.0.255", "10.0.1.0", "10.0.1.1"}},
        {"starting on a .255, ending on a .0", "10.0.0.255", "10.0.1.2", TSpanKind::skHostBytesOnly,
         {"10.0.1.1", "10.0.1.2"}},
        {"ending on a .0", "10.0.1.253", "10.0.2.0", TSpanKind::skHostBytesOnly, {"10.0.1.253", "10.0.1.254"}},
        {"up to the last address", "255.255.255.253", "255.255.255.255", TSpanKind::skEvery,
         {"255.255.255.253", "255.255.255.254", "255.255.255.255"}},
        {"up to the last address, hosts", "255.255.255.253", "255.255.255.255", TSpanKind::skHostBytesOnly,
         {"255.255.255.253", "255.255.255.254"}},
        {"from the first address", "0.0.0.0", "0.0.0.2", TSpanKind::skHostBytesOnly, {"0.0.0.1", "0.0.0.2"}},
        {"only a .255 and a .0", "10.0.0.255", "10.0.1.0", TSpanKind::skHostBytesOnly, {}},
        {"one .0 alone", "10.0.1.0", "10.0.1.0", TSpanKind::skHostBytesOnly, {}},
        {"upside down", "10.0.0.9", "10.0.0.2", TSpanKind::skEvery, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScanTargets targets;
        targets.AddSpan(Host(c.first), Host(c.last), c.kind);
        EXPECT_EQ(targets.Count(), c.expected.size());
        EXPECT_EQ(targets.Empty(), c.expected.empty());
        EXPECT_EQ(targets.ToVector(), Ips(c.expected));
        // Handing out one at a time gives the same, the count going down with each.
        for (const net::TIPAddr& address : Ips(c.expected)) {
            ASSERT_FALSE(targets.Empty());
            EXPECT_EQ(targets.Front(), address);
            const size_t before = targets.Count();
            targets.PopFront();
            EXPECT_EQ(targets.Count(), before - 1);
        }
        EXPECT_TRUE(targets.Empty());
        EXPECT_THROW(static_cast<void>(targets.Front()), std::logic_error);
    }
}

TEST(ScanTargets, SinglesAndSpansKeepTheirOrderAndOnlyWhatIsLeftIsHeld) {
    TScanTargets targets{Ip("192.168.1.9")};
    targets.AddSpan(Host("10.0.0.253"), Host("10.0.1.1"), TSpanKind::skHostBytesOnly);
    TScanTargets more{Ip("fd00::7"), Ip("10.0.0.254")};  // an address may come twice
    targets.Append(more);
    EXPECT_EQ(targets.ToVector(), Ips({"192.168.1.9", "10.0.0.253", "10.0.0.254", "10.0.1.1", "fd00::7", "10.0.0.254"}));
    EXPECT_EQ(targets.Count(), 6u);

    EXPECT_TRUE(targets.Contains(Ip("192.168.1.9")));
    EXPECT_TRUE(targets.Contains(Ip("10.0.1.1")));
    EXPECT_TRUE(targets.Contains(Ip("fd00::7")));
    EXPECT_FALSE(targets.Contains(Ip("10.0.0.255"))) << "inside the span, but no host";
    EXPECT_FALSE(targets.Contains(Ip("10.0.1.0")));
    EXPECT_FALSE(targets.Contains(Ip("10.0.1.2")));
    // Its first four bytes are those of 10.0.0.253.
    EXPECT_FALSE(targets.Contains(Ip("a00:fd::"))) << "IPv6 is never in an IPv4 span";

    targets.PopFront();
    targets.PopFront();
    EXPECT_FALSE(targets.Contains(Ip("192.168.1.9"))) << "handed out";
    EXPECT_FALSE(targets.Contains(Ip("10.0.0.253"))) << "handed out from the span";
    EXPECT_TRUE(targets.Contains(Ip("10.0.0.254")));
    EXPECT_EQ(targets.Count(), 4u);
    EXPECT_EQ(targets.Front(), Ip("10.0.0.254"));

    targets.Clear();
    EXPECT_TRUE(targets.Empty());
    EXPECT_FALSE(targets.Contains(Ip("10.0.1.1")));
    targets.PopFront();  // nothing to hand out: no change
    EXPECT_EQ(targets.Count(), 0u);
}

TEST(ScanTargets, ASlashEightIsOneRunHandedOutInOrder) {
    TScanTargets targets;
    targets.AddSpan(Host("10.0.0.1"), Host("10.255.255.254"), TSpanKind::skEvery);
    TScanTargets hosts;
    hosts.AddSpan(Host("10.0.0.0"), Host("10.255.255.255"), TSpanKind::skHostBytesOnly);
    EXPECT_EQ(targets.Count(), 16777214u);
    EXPECT_EQ(hosts.Count(), 65536u * 254u);
    EXPECT_TRUE(hosts.Contains(Ip("10.128.64.200")));

    // All of them, one at a time: the first two, the last two and how many.
    std::vector<net::TIPAddr> firstTwo, lastTwo;
    size_t handedOut = 0;
    const size_t count = hosts.Count();
    for (; !hosts.Empty(); hosts.PopFront(), ++handedOut) {
        const net::TIPAddr next = hosts.Front();
        if (firstTwo.size() < 2) firstTwo.push_back(next);
        if (handedOut + 2 >= count) lastTwo.push_back(next);
    }
    EXPECT_EQ(handedOut, count);
    EXPECT_EQ(firstTwo, Ips({"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(lastTwo, Ips({"10.255.255.253", "10.255.255.254"}));
}

}  // namespace
}  // namespace quenvail::core
