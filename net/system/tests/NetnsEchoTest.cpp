// Echo and neighbour resolution between lab hosts: replies with the peer's TTL over
// datagram and raw ICMP sockets, time-outs, link-local targets with a zone, and a user
// without any ICMP right who is told so and still learns the peer's MAC.

#include "net/system/NetUtil.Echo.Linux.h"
#include "net/addr/tests/AddrTestHelper.h"
#include "net/system/NetUtil.Interfaces.Linux.h"

#include "tests/netns/ChildTest.h"
#include "tests/netns/NetnsLab.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace quenvail::net;
using quenvail::net::testing::Addr;
using namespace quenvail::net::testing;
using namespace quenvail::testsupport;

namespace {

constexpr uint32_t kPeerTtl = 77;
constexpr uint32_t kPeerHopLimit = 66;

void Run(NetnsLab& lab, const std::string& host, const std::vector<std::string>& argv) {
    const ExecResult r = lab.Exec(host, argv);
    ASSERT_TRUE(r.Ok()) << argv[0] << " " << argv[1] << ": " << r.Describe();
}

// A peer that answers with a TTL and hop limit of its own, so that the values reported
// are known to come from its replies.
void AddPeer(NetnsLab& lab) {
    lab.AddHost("peer");
    ASSERT_NO_FATAL_FAILURE(Run(lab, "peer", {"sysctl", "-q", "-w", "net.ipv4.ip_default_ttl=" + std::to_string(kPeerTtl)}));
    ASSERT_NO_FATAL_FAILURE(
        Run(lab, "peer", {"sysctl", "-q", "-w", "net.ipv6.conf.default.hop_limit=" + std::to_string(kPeerHopLimit)}));
    ASSERT_NO_FATAL_FAILURE(
        Run(lab, "peer", {"sysctl", "-q", "-w", "net.ipv6.conf.all.hop_limit=" + std::to_string(kPeerHopLimit)}));
}

bool CanOpen(int family, int type, int protocol) {
    const int fd = socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(NetnsEcho, AnswersFromALivePeerWithItsTtlOverDatagramAndRawSockets) {
    QV_REQUIRE_NETNS();
    if (!NetnsLab::Ipv6Available()) GTEST_SKIP() << "needs IPv6";
    NetnsLab lab;
    ASSERT_NO_FATAL_FAILURE(AddPeer(lab));
    lab.AddHost("dgram", "0 2147483647");  // ICMP datagram sockets for every group
    lab.AddHost("raw", "1 0");             // none: root falls back to a raw socket
    lab.Link({"dgram", {"10.77.1.1/24", "fd77:1::1/64"}}, {"peer", {"10.77.1.2/24", "fd77:1::2/64"}, "eth0"});
    lab.Link({"raw", {"10.77.2.1/24", "fd77:2::1/64"}}, {"peer", {"10.77.2.2/24", "fd77:2::2/64"}, "eth1"});

    const struct {
        const char* host;
        bool dgram;
        const char* v4;
        const char* v6;
    } sides[] = {{"dgram", true, "10.77.1.2", "fd77:1::2"}, {"raw", false, "10.77.2.2", "fd77:2::2"}};
    for (const auto& side : sides) {
        SCOPED_TRACE(side.host);
        lab.RunIn(side.host, [&] {
            ASSERT_EQ(CanOpen(AF_INET, SOCK_DGRAM, IPPROTO_ICMP), side.dgram) << "lab set-up";
            auto ping = NewPlatformPing();
            TEchoResult result;
            EXPECT_TRUE(ping->Echo(Addr(side.v4), 1000, result));
            EXPECT_EQ(result.Status, EchoReplied);
            EXPECT_EQ(result.TTL, kPeerTtl);
            EXPECT_GT(result.RoundTrip, 0.0);
            EXPECT_LT(result.RoundTrip, 1000.0);
            EXPECT_TRUE(ping->Echo(Addr(side.v6), 1000, result));
            EXPECT_EQ(result.TTL, kPeerHopLimit);
            uint32_t rtt = 999, ttl = 0;
            EXPECT_TRUE(PingAddr(Addr(side.v4), 1000, rtt, ttl));
            EXPECT_EQ(ttl, kPeerTtl);
            EXPECT_LT(rtt, 1000u);

            // Pingers running at once each get their own reply, although on raw sockets
            // every one of them sees all replies.
            std::atomic<int> answered{0};
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([&, i] {
                    TEchoResult r;
                    if (NewPlatformPing()->Echo(Addr(i % 2 ? side.v4 : side.v6), 2000, r) && r.TTL != 0) ++answered;
                });
            for (auto& t : threads) t.join();
            EXPECT_EQ(answered.load(), 8);
        });
    }
}

TEST(NetnsEcho, TimesOutForAnAbsentHostAndFailsFastWithoutARoute) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    ASSERT_NO_FATAL_FAILURE(AddPeer(lab));
    lab.AddHost("dgram", "0 2147483647");
    lab.AddHost("raw", "1 0");
    lab.Link({"dgram", {"10.77.1.1/24"}}, {"peer", {"10.77.1.2/24"}, "eth0"});
    lab.Link({"raw", {"10.77.2.1/24"}}, {"peer", {"10.77.2.2/24"}, "eth1"});
    constexpr uint32_t kTimeout = 50;
    for (const auto& side : {std::pair{"dgram", "10.77.1.99"}, std::pair{"raw", "10.77.2.99"}}) {
        SCOPED_TRACE(side.first);
        const std::string absent = side.second;
        lab.RunIn(side.first, [&] {
            auto ping = NewPlatformPing();
            TEchoResult result;
            auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(ping->Echo(Addr(absent), kTimeout, result));
            const double waited = MsSince(start);
            EXPECT_EQ(result.Status, EchoNoReply);
            EXPECT_EQ(result.TTL, 0u);
            EXPECT_GE(waited, kTimeout);
            EXPECT_LT(waited, kTimeout + 500.0);

            start = std::chrono::steady_clock::now();
            EXPECT_FALSE(ping->Echo(Addr("10.99.0.1"), 2000, result)) << "no route in the lab host";
            EXPECT_EQ(result.Status, EchoNoReply);
            EXPECT_LT(MsSince(start), 1000.0);
        });
    }
}

TEST(NetnsEcho, PingsALinkLocalPeerThroughItsZone) {
    QV_REQUIRE_NETNS();
    if (!NetnsLab::Ipv6Available()) GTEST_SKIP() << "needs IPv6";
    NetnsLab lab;
    ASSERT_NO_FATAL_FAILURE(AddPeer(lab));
    lab.AddHost("a", "0 2147483647");
    lab.Link({"a", {"10.77.1.1/24"}}, {"peer", {"10.77.1.2/24"}, "eth0"});
    const std::string peerLinkLocal = lab.LinkLocal("peer", "eth0");
    ASSERT_FALSE(peerLinkLocal.empty());
    lab.RunIn("a", [&] {
        auto ping = NewPlatformPing();
        TEchoResult result;
        EXPECT_TRUE(ping->Echo(Addr(peerLinkLocal + "%eth0"), 1000, result));
        EXPECT_EQ(result.TTL, kPeerHopLimit);
        // The loopback is no adapter with a link-local address: nothing is sent.
        result.Status = EchoReplied;
        EXPECT_FALSE(ping->Echo(Addr(peerLinkLocal + "%1"), 1000, result));
        EXPECT_EQ(result.Status, EchoNotSent);
        EXPECT_FALSE(ping->Echo(Addr(peerLinkLocal + "%999"), 1000, result));
        EXPECT_EQ(result.Status, EchoNotSent);
    });
}

TEST(NetnsEcho, ReportsAccessDeniedToAnUnprivilegedUserWhoStillLearnsTheMac) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    lab.AddHost("locked", "1 0");
    lab.AddHost("peer");
    lab.Link({"locked", {"10.77.1.1/24"}}, {"peer", {"10.77.1.2/24"}, "eth0", "02:77:00:00:aa:02"});
    const ExecResult child =
        RunChildTest(lab, "locked", "NetnsEcho.DISABLED_ChildWithoutPrivileges",
                     {{"QV_TARGET", "10.77.1.2"}, {"QV_ABSENT", "10.77.1.99"}}, ChildUser::Nobody);
    ASSERT_TRUE(child.Ok()) << child.Describe() << child.out;
    const auto results = ChildResults(child);
    EXPECT_EQ(results, (std::vector<std::string>{"uid 65534", "icmp sockets refused", "echo 3", "probe 1 02:77:00:00:AA:02",
                                                 "lookup 1 02:77:00:00:AA:02", "resolve-absent 1"}))
        << child.out;
    // The kernel's own table holds the entry the probe made.
    const ExecResult neigh = lab.Exec("locked", {"ip", "neigh", "show", "10.77.1.2"});
    ASSERT_TRUE(neigh.Ok()) << neigh.Describe();
    EXPECT_NE(neigh.out.find("lladdr 02:77:00:00:aa:02"), std::string::npos) << neigh.out;
}

