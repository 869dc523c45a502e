// The schedule of the listener's tries, one entry per requested address, driven by a
// clock of the test's own.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/probe/Core.DHCP.Pending.h"

using namespace quenvail::core;
using namespace quenvail::net;

namespace {

using TAdmission = TDhcpPendingSet::TAdmission;

uint32_t Addr(uint8_t last) { return HostToNetLong(0x0A4D4300u | last); }  // 10.77.67.last

THWAddr Mac(uint8_t last) { return THWAddr{{0x02, 0x77, 0, 0, 0, last}}; }

TDhcpRequest Request(uint8_t addr, uint8_t mac) { return {IPv4Addr(Addr(addr)), Mac(mac)}; }

TDhcpPendingSet::TLimits Limits() {
    TDhcpPendingSet::TLimits limits;
    limits.Tries = 3;
    limits.PauseMs = 1000;
    limits.EchoWaitMs = 1000;
    limits.MaxPending = 300;
    limits.RestMs = 60000;
    return limits;
}

TEST(DhcpPendingSet, EachTryIsAPauseAnEchoAndALookupUntilTheLastGivesUp) {
    TDhcpPendingSet set(Limits());
    ASSERT_EQ(set.Add(Request(20, 1), 0), TAdmission::Queued);
    uint64_t now = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        // The pause: no echo before it ends.
        EXPECT_EQ(set.NextDue(), now + 1000);
        EXPECT_TRUE(set.StartEchoes(now + 999).empty());
        now += 1000;
        EXPECT_EQ(set.StartEchoes(now), std::vector<uint32_t>{Addr(20)});
        // The echo's wait.
        EXPECT_TRUE(set.LookupsDue(now + 999).empty());
        now += 1000;
        ASSERT_EQ(set.LookupsDue(now), std::vector<uint32_t>{Addr(20)});
        const THWAddr other = Mac(9);
        EXPECT_FALSE(set.Looked(Addr(20), attempt == 0 ? nullptr : &other, now));
    }
    EXPECT_EQ(set.Pending(), 0u);
    EXPECT_EQ(set.GivenUp(), 1u);
    EXPECT_FALSE(set.NextDue());
    // Given up, not resting: the client may take the address only now.
    EXPECT_EQ(set.Add(Request(20, 1), now), TAdmission::Queued);
}

TEST(DhcpPendingSet, AnEchoReplyOrTheTableConfirmsAndTheAddressRests) {
    TDhcpPendingSet set(Limits());
    ASSERT_EQ(set.Add(Request(20, 1), 0), TAdmission::Queued);
    ASSERT_EQ(set.Add(Request(21, 2), 0), TAdmission::Queued);
    ASSERT_EQ(set.StartEchoes(1000).size(), 2u);

    const auto answered = set.Answered(Addr(20), 1200);
    ASSERT_TRUE(answered);
    EXPECT_EQ(IPAddrToStr(answered->Addr), "10.77.67.20");
    EXPECT_EQ(answered->MAC, Mac(1));
    EXPECT_FALSE(set.Answered(Addr(20), 1300)) << "a second reply confirms nothing more";

    // The table confirms only with the request's MAC.
    const THWAddr own = Mac(2);
    const auto looked = set.Looked(Addr(21), &own, 2000);
    ASSERT_TRUE(looked);
    EXPECT_EQ(looked->MAC, Mac(2));
    EXPECT_EQ(set.Resting(), 2u);

    // A flood naming a confirmed address costs one report a rest, then tries again.
    for (uint8_t mac = 10; mac < 20; ++mac) EXPECT_EQ(set.Add(Request(20, mac), 30000), TAdmission::Resting);
    EXPECT_EQ(set.Pending(), 0u);
    EXPECT_EQ(set.Add(Request(20, 30), 61200), TAdmission::Queued);
}

TEST(DhcpPendingSet, RequestsForOneAddressShareOneEntryThatTakesTheLatestClaim) {
    TDhcpPendingSet set(Limits());
    ASSERT_EQ(set.Add(Request(20, 1), 0), TAdmission::Queued);
    EXPECT_EQ(set.Add(Request(20, 1), 10), TAdmission::Repeat);
    // Two of its three tries pass unanswered.
    uint64_t now = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        now += 1000;
        ASSERT_EQ(set.StartEchoes(now).size(), 1u);
        now += 1000;
        ASSERT_FALSE(set.Looked(Addr(20), nullptr, now));
    }
    // Another MAC claims the address: it gets three tries of its own, in the same
    // schedule (the entry's pause is not restarted).
    EXPECT_EQ(set.Add(Request(20, 2), now + 500), TAdmission::Renewed);
    EXPECT_EQ(set.NextDue(), now + 1000);
    for (int attempt = 0; attempt < 2; ++attempt) {
        now += 1000;
        ASSERT_EQ(set.StartEchoes(now).size(), 1u);
        now += 1000;
        ASSERT_FALSE(set.Looked(Addr(20), nullptr, now));
    }
    ASSERT_EQ(set.Pending(), 1u) << "the renewed entry still has a try";
    const THWAddr tableMac = Mac(2);
    now += 1000;
    ASSERT_EQ(set.StartEchoes(now).size(), 1u);
    const auto confirmed = set.Looked(Addr(20), &tableMac, now + 1000);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->MAC, Mac(2));
}

TEST(DhcpPendingSet, AFloodOverARangeHoldsOneEntryPerAddressAndEveryAddressIsTried) {
    TDhcpPendingSet set(Limits());
    // 100,000 requests with MACs of their own over 254 addresses, in 100 ms.
    size_t queued = 0;
    for (uint32_t i = 0; i < 100000; ++i) {
        const auto addr = static_cast<uint8_t>(1 + i % 254);
        const THWAddr mac{
            {0x02, 0x66, static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 1}};
        if (set.Add({IPv4Addr(Addr(addr)), mac}, i / 1000) == TAdmission::Queued) ++queued;
    }
    EXPECT_EQ(queued, 254u);
    EXPECT_EQ(set.PeakPending(), 254u);
    // One round after the pause sends every address its echo.
    EXPECT_EQ(set.StartEchoes(1100).size(), 254u);

    // Past the bound, new addresses are dropped and the entries held keep their tries.
    TDhcpPendingSet::TLimits small = Limits();
    small.MaxPending = 2;
    TDhcpPendingSet bounded(small);
    EXPECT_EQ(bounded.Add(Request(1, 1), 0), TAdmission::Queued);
    EXPECT_EQ(bounded.Add(Request(2, 1), 0), TAdmission::Queued);
    EXPECT_EQ(bounded.Add(Request(3, 1), 0), TAdmission::Full);
    EXPECT_EQ(bounded.Add(Request(1, 2), 0), TAdmission::Renewed);
    EXPECT_EQ(bounded.Pending(), 2u);
}

TEST(DhcpPendingSet, WithoutTriesNothingIsQueued) {
    TDhcpPendingSet::TLimits limits = Limits();
    limits.Tries = 0;
    TDhcpPendingSet set(limits);
    EXPECT_EQ(set.Add(Request(20, 1), 0), TAdmission::NoTries);
    EXPECT_EQ(set.Pending(), 0u);
    EXPECT_FALSE(set.Answered(Addr(20), 1000));
}

}  // namespace
