// The SNMP client against snmpd in a lab network namespace (needs root; nothing leaves the
// lab): sequential v2c Gets of sysName.0 per second beside snmpwalk's GETNEXT rate against
// the same agent from the client's namespace (its objects printed over its wall time, run
// once before the first timing), sequential SNMPv3 authPriv (SHA-256, AES-128) Gets per
// second, each one a discovery and a request, and the pass phrase to master key step.
// Counters: our requests/s, snmpwalk's, the ratio and its goal.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "net/snmp/Wirelo.Snmp.Async.h"
#include "platform/rtl/Rtl.Tick.h"
#include "tests/netns/NetnsLab.h"
#include "tests/support/BenchmarkPeer.h"

using namespace quenvail::net;
using namespace quenvail::testsupport;
using quenvail::rtl::GetTickCount64;

namespace {

constexpr const char* kClient = "10.77.62.1";
constexpr const char* kServer = "10.77.62.2";
constexpr const char* kCommunity = "qv-bench-ro";
constexpr const char* kSysNameOid = "1.3.6.1.2.1.1.5.0";
constexpr const char* kWalkRoot = "1.3.6.1.2.1";
constexpr const char* kUser = "qvbench256";
constexpr const char* kAuthPass = "qvbench256-auth-phrase";
constexpr const char* kPrivPass = "qvbench256-priv-phrase";
constexpr double kV2cGoal = 0.7;

// ---- the lab and snmpd ---------------------------------------------------------------

struct Agent {
    std::unique_ptr<NetnsLab> lab;
    std::string problem;  // why there is no agent, when there is none
};

Agent StartAgent() {
    Agent agent;
    std::string reason;
    if (!NetnsLab::Available(&reason)) {
        agent.problem = "needs root and network namespaces (" + reason + ")";
        return agent;
    }
    if (!std::filesystem::exists("/usr/sbin/snmpd") || !std::filesystem::exists("/usr/bin/snmpwalk")) {
        agent.problem = "snmpd or snmpwalk is not installed";
        return agent;
    }
    try {
        agent.lab = std::make_unique<NetnsLab>();
        NetnsLab& lab = *agent.lab;
        lab.AddHost("client");
        lab.AddHost("server");
        lab.Link({"client", {std::string(kClient) + "/24"}}, {"server", {std::string(kServer) + "/24"}});
        const std::string dir = lab.TempDir() + "/snmpd";
        std::filesystem::create_directories(dir + "/persist");
        std::ofstream(dir + "/snmpd.conf") << "agentAddress udp:" << kServer << ":161\n"
                                           << "rocommunity " << kCommunity << " default\n"
                                           << "sysName qv-bench.lab\n"
                                           << "createUser " << kUser << " SHA-256 \"" << kAuthPass << "\" AES \""
                                           << kPrivPass << "\"\n"
                                           << "rouser " << kUser << " priv\n";
        Peer& snmpd = lab.Spawn("server", {"/usr/bin/env", "SNMP_PERSISTENT_DIR=" + dir + "/persist",
                                           "/usr/sbin/snmpd", "-f", "-Lo", "-C", "-c", dir + "/snmpd.conf"});
        if (!lab.WaitForUdpPort(snmpd, 161)) agent.problem = "snmpd did not start: " + snmpd.Output();
    } catch (const std::exception& e) {
        agent.problem = std::string("lab: ") + e.what();
    }
    return agent;
}

Agent& TheAgent() {
    static Agent agent = StartAgent();
    return agent;
}

// ---- snmpwalk's figure ---------------------------------------------------------------

struct WalkFigure {
    double requestsPerSecond = 0;
    size_t objects = 0;
    double seconds = 0;
    std::string problem;
};

// snmpwalk sends one GETNEXT per object it prints (plus the one past the end); -Oqn prints
// one line per object.
WalkFigure RunSnmpwalk() {
    WalkFigure figure;
    Agent& agent = TheAgent();
    if (!agent.problem.empty()) {
        figure.problem = agent.problem;
        return figure;
    }
    const auto walk = [&](const char* root, double& seconds) {
        const std::vector<std::string> argv = {"/usr/bin/snmpwalk", "-v2c", "-c", kCommunity, "-Oqn",
                                               "-r", "1", "-t", "3", kServer, root};
        const auto start = std::chrono::steady_clock::now();
        ExecResult result = agent.lab->Exec("client", argv, std::chrono::seconds(60));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return result;
    };
    // A one-object walk shows the fixed cost (namespace entry, start, MIB loading) inside
    // the figure; it is printed, not subtracted.
    double oneObjectSeconds = 0;
    (void)walk(kSysNameOid, oneObjectSeconds);
    const ExecResult result = walk(kWalkRoot, figure.seconds);
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(".1.3.6.1.2.1", 0) == 0) ++figure.objects;  // continuation lines of a value do not count
    if (!result.Ok() || figure.objects == 0)
        figure.problem = "snmpwalk failed: " + result.Describe();
    else
        figure.requestsPerSecond = double(figure.objects) / figure.seconds;
    std::fprintf(stderr, "snmpwalk -v2c %s: %zu objects in %.3f s: %.0f GETNEXT/s (a one-object walk: %.3f s)%s%s\n",
                 kWalkRoot, figure.objects, figure.seconds, figure.requestsPerSecond, oneObjectSeconds,
                 figure.problem.empty() ? "" : " ", figure.problem.c_str());
    return figure;
}

