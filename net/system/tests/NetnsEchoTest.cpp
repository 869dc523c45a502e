// Echo and neighbour resolution between lab hosts: replies with the peer's TTL over
// datagram and raw ICMP sockets, time-outs, link-local targets with a zone, a user without
// any ICMP right who is told so and still learns the peer's MAC, and the echo readers
// against a peer that answers with everything but the reply, with and without the filter.

#include "net/system/NetUtil.Echo.Linux.h"
#include "net/addr/tests/AddrTestHelper.h"
#include "net/system/NetUtil.EchoSocket.h"
#include "net/system/NetUtil.Icmp.h"
#include "net/system/NetUtil.Interfaces.Linux.h"
#include "net/system/tests/EchoTestHelper.h"

#include "tests/netns/ChildTest.h"
#include "tests/netns/NetnsLab.h"

#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

using namespace quenvail::net;
using quenvail::net::testing::Addr;
using quenvail::net::testing::EchoReplyOf;
using quenvail::net::testing::IcmpPart;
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

// A host that answers no echo itself, with ICMP datagram sockets closed (echo takes a raw
// socket with the filter) and a second IPv6 address on its loopback, fd77:ff::3.
void AddQuietHost(NetnsLab& lab) {
    lab.AddHost("quiet");
    ASSERT_NO_FATAL_FAILURE(Run(lab, "quiet", {"sysctl", "-q", "-w", "net.ipv4.icmp_echo_ignore_all=1"}));
    ASSERT_NO_FATAL_FAILURE(Run(lab, "quiet", {"sysctl", "-q", "-w", "net.ipv6.icmp.echo_ignore_all=1"}));
    ASSERT_NO_FATAL_FAILURE(RunIp(lab, "quiet", {"-6", "addr", "add", "fd77:ff::3/128", "dev", "lo", "nodad"}));
}

#if defined(__x86_64__)
constexpr uint32_t kThisAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kThisAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kThisAuditArch = 0;  // no way here to refuse the filter
#endif

// Makes setsockopt(SO_ATTACH_FILTER) fail with EPERM on this thread and the threads it
// starts, as a kernel that refuses the filter does. False when that cannot be arranged.
bool RefuseSocketFiltersOnThisThread() {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the arguments' low halves come first");
    constexpr uint32_t kLevel = offsetof(seccomp_data, args) + 1 * sizeof(uint64_t);
    constexpr uint32_t kName = offsetof(seccomp_data, args) + 2 * sizeof(uint64_t);
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kThisAuditArch, 0, 6),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_setsockopt, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kLevel),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SOL_SOCKET, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kName),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SO_ATTACH_FILTER, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    return kThisAuditArch != 0 && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The TTL (hop limit) of the one datagram that is the reply; every other one has its own,
// so the result tells which datagram a reader took.
constexpr int kGenuineTtl = 99;

// A datagram the responder sends for the request it saw: the request's identifier and
// sequence, changed as given, from the target or from the host's other address.
struct TEchoStray {
    const char* what;
    bool request;     // an echo request instead of a reply
    uint16_t idXor;   // bits flipped in the identifier
    uint16_t seqAdd;  // added to the sequence
    bool aside;       // from the other address
    int ttl;
};

// A raw ICMP peer on the lab host's loopback, made before the request it answers is sent:
// it waits for the first echo request and sends the datagrams back to the target, in
// order. For a host that does not answer echoes itself.
class TEchoResponder {
public:
    TEchoResponder(bool v6, const std::string& target, const std::string& aside)
        : v6_(v6), target_(Addr(target)), listen_(Raw()), fromTarget_(Raw()), fromAside_(Raw()) {
        const TSockInfo own(target_, 0), other(Addr(aside), 0);
        bound_ = bind(fromTarget_, own.Addr(), static_cast<socklen_t>(own.AddrLen())) == 0 &&
                 bind(fromAside_, other.Addr(), static_cast<socklen_t>(other.AddrLen())) == 0;
    }
    ~TEchoResponder() {
        for (const int fd : {listen_, fromTarget_, fromAside_})
            if (fd >= 0) close(fd);
    }
    TEchoResponder(const TEchoResponder&) = delete;
    TEchoResponder& operator=(const TEchoResponder&) = delete;

