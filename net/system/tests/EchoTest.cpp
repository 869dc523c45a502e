// Echo: the ICMP messages themselves, the shared TPing steps, echo over loopback, and the
// answers of neighbour resolution that need no peer.

#include "net/system/NetUtil.Echo.Linux.h"
#include "net/addr/tests/AddrTestHelper.h"
#include "net/sockets/tests/LoopbackPeer.h"
#include "net/system/NetUtil.Icmp.h"
#include "net/system/tests/EchoTestHelper.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quenvail::net;
using quenvail::net::testing::Addr;
using quenvail::net::testing::EchoReplyOf;
using quenvail::net::testing::Fd;
using quenvail::net::testing::IcmpDatagramText;

namespace {

std::vector<uint8_t> Ipv4Header(uint8_t protocol, uint8_t ihl = 5) {
    std::vector<uint8_t> h(size_t{ihl} * 4, 0);
    h[0] = static_cast<uint8_t>(0x40 | ihl);
    h[8] = 64;
    h[9] = protocol;
    return h;
}

class TFixedPing : public TPing {
public:
    TEchoResult Answer;
    TIPAddr Seen{};
    int Calls = 0;
    void EchoV4(uint32_t addr, uint32_t, TEchoResult& result) override {
        ++Calls;
        Seen = IPv4Addr(addr);
        result = Answer;
    }
    void EchoV6(const TIn6_addr& addr, uint32_t scope, uint32_t, TEchoResult& result) override {
        ++Calls;
        Seen = IPv6Addr(addr);
        Seen.ScopeId = scope;
        result = Answer;
    }
    uint8_t ResolveNeighbour(const TIPAddr&, uint32_t, THWAddr&) override { return NeighbourFailed; }
};

}  // namespace

TEST(IcmpEcho, BuildsRequestsWithAValidChecksum) {
    const auto v4 = BuildEchoRequest(false, 0x1234, 0xABCD);
    ASSERT_EQ(v4.size(), 8u + 32u);
    EXPECT_EQ(v4[0], 8);
    EXPECT_EQ(v4[4], 0x12);
    EXPECT_EQ(v4[7], 0xCD);
    EXPECT_EQ(InternetChecksum(v4), 0) << "a message with its checksum sums to zero";
    EXPECT_EQ(std::string(v4.begin() + 8, v4.end()), "abcdefghijklmnopqrstuvwabcdefghi");
    const auto v6 = BuildEchoRequest(true, 1, 2);
    EXPECT_EQ(v6[0], 128);
    EXPECT_EQ(v6[2] | v6[3], 0) << "the kernel fills the ICMPv6 checksum";
    // RFC 1071's example: 0001 f203 f4f5 f6f7 sums to ddf2, checksum 220d.
    const uint8_t sample[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    EXPECT_EQ(InternetChecksum(sample), 0x220d);
    const uint8_t odd[] = {0x01};
    EXPECT_EQ(InternetChecksum(odd), 0xFEFF);
}

TEST(IcmpEcho, RecognisesOnlyEchoReplies) {
    const auto reply4 = EchoReplyOf(BuildEchoRequest(false, 7, 9), false);
    auto ids = ParseEchoReply(reply4, false, false);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->Id, 7);
    EXPECT_EQ(ids->Seq, 9);

    std::vector<uint8_t> raw = Ipv4Header(1, 6);  // with 4 bytes of options
    raw.insert(raw.end(), reply4.begin(), reply4.end());
    EXPECT_TRUE(ParseEchoReply(raw, false, true));
    EXPECT_TRUE(ParseEchoReply(EchoReplyOf(BuildEchoRequest(true, 7, 9), true), true, false));

    auto badSum = reply4;
    badSum[10] ^= 1;
    auto unreachable = reply4;
    unreachable[0] = 3;
    auto coded = EchoReplyOf(BuildEchoRequest(false, 7, 9), false);
    coded[1] = 1;
    std::vector<uint8_t> notIcmp = Ipv4Header(17);
    notIcmp.insert(notIcmp.end(), reply4.begin(), reply4.end());
    std::vector<uint8_t> shortIhl = Ipv4Header(1);
    shortIhl[0] = 0x44;
    shortIhl.insert(shortIhl.end(), reply4.begin(), reply4.end());
    std::vector<uint8_t> longIhl = Ipv4Header(1);
    longIhl[0] = 0x4F;  // 60 bytes of header in a 20-byte datagram
    std::vector<uint8_t> v6Header = Ipv4Header(1);
    v6Header[0] = 0x65;
    v6Header.insert(v6Header.end(), reply4.begin(), reply4.end());

    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        bool v6, withIp;
    } cases[] = {
        {"bad checksum", badSum, false, false},
        {"unreachable", unreachable, false, false},
        {"code not 0", coded, false, false},
        {"our own request", BuildEchoRequest(false, 7, 9), false, false},
        {"IPv6 request", BuildEchoRequest(true, 7, 9), true, false},
        {"IPv4 reply on IPv6", reply4, true, false},
        {"seven bytes", std::vector<uint8_t>(reply4.begin(), reply4.begin() + 7), false, false},
        {"UDP in the IP header", notIcmp, false, true},
        {"header length below 20", shortIhl, false, true},
        {"header length past the end", longIhl, false, true},
        {"not IPv4", v6Header, false, true},
        {"empty", {}, false, true},
    };
    for (const auto& c : cases) EXPECT_FALSE(ParseEchoReply(c.data, c.v6, c.withIp)) << c.what;
}