// The child of ReportsAccessDeniedToAnUnprivilegedUserWhoStillLearnsTheMac.
TEST(NetnsEcho, DISABLED_ChildWithoutPrivileges) {
    if (!IsChildFor("NetnsEcho.DISABLED_ChildWithoutPrivileges")) GTEST_SKIP() << "runs only as a child";
    ChildReport("uid " + std::to_string(geteuid()));
    if (!CanOpen(AF_INET, SOCK_DGRAM, IPPROTO_ICMP) && !CanOpen(AF_INET, SOCK_RAW, IPPROTO_ICMP))
        ChildReport("icmp sockets refused");
    const TIPAddr target = Addr(ChildParam("QV_TARGET"));
    auto ping = NewPlatformPing();
    TEchoResult result;
    ping->Echo(target, 1000, result);
    ChildReport("echo " + std::to_string(result.Status));
    THWAddr mac{};
    const bool probed = ping->ProbeHWAddr(target, 0, mac);
    ChildReport("probe " + std::to_string(probed) + " " + HWAddrToStr(mac, ':'));
    const bool found = ResolveHWAddr(target, mac);
    ChildReport("lookup " + std::to_string(found) + " " + HWAddrToStr(mac, ':'));
    ChildReport("resolve-absent " + std::to_string(ping->ResolveNeighbour(Addr(ChildParam("QV_ABSENT")), 100, mac)));
}
