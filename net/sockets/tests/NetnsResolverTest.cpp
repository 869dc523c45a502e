// The threaded resolver against a name server that answers slowly, inside a lab.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "net/sockets/Wirelo.Async.h"
#include "net/sockets/Wirelo.Resolver.Async.h"
#include "net/sockets/tests/LoopbackPeer.h"
#include "platform/rtl/Rtl.Tick.h"
#include "tests/netns/ChildTest.h"
#include "tests/netns/NetnsLab.h"

using namespace quenvail::net;
using namespace quenvail::net::testing;
using namespace quenvail::testsupport;
using quenvail::rtl::GetTickCount64;

namespace {

std::string DnsmasqProgram() {
    for (const char* p : {"/usr/sbin/dnsmasq", "/sbin/dnsmasq"})
        if (access(p, X_OK) == 0) return p;
    return "dnsmasq";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Pumps an engine with a datagram ping-pong on loopback; each cycle must come back quickly.
class EnginePulse {
public:
    EnginePulse() : peer_(BindUdp()) {
        handle_ = engine_.NewUdp();
        handle_->Bind(TEndpoint{false, "127.0.0.1", 0, 0});
        handle_->OnRead = [this](TWireloAsyncHandle* h) {
            char buffer[16];
            TEndpoint from;
            if (h->ReceiveFrom(from, buffer, sizeof buffer) > 0) ++received_;
        };
        target_ = Loopback4("127.0.0.1", LocalPort(handle_->Socket()));
    }
    // One cycle: a datagram out, one poll; returns how long the cycle took.
    uint64_t Beat() {
        const uint64_t start = GetTickCount64();
        ::sendto(peer_.Get(), "p", 1, 0, reinterpret_cast<sockaddr*>(&target_), sizeof target_);
        engine_.Poll(200);
        const uint64_t took = GetTickCount64() - start;
        slowest_ = std::max(slowest_, took);
        ++beats_;
        return took;
    }
    uint64_t Slowest() const { return slowest_; }
    int Beats() const { return beats_; }
    int Received() const { return received_; }

private:
    TWireloAsyncEngine engine_;
    TWireloAsyncUdp* handle_;
    Fd peer_;
    sockaddr_in target_{};
    uint64_t slowest_ = 0;
    int beats_ = 0;
    int received_ = 0;
};

// Every slow lookup takes the client's whole one-second time-out, so anything that waited on one
// takes at least that long. The bound leaves room for a machine busy with other tests, which
// can hold a thread back for half a second, and still stays well short of the time-out.
constexpr uint64_t kWellInsideATimeOut = 800;

}  // namespace

TEST(NetnsResolver, SlowNameServerLeavesTheEngineResponsiveAndLeaksNothing) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    lab.AddHost("client");
    lab.AddHost("dns");
    lab.Link({"client", {"10.77.7.1/24"}}, {"dns", {"10.77.7.2/24"}});
    const std::string log = lab.TempDir() + "/dns.log";
    // slow.test is forwarded to an address where nobody answers, so its lookups take the
    // client's whole time-out; fast.test is answered at once.
    Peer& dns = lab.Spawn("dns", {DnsmasqProgram(), "--no-daemon", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
                                  "--bind-interfaces", "-i", "eth0", "--user=root", "--pid-file=",
                                  "--address=/fast.test/10.77.0.8", "--server=/slow.test/10.77.7.99", "--log-queries",
                                  "--log-facility=" + log});
    ASSERT_TRUE(lab.WaitForUdpPort(dns, 53));
    lab.SetResolvConf("client", "nameserver 10.77.7.2\noptions timeout:1 attempts:1\n");
    ExpectChildPassed(RunChildTest(lab, "client", "NetnsResolver.DISABLED_ChildSlowLookups", {{"QV_DNS_LOG", log}}));
}

TEST(NetnsResolver, DISABLED_ChildSlowLookups) {
    if (!IsChildFor("NetnsResolver.DISABLED_ChildSlowLookups")) GTEST_SKIP() << "runs only as the child of the test above";
    const std::string log = ChildParam("QV_DNS_LOG");
    EnginePulse pulse;
    auto resolver = std::make_unique<TWireloAsyncResolver>(1);
    auto queried = [&](const std::string& name) { return ReadFile(log).find("query[A] " + name + " ") != std::string::npos; };
    auto pumpUntil = [&](const std::function<bool()>& done) {
        const uint64_t start = GetTickCount64();
        while (!done() && GetTickCount64() - start < 10000) pulse.Beat();
        return done();
    };

    // A text with a port is refused at once instead of going to the slow name server.
    uint64_t start = GetTickCount64();
    TWireloResolveHandle* withPort = resolver->Resolve("one.slow.test:80", 80, false);
    EXPECT_EQ(resolver->GetStatus(withPort), TResolveStatus::rsFailed);
    EXPECT_LT(GetTickCount64() - start, kWellInsideATimeOut);
    resolver->Release(withPort);

    TWireloResolveHandle* slow = resolver->Resolve("one.slow.test", 80, false);
    ASSERT_TRUE(pumpUntil([&] { return queried("one.slow.test"); }));
    // The single worker is inside the lookup now: the next names wait in the queue.
    TWireloResolveHandle* fast = resolver->Resolve("fast.test", 8080, false);
    TWireloResolveHandle* dropped = resolver->Resolve("two.slow.test", 80, false);
    EXPECT_EQ(resolver->HandleCount(), 3u);
    resolver->Release(dropped);  // still queued: removed at once
    EXPECT_EQ(resolver->HandleCount(), 2u);
    resolver->Release(slow);  // in progress: its worker frees it
    EXPECT_EQ(resolver->HandleCount(), 2u);

    start = GetTickCount64();
    ASSERT_TRUE(pumpUntil([&] { return resolver->GetStatus(fast) != TResolveStatus::rsPending; }));
    EXPECT_GE(GetTickCount64() - start, 300u) << "fast.test should have waited for the slow lookup";
    ASSERT_EQ(resolver->GetStatus(fast), TResolveStatus::rsResolved);
    const TEndpointArray list = resolver->GetAddresses(fast);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], (TEndpoint{false, "10.77.0.8", 8080, 0}));
    // The abandoned handle was freed by its worker; only "fast" is held.
    EXPECT_EQ(resolver->HandleCount(), 1u);
    resolver->Release(fast);
    EXPECT_EQ(resolver->HandleCount(), 0u);
    EXPECT_FALSE(queried("two.slow.test"));

    // A name nobody answers fails; destroying the resolver mid-lookup waits for the worker.
    TWireloResolveHandle* failing = resolver->Resolve("three.slow.test", 80, false);
    ASSERT_TRUE(pumpUntil([&] { return resolver->GetStatus(failing) != TResolveStatus::rsPending; }));
    EXPECT_EQ(resolver->GetStatus(failing), TResolveStatus::rsFailed);
    resolver->Resolve("four.slow.test", 80, false);  // left to the destructor
    ASSERT_TRUE(pumpUntil([&] { return queried("four.slow.test"); }));
    resolver.reset();

    // The engine thread never waited on a lookup.
    EXPECT_GT(pulse.Beats(), 10);
    EXPECT_LT(pulse.Slowest(), kWellInsideATimeOut);
    EXPECT_GE(pulse.Received(), pulse.Beats() - 1);
}