TEST(EchoSteps, DispatchesByFamilyAndRoundsTheRoundTrip) {
    TFixedPing ping;
    ping.Answer = {EchoReplied, 2.5, 63};
    uint32_t rtt = 99, ttl = 99;
    EXPECT_TRUE(ping.Ping(Addr("10.77.1.2"), 100, rtt, ttl));
    EXPECT_EQ(IPAddrToStr(ping.Seen), "10.77.1.2");
    EXPECT_EQ(rtt, 3u);
    EXPECT_EQ(ttl, 63u);
    ping.Answer = {EchoReplied, 0.4, 64};
    EXPECT_TRUE(ping.Ping(Addr("fe80::2%7"), 100, rtt, ttl));
    EXPECT_EQ(IPAddrToStr(ping.Seen), "fe80::2%7") << "the scope goes along";
    EXPECT_EQ(rtt, 0u);

    ping.Answer = {EchoNoReply, 0, 0};
    TEchoResult result{EchoReplied, 5, 5};
    EXPECT_FALSE(ping.Echo(Addr("10.77.1.2"), 100, result));
    EXPECT_EQ(result.Status, EchoNoReply);

    TIPAddr odd = Addr("10.77.1.2");
    odd.AddrType = static_cast<TAddrType>(7);
    result = {EchoReplied, 5, 5};
    EXPECT_FALSE(ping.Echo(odd, 100, result));
    EXPECT_EQ(result.Status, EchoNotSent);
    EXPECT_EQ(result.RoundTrip, 0);
    EXPECT_EQ(ping.Calls, 3);
}

TEST(PlatformEcho, EchoesOverLoopback) {
    for (const char* target : {"127.0.0.1", "::1"}) {
        TEchoResult result;
        NewPlatformPing()->Echo(Addr(target), 1000, result);
        if (result.Status == EchoAccessDenied && geteuid() != 0)
            GTEST_SKIP() << "this user may not send ICMP (ping_group_range closed, no CAP_NET_RAW)";
        EXPECT_EQ(result.Status, EchoReplied) << target;
        EXPECT_GT(result.TTL, 0u) << target;
        EXPECT_GE(result.RoundTrip, 0.0);
        EXPECT_LT(result.RoundTrip, 1000.0);
        uint32_t rtt = 0, ttl = 0;
        EXPECT_TRUE(PingAddr(Addr(target), 1000, rtt, ttl)) << target;
        EXPECT_EQ(ttl, result.TTL);
    }
}