    // Empty when every datagram went out, else what went wrong.
    std::string Answer(const std::vector<TEchoStray>& datagrams) {
        if (listen_ < 0 || fromTarget_ < 0 || fromAside_ < 0 || !bound_) return "no raw sockets";
        uint16_t id = 0, seq = 0;
        for (;;) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 5000) != 1) return "no echo request seen";
            uint8_t buffer[512];
            const ssize_t got = recv(listen_, buffer, sizeof buffer, 0);
            if (got <= 0) return "receive failed";
            const std::span<const uint8_t> icmp = IcmpPart({buffer, static_cast<size_t>(got)}, v6_);
            if (icmp.size() < 8 || icmp[0] != (v6_ ? 128 : 8)) continue;
            id = static_cast<uint16_t>(icmp[4] << 8 | icmp[5]);
            seq = static_cast<uint16_t>(icmp[6] << 8 | icmp[7]);
            break;
        }
        const TSockInfo dest(target_, 0);
        for (const TEchoStray& d : datagrams) {
            std::vector<uint8_t> message =
                BuildEchoRequest(v6_, static_cast<uint16_t>(id ^ d.idXor), static_cast<uint16_t>(seq + d.seqAdd));
            if (!d.request) message = EchoReplyOf(message, v6_);
            const int fd = d.aside ? fromAside_ : fromTarget_;
            const bool ttlSet = v6_ ? setsockopt(fd, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &d.ttl, sizeof d.ttl) == 0
                                    : setsockopt(fd, IPPROTO_IP, IP_TTL, &d.ttl, sizeof d.ttl) == 0;
            if (!ttlSet || sendto(fd, message.data(), message.size(), 0, dest.Addr(),
                                  static_cast<socklen_t>(dest.AddrLen())) != static_cast<ssize_t>(message.size()))
                return std::string("cannot send ") + d.what;
        }
        return "";
    }

private:
    int Raw() const {
        return v6_ ? socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6)
                   : socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    }

    bool v6_;
    TIPAddr target_;
    int listen_, fromTarget_, fromAside_;
    bool bound_ = false;
};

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
            threads.reserve(8);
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

// Both readers of echo replies, a single echo and the socket with many in flight, on a
// raw socket of a host that answers no echo itself, while a peer sends a copy of the
// request, replies with another identifier, another sequence and from another address, and
// only then the reply. The filter keeps some of these out; the rest, and all of them where
// the kernel refuses the filter (or before it takes effect), the readers must pass over.
TEST(NetnsEcho, EchoReadersTakeOnlyTheirOwnReplyWithOrWithoutTheFilter) {
    QV_REQUIRE_NETNS();
    if (!NetnsLab::Ipv6Available()) GTEST_SKIP() << "needs IPv6";
    if (kThisAuditArch == 0) GTEST_SKIP() << "no way on this processor to refuse the filter";
    NetnsLab lab;
    ASSERT_NO_FATAL_FAILURE(AddQuietHost(lab));

    const std::vector<TEchoStray> strays = {
        {"a copy of the request", true, 0, 0, false, 11},     // kept out by the filter
        {"another identifier", false, 0x8000, 0, false, 12},  // kept out by the filter
        {"another sequence", false, 0, 1, false, 13},         // let through
        {"another source", false, 0, 0, true, 14},            // let through
        {"the reply", false, 0, 0, false, kGenuineTtl},
    };
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the kernel refuses the filter" : "with the filter");
        lab.RunIn("quiet", [&] {
            if (refused) {
                ASSERT_TRUE(RefuseSocketFiltersOnThisThread());
                const int probe = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
                EXPECT_FALSE(AttachEchoReplyFilter(probe, false, 1)) << "the filter still taken";
                close(probe);
            }
            for (const bool v6 : {false, true}) {
                SCOPED_TRACE(v6 ? "IPv6 echo" : "IPv4 echo");
                TEchoResponder responder(v6, v6 ? "::1" : "127.0.0.1", v6 ? "fd77:ff::3" : "127.0.0.3");
                std::string sent;
                std::jthread peer([&] { sent = responder.Answer(strays); });
                TEchoResult result;
                NewPlatformPing()->Echo(Addr(v6 ? "::1" : "127.0.0.1"), 2000, result);
                peer.join();
                EXPECT_EQ(sent, "");
                EXPECT_EQ(result.Status, EchoReplied);
                EXPECT_EQ(result.TTL, static_cast<uint32_t>(kGenuineTtl)) << "took the datagram with this TTL";
            }

            // The socket with many echoes in flight reports the source of each reply to its
            // identifier; the caller matches the sources it asked. Its own request reaches
            // it too where nothing filters.
            SCOPED_TRACE("echo socket");
            auto echo = NewPlatformEchoSocket();
            ASSERT_TRUE(echo->Open()) << echo->Error();
            TEchoResponder responder(false, "127.0.0.1", "127.0.0.3");
            std::string sent;
            std::jthread peer([&] {
                sent = responder.Answer({{"a copy of the request", true, 0, 0, true, 11},
                                         {"another identifier", false, 0x8000, 0, true, 12},
                                         {"the reply", false, 0, 0, false, kGenuineTtl}});
            });
            ASSERT_TRUE(echo->Send(Addr("127.0.0.1").V4));
            peer.join();
            ASSERT_EQ(sent, "");
            std::vector<std::string> reported;
            while (std::find(reported.begin(), reported.end(), "127.0.0.1") == reported.end()) {
                pollfd p{echo->Fd(), POLLIN, 0};
                ASSERT_EQ(poll(&p, 1, 5000), 1) << "no reply reported";
                echo->ReadReplies([&](uint32_t from) { reported.push_back(IPAddrToStr(IPv4Addr(from))); });
            }
            EXPECT_EQ(reported, std::vector<std::string>{"127.0.0.1"});
        });
    }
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
