// The probe worker's attempts, window and stop in a small lab: the scanner and one more
// host on one link. Workers are created on a lab thread so that their threads live in the
// scanner's namespace; the test's main thread only watches them. A peer that takes the
// probes and never answers keeps the window open, and what it logs tells that the window
// has started.

#include <gtest/gtest.h>
#include <net/if.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/probe/Core.ThreadPool.h"
#include "core/probe/tests/ProbeAddress.h"
#include "net/system/NetUtil.Interfaces.h"
#include "tests/netns/ChildTest.h"
#include "tests/netns/NetnsLab.h"

using namespace quenvail::core;
using namespace quenvail::net;
using namespace quenvail::testsupport;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

namespace {

constexpr const char* kWorkerScanner = "10.77.61.1";
constexpr const char* kPeer = "10.77.61.2";
constexpr const char* kNobody = "10.77.61.50";  // on the link, no host has it

// Takes the SNMP datagram and the web connection on the loopback address and never
// answers: the probe window stays open for the 2 s those requests wait.
const char* const kSilentPeer = R"PY(
import select, socket
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind(('127.0.0.1', 161))
tcp = socket.socket()
tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
tcp.bind(('127.0.0.1', 80))
tcp.listen(8)
held = []
print('ready', flush=True)
while True:
    ready, _, _ = select.select([udp, tcp], [], [])
    for s in ready:
        if s is udp:
            udp.recvfrom(2048)
            print('udp', flush=True)
        else:
            held.append(tcp.accept()[0])
            print('tcp', flush=True)
)PY";

using quenvail::core::testing::Addr;

// CPU time of the whole process: the workers' threads and the test's.
double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

milliseconds Since(steady_clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
}

// What an identification service saw; written on the worker's thread, read after it ended.
struct IdentifyProbe {
    std::atomic<int> calls{0};
    bool idWasEmpty = false;
    std::string hostName;

    TIdentifyFunction Function() {
        return [this](const THWAddr&, const TIPAddr&, const std::string& name, TDeviceId& id) {
            idWasEmpty = id.IsEmpty();
            hostName = name;
            id.Brand = "Lab brand";
            ++calls;
            return true;
        };
    }
};

class NetnsProbeWorker : public ::testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_NETNS();
        lab_ = std::make_unique<NetnsLab>();
        lab_->AddHost("scanner");
        lab_->AddHost("peer");
        lab_->Link({"scanner", {std::string(kWorkerScanner) + "/24"}}, {"peer", {std::string(kPeer) + "/24"}});
    }

    // A worker made and started on a thread of the scanner's namespace.
    std::unique_ptr<TWorkerThread> StartWorker(const char* target, int32_t attempts, IdentifyProbe* identify) {
        return lab_->RunIn("scanner", [&] {
            auto worker = std::make_unique<TWorkerThread>(Addr(target), identify != nullptr, attempts,
                                                          std::make_shared<const TDnsTable>());
            if (identify != nullptr) worker->Identifier = identify->Function();
            worker->DeviceId.Brand = "stale";
            worker->Start();
            return worker;
        });
    }

    // The silent peer, once it is listening.
    Peer& StartSilentPeer() {
        const std::string script = lab_->TempDir() + "/silent.py";
        std::ofstream(script) << kSilentPeer;
        Peer& peer = lab_->Spawn("scanner", {kPython3, script});
        EXPECT_TRUE(lab_->WaitForTcpPort(peer, 80)) << peer.Output();
        return peer;
    }

    static bool WindowOpen(Peer& peer) {
        return NetnsLab::WaitUntil([&] { return peer.Output().find("tcp") != std::string::npos; }, seconds(10));
    }

    std::unique_ptr<NetnsLab> lab_;
};

TEST_F(NetnsProbeWorker, AStopInTheWindowEndsTheWorkerWithinASliceAndIdentificationStillRuns) {
    Peer& peer = StartSilentPeer();
    IdentifyProbe identify;
    auto worker = StartWorker("127.0.0.1", 2, &identify);
    ASSERT_TRUE(WindowOpen(peer)) << peer.Output();

    const auto stop = steady_clock::now();
    worker->Terminate();
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return worker->Finished(); }, seconds(10)));
    // Left alone the window would wait about 2 s more for the web reply.
    EXPECT_LT(Since(stop).count(), 1000);

    EXPECT_EQ(worker->Flags, kFlagEchoAnswered);  // loopback has no neighbour entry
    EXPECT_GE(worker->PingTime, 0);
    EXPECT_EQ(worker->HostName, "");
    EXPECT_EQ(worker->WebPort, 0);
    EXPECT_EQ(identify.calls.load(), 1);
    EXPECT_TRUE(identify.idWasEmpty);  // cleared before the call
    EXPECT_TRUE(worker->Identified);
    EXPECT_EQ(worker->DeviceId.Brand, "Lab brand");
}

TEST_F(NetnsProbeWorker, TheWindowWaitsForItsProbesWithoutSpinning) {
    Peer& peer = StartSilentPeer();
    auto worker = StartWorker("127.0.0.1", 1, nullptr);
    ASSERT_TRUE(WindowOpen(peer)) << peer.Output();
    const auto start = steady_clock::now();
    const double cpuStart = ProcessCpuMs();
    // The web request on port 80 waits 2 s for a reply that never comes, the SNMP get as
    // long with its retry; then the window ends by itself.
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return worker->Finished(); }, seconds(15)));
    const auto wall = Since(start).count();
    EXPECT_GT(wall, 1500);
    EXPECT_LT(wall, 8000);
    // Waiting on the engine or the wake-up event costs next to nothing; a loop that polls
    // without waiting would burn a whole core for the window.
    EXPECT_LT(ProcessCpuMs() - cpuStart, static_cast<double>(wall) / 4) << "wall " << wall << " ms";
}