// A raw socket with the reply filter queues its own echo replies and nothing else: not the
// requests that loopback also delivers to it, not another pinger's reply. The filter holds
// from its attachment on, so the test runs beside any other ICMP traffic of the machine.
TEST(PlatformEcho, ARawSocketQueuesOnlyTheRepliesToItsOwnIdentifier) {
    for (const bool v6 : {false, true}) {
        SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
        const int family = v6 ? AF_INET6 : AF_INET;
        const int protocol = v6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP};
        const Fd filtered(socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol));
        if (!filtered.Valid()) GTEST_SKIP() << "no raw ICMP sockets for this user";
        const Fd other(socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol));
        ASSERT_TRUE(other.Valid());
        // This process's own identifiers, so that runs of this test at once stay apart.
        uint16_t id = 0, seq = 0;
        NextEchoIds(id, seq);
        const auto otherId = static_cast<uint16_t>(id ^ 0x8000);
        ASSERT_TRUE(AttachEchoReplyFilter(filtered.Get(), v6, id));
        // What other pingers, port unreachables and the like put in the queue between the
        // socket's opening and the attachment came before the filter.
        uint8_t buffer[512];
        for (int i = 0; i < 4096 && recv(filtered.Get(), buffer, sizeof buffer, MSG_DONTWAIT) >= 0; ++i) continue;

        const TIPAddr loopback = Addr(v6 ? "::1" : "127.0.0.1");
        const TSockInfo dest(loopback, 0);
        auto send = [&](int fd, uint16_t from) {
            const std::vector<uint8_t> request = BuildEchoRequest(v6, from, seq);
            ASSERT_EQ(
                sendto(fd, request.data(), request.size(), 0, dest.Addr(), static_cast<socklen_t>(dest.AddrLen())),
                static_cast<ssize_t>(request.size()));
        };
        send(other.Get(), otherId);  // its request and reply pass the filtered socket by
        send(filtered.Get(), id);

        // Every datagram from here on must be a reply to id (one with another sequence would
        // be another process's with the same identifier). Loopback answers in order, so the
        // other socket's request and reply come before ours: had the filter let them in,
        // they would be read here.
        for (;;) {
            pollfd p{filtered.Get(), POLLIN, 0};
            ASSERT_EQ(poll(&p, 1, 5000), 1) << "no reply to id " << id;
            const ssize_t got = recv(filtered.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
            ASSERT_GT(got, 0);
            const std::span<const uint8_t> datagram(buffer, static_cast<size_t>(got));
            const auto reply = ParseEchoReply(datagram, v6, !v6);
            ASSERT_TRUE(reply && reply->Id == id) << IcmpDatagramText(datagram, v6) << " passed the filter";
            if (reply->Seq == seq) break;
        }
    }
}

TEST(PlatformEcho, RefusesSpecialAddressesWithoutSending) {
    auto ping = NewPlatformPing();
    for (const char* target : {"0.0.0.0", "127.0.0.1", "224.0.0.1", "192.168.1.255", "::", "::1", "ff02::1", "fe80::1"}) {
        THWAddr mac = BroadcastHWAddr;
        EXPECT_EQ(ping->ResolveNeighbour(Addr(target), 1000, mac), NeighbourSpecialAddr) << target;
        EXPECT_EQ(mac, ZeroHWAddr);
    }
    THWAddr mac = BroadcastHWAddr;
    EXPECT_EQ(ping->ResolveNeighbour(Addr("192.0.2.77"), 0, mac), NeighbourTimeout) << "a zero time-out asks nothing";
    EXPECT_EQ(ping->ResolveNeighbour(Addr("127.0.0.2"), 100, mac), NeighbourFailed) << "an address of this host";
    EXPECT_EQ(mac, ZeroHWAddr);

    for (const char* target : {"192.168.1.255", "224.0.0.1", "0.0.0.0", "::1"}) {
        int32_t age = 5;
        uint8_t kind = 5;
        EXPECT_FALSE(FindInNeighbourTable(Addr(target), 0, 1, mac, age, kind)) << target;
        EXPECT_EQ(age, -1);
        EXPECT_EQ(kind, 0);
        EXPECT_FALSE(ResolveHWAddr(Addr(target), mac)) << target;
    }
}