const WalkFigure& Snmpwalk() {
    static const WalkFigure figure = RunSnmpwalk();
    return figure;
}

// ---- our client ----------------------------------------------------------------------

struct Security {
    TWireloSnmpVersion version;
    TWireloSnmpAuthType auth;
    TWireloSnmpPrivType priv;
    double goal;  // ratio to snmpwalk's GETNEXT rate; 0: reported without a comparison
};

// One Get at a time on one client, the next one submitted when the previous completes.
void SequentialGets(benchmark::State& state, const Security& s) {
    if (s.goal > 0) (void)Snmpwalk();  // snmpwalk runs before any timing starts
    Agent& agent = TheAgent();
    if (!agent.problem.empty()) {
        state.SkipWithError(agent.problem.c_str());
        return;
    }
    std::string failure;
    double ours = 0;
    agent.lab->RunIn("client", [&] {
        TWireloAsyncEngine engine;
        TWireloSnmpAsync client(&engine);
        client.Version = s.version;
        client.Community = kCommunity;
        if (s.version == TWireloSnmpVersion::svV3) {
            client.UserName = kUser;
            client.AuthType = s.auth;
            client.AuthPassword = kAuthPass;
            client.PrivType = s.priv;
            client.PrivPassword = kPrivPass;
        }
        client.Timeout = 2000;
        client.Attempts = 1;
        bool done = false;
        client.OnDone = client.OnError = [&](TWireloSnmpRequest* r) {
            done = true;
            if (!r->Succeeded() || r->ErrorStatus() != 0) failure = "Get failed: " + r->ErrorText;
        };
        TEndpoint target;
        target.Address = kServer;
        target.Port = 161;
        const auto oneGet = [&] {
            done = false;
            client.Get(target, kSysNameOid);
            while (!done) {
                const uint32_t wait = client.Service(GetTickCount64());
                if (done) break;
                engine.Poll(static_cast<int>(std::min<uint32_t>(wait, 100)));
            }
            client.Service(GetTickCount64());  // frees the finished request
        };
        oneGet();  // the figures mean nothing if the agent does not answer
        if (!failure.empty()) return;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            oneGet();
            if (!failure.empty()) break;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        ours = double(state.iterations()) / elapsed.count();
    });
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    state.counters["Gets/s"] = ours;
    if (s.goal <= 0) return;

    const WalkFigure& walk = Snmpwalk();
    if (walk.requestsPerSecond <= 0) {
        state.SetLabel(walk.problem);
        return;
    }
    ReportBesidePeer(state, ours, walk.requestsPerSecond, "snmpwalk GETNEXT/s", "snmpwalk", s.goal);
}

void MasterKeySha256(benchmark::State& state) {
    const std::string phrase = kAuthPass;
    for (auto _ : state) {
        TSnmpBytes key = UsmPasswordToMasterKey(TWireloSnmpAuthType::satSha256, phrase);
        benchmark::DoNotOptimize(key.data());
    }
}

}  // namespace

BENCHMARK_CAPTURE(SequentialGets, V2cSysName,
                  Security{TWireloSnmpVersion::svV2c, TWireloSnmpAuthType::satNone, TWireloSnmpPrivType::sptNone, kV2cGoal})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SequentialGets, V3Sha256Aes128AuthPriv,
                  Security{TWireloSnmpVersion::svV3, TWireloSnmpAuthType::satSha256, TWireloSnmpPrivType::sptAes128,
                           0})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(MasterKeySha256)->Unit(benchmark::kMillisecond);