TEST_F(NetnsProbeWorker, DestroyingAWorkerInItsWindowReturnsPromptly) {
    Peer& peer = StartSilentPeer();
    auto worker = StartWorker("127.0.0.1", 2, nullptr);
    ASSERT_TRUE(WindowOpen(peer)) << peer.Output();
    const auto start = steady_clock::now();
    worker.reset();
    EXPECT_LT(Since(start).count(), 1000);
}

TEST_F(NetnsProbeWorker, TheWindowEndsAsSoonAsEveryProbeIsDone) {
    // Nothing listens on loopback: every probe is refused or times out on its own.
    IdentifyProbe identify;
    const auto start = steady_clock::now();
    auto worker = lab_->RunIn("scanner", [&] {
        auto w = std::make_unique<TWorkerThread>(Addr("127.0.0.1"), false, 2, std::make_shared<const TDnsTable>());
        w->Identifier = identify.Function();  // not used: identification is not allowed
        w->Start();
        return w;
    });
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return worker->Finished(); }, seconds(40)));
    // The longest probe is the SNMP get with its retry (2 s), far from the 30 s bound.
    EXPECT_LT(Since(start).count(), 10000);
    EXPECT_EQ(worker->Flags, kFlagEchoAnswered);
    EXPECT_EQ(worker->HostName, "");
    EXPECT_EQ(worker->WebPort, 0);
    EXPECT_EQ(identify.calls.load(), 0);
    EXPECT_FALSE(worker->Identified);
    EXPECT_EQ(worker->DeviceId.Brand, "");
}

TEST_F(NetnsProbeWorker, AStopDuringTheAttemptsSkipsTheRestAndTheNameProbes) {
    // Three silent attempts would take 1 + 2 + 3 s of echo time-outs.
    IdentifyProbe identify;
    const auto start = steady_clock::now();
    auto worker = lab_->RunIn("scanner", [&] {
        auto w = std::make_unique<TWorkerThread>(Addr(kNobody), true, 3, std::make_shared<const TDnsTable>());
        w->Identifier = identify.Function();
        w->DeviceId.Brand = "stale";
        w->Start();
        w->Terminate();
        return w;
    });
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return worker->Finished(); }, seconds(10)));
    EXPECT_LT(Since(start).count(), 2500);
    EXPECT_EQ(worker->Flags, 0);
    EXPECT_EQ(worker->PingTime, -1);
    EXPECT_EQ(identify.calls.load(), 0);
    EXPECT_EQ(worker->DeviceId.Brand, "stale");  // untouched
}

TEST_F(NetnsProbeWorker, ASilentAddressGetsNothingAfterItsAttempts) {
    const auto start = steady_clock::now();
    auto worker = StartWorker(kNobody, 1, nullptr);
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return worker->Finished(); }, seconds(10)));
    EXPECT_GE(Since(start).count(), 900);  // the echo waited its 1000 ms
    EXPECT_EQ(worker->Flags, 0);
    EXPECT_EQ(worker->PingTime, -1);
    EXPECT_EQ(worker->HWAddr, ZeroHWAddr);
}

// The table of DNS servers comes from the host's resolv.conf, which only a process started
// in the host sees: the child reports the table and what a worker picks from it.
TEST_F(NetnsProbeWorker, TheDnsTableAndTheServersOfTheTargetsInterface) {
    lab_->SetResolvConf("scanner", "nameserver 10.77.61.2\nnameserver 10.77.61.3\nnameserver 10.77.61.4\n");
    const unsigned eth0 = lab_->RunIn("scanner", [] { return if_nametoindex("eth0"); });
    ASSERT_NE(eth0, 0u);
    const ExecResult child = RunChildTest(*lab_, "scanner", "NetnsProbeWorker.DISABLED_DnsTableChild");
    ASSERT_TRUE(child.Ok()) << child.Describe() << child.out;
    const std::string e = std::to_string(eth0);
    const std::vector<std::string> expected = {
        "if " + e + " 10.77.61.2 10.77.61.3 10.77.61.4",
        "route 10.77.61.2 kind 1 if " + e + " source 10.77.61.1 servers 10.77.61.2 10.77.61.3 10.77.61.4",
        "route 198.18.7.7 kind 2 if 0 source 0.0.0.0 servers",
    };
    EXPECT_EQ(ChildResults(child), expected) << child.out;
}

TEST_F(NetnsProbeWorker, DISABLED_DnsTableChild) {
    if (!IsChildFor("NetnsProbeWorker.DISABLED_DnsTableChild")) GTEST_SKIP() << "runs only as a child";
    auto ifList = NewPlatformIfList();
    auto table = std::make_shared<const TDnsTable>(GetInterfaceDnsServers(*ifList));
    for (const TIfDnsServers& entry : *table) {
        std::string line = "if " + std::to_string(entry.IfIndex);
        for (const TIPAddr& server : entry.Servers) line += " " + IPAddrToStr(server);
        ChildReport(line);
    }
    for (const char* target : {kPeer, "198.18.7.7"}) {
        const TWorkerThread worker(Addr(target), false, 1, table);
        std::vector<TIPAddr> servers;
        TRouteInfo route;
        worker.FindDnsServers(servers, route);
        std::string line = std::string("route ") + target + " kind " + std::to_string(route.Kind) + " if " +
                           std::to_string(route.IfIndex) + " source " + IPAddrToStr(route.Source) + " servers";
        for (const TIPAddr& server : servers) line += " " + IPAddrToStr(server);
        ChildReport(line);
    }
}

}  // namespace
