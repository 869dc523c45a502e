// Full TLS handshakes of the TLS transport against openssl s_server on loopback, beside
// `openssl s_time -new` against the same server in the same run (its figure is taken once,
// before the first timing): TLS 1.3 with an RSA-2048 certificate (x25519 on both sides; both
// clients check the certificate against the same test root, of the certificate's key type),
// TLS 1.3 with a P-256 certificate and TLS 1.2 ECDHE-RSA;
// and 16 KiB lines sent and echoed back over one TLS 1.3 connection. Counters: our
// handshakes/s, s_time's, the ratio and its goal; MB/s for the transfer.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "net/sockets/Wirelo.Transport.Sync.h"
#include "net/sockets/tests/LabPki.h"
#include "net/sockets/tests/LoopbackPeer.h"
#include "net/sockets/tests/LoopbackServerProcess.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

using namespace quenvail::net;
using namespace quenvail::testsupport;

namespace {

// Ours may take at most 1.5 times s_time's time per handshake.
constexpr double kHandshakeRateGoal = 1 / 1.5;
constexpr int kPeerSeconds = 3;

// ---- certificates and servers -----------------------------------------------------------

// One s_server on a loopback port with the certificate and key given, stopped with its
// process group.
class Server {
public:
    // A server that could not be made.
    explicit Server(std::string problem) : problem_(std::move(problem)) {}
    Server(const std::string& certificate, const std::string& key, const std::string& log,
           const std::vector<std::string>& options)
        : process_(std::make_unique<quenvail::net::testing::LoopbackServerProcess>(
              [&](uint16_t port) {
                  std::vector<std::string> argv = {"openssl", "s_server", "-accept",
                                                   "127.0.0.1:" + std::to_string(port), "-cert", certificate,
                                                   "-key", key, "-rev", "-quiet"};
                  argv.insert(argv.end(), options.begin(), options.end());
                  return argv;
              },
              log, "s_server")),
          problem_(process_->Problem()) {}

    uint16_t Port() const { return process_ ? process_->Port() : 0; }
    const std::string& Problem() const { return problem_; }

private:
    std::unique_ptr<quenvail::net::testing::LoopbackServerProcess> process_;
    std::string problem_;
};

enum class Setup { Tls13Rsa, Tls13P256, Tls12EcdheRsa };

// The servers' certificates are issued for bench.test by a root of their own key type (an RSA
// chain for the RSA servers, a P-256 chain for the P-256 one), which both clients trust.
struct TlsLab {
    TempFolder folder{"qv-tlsbench"};
    quenvail::net::testing::LabPki pki{folder.Path()};
    std::map<std::string, bool> rootsMade;
    std::map<Setup, std::unique_ptr<Server>> servers;
};

std::string RootOf(const std::string& keyType) { return "root-" + keyType; }
std::string RootOf(Setup setup) { return RootOf(setup == Setup::Tls13P256 ? "P-256" : "rsa"); }

TlsLab& TheTlsLab() {
    static TlsLab lab;
    return lab;
}

std::unique_ptr<Server> MakeServer(const std::string& name, const std::string& keyType,
                                   const std::vector<std::string>& options) {
    TlsLab& lab = TheTlsLab();
    try {
        const std::string root = RootOf(keyType);
        if (!lab.rootsMade[root]) {
            lab.pki.Root(root, "Bench Root " + keyType, keyType);
            lab.rootsMade[root] = true;
        }
        lab.pki.Key(name, keyType);
        lab.pki.Issue(name, name, root, "bench.test", keyType == "rsa" ? "rsa_leaf" : "ec_leaf", "DNS:bench.test");
    } catch (const std::exception& e) {
        return std::make_unique<Server>(e.what());
    }
    return std::make_unique<Server>(lab.pki.Crt(name), lab.pki.KeyPath(name), lab.folder.Path() + "/" + name + ".log",
                                    options);
}

Server& TheServer(Setup setup) {
    auto& slot = TheTlsLab().servers[setup];
    if (!slot) {
        switch (setup) {
            case Setup::Tls13Rsa: slot = MakeServer("rsa13", "rsa", {"-tls1_3"}); break;
            case Setup::Tls13P256: slot = MakeServer("p256", "P-256", {"-tls1_3"}); break;
            case Setup::Tls12EcdheRsa:
                slot = MakeServer("rsa12", "rsa", {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"});
                break;
        }
    }
    return *slot;
}

// ---- s_time's figure ---------------------------------------------------------------------

struct PeerFigure {
    double handshakesPerSecond = 0;
    std::string problem;
};

// s_time prints "<n> connections in <t>s; ..." first; the rate is taken over the wall time of
// the whole run, as ours is.
PeerFigure RunSTime(Setup setup, const char* version) {
    PeerFigure figure;
    Server& server = TheServer(setup);
    if (!server.Problem().empty()) {
        figure.problem = server.Problem();
        return figure;
    }
    const std::vector<std::string> argv = {"openssl", "s_time", "-connect", "127.0.0.1:" + std::to_string(server.Port()),
                                           "-new", version, "-time", std::to_string(kPeerSeconds),
                                           "-CAfile", TheTlsLab().pki.Crt(RootOf(setup)), "-verify", "2"};
    const auto start = std::chrono::steady_clock::now();
    const ExecResult result = RunProcess(argv, std::chrono::seconds(kPeerSeconds + 30));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long connections = 0;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(" connections in ");
        if (at != std::string::npos) {
            connections = std::strtol(line.c_str(), nullptr, 10);
            break;
        }
    }
    if (!result.Ok() || connections <= 0)
        figure.problem = "s_time gave no figure: " + result.Describe();
    else
        figure.handshakesPerSecond = double(connections) / seconds;
    std::fprintf(stderr, "openssl s_time -new %s: %ld handshakes in %.2f s: %.1f/s%s%s\n", version, connections, seconds,
                 figure.handshakesPerSecond, figure.problem.empty() ? "" : " ", figure.problem.c_str());
    return figure;
}

const PeerFigure& STime(Setup setup) {
    static std::map<Setup, PeerFigure> figures;
    auto found = figures.find(setup);
    if (found == figures.end())
        found = figures.emplace(setup, RunSTime(setup, setup == Setup::Tls12EcdheRsa ? "-tls1_2" : "-tls1_3")).first;
    return found->second;
}

// ---- ours ----------------------------------------------------------------------------------

// Our client trusts the server's bench root alone.
const quenvail::crypto::tls::TWireloTlsServerTrust& Trust(Setup setup) {
    static std::map<Setup, quenvail::crypto::tls::TWireloTlsServerTrust> trusts;
    auto found = trusts.find(setup);
    if (found == trusts.end()) found = trusts.emplace(setup, TheTlsLab().pki.TrustOnly(RootOf(setup))).first;
    return found->second;
}

std::unique_ptr<TWireloTlsTransport> Connect(Setup setup) {
    auto socket = std::make_unique<TWireloTcpSocket>();
    socket->Connect("127.0.0.1", TheServer(setup).Port());
    auto tls = std::make_unique<TWireloTlsTransport>(std::move(socket), "bench.test", Trust(setup));
    tls->SetTimeout(10000);
    return tls;
}

void FullHandshakes(benchmark::State& state, Setup setup) {
    const PeerFigure& peer = STime(setup);  // before any timing
    Server& server = TheServer(setup);
    if (!server.Problem().empty()) {
        state.SkipWithError(server.Problem().c_str());
        return;
    }
    try {
        Connect(setup)->Handshake();  // a failing handshake makes the figures meaningless
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            auto tls = Connect(setup);
            tls->Handshake();
            tls->Close();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double ours = double(state.iterations()) / seconds;
        state.counters["handshakes/s"] = ours;
        if (peer.problem.empty())
            ReportBesidePeer(state, ours, peer.handshakesPerSecond, "s_time handshakes/s", "s_time", kHandshakeRateGoal);
        else
            state.SetLabel("no peer figure: " + peer.problem);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_Tls13HandshakeRsa2048(benchmark::State& state) { FullHandshakes(state, Setup::Tls13Rsa); }
void BM_Tls13HandshakeP256(benchmark::State& state) { FullHandshakes(state, Setup::Tls13P256); }
void BM_Tls12HandshakeEcdheRsa(benchmark::State& state) { FullHandshakes(state, Setup::Tls12EcdheRsa); }

// 16 KiB lines to s_server -rev and back over one connection: both directions protected and
// checked by our side.
void BM_Tls13Transfer16KiB(benchmark::State& state) {
    Server& server = TheServer(Setup::Tls13Rsa);
    if (!server.Problem().empty()) {
        state.SkipWithError(server.Problem().c_str());
        return;
    }
    try {
        auto tls = Connect(Setup::Tls13Rsa);
        std::vector<uint8_t> line(16384, 'q');
        line.back() = '\n';
        std::vector<uint8_t> answer(line.size());
        for (auto _ : state) {
            tls->Write(line.data(), line.size());
            size_t got = 0;
            while (got < answer.size()) {
                const size_t n = tls->Read(answer.data() + got, answer.size() - got);
                if (n == 0) throw std::runtime_error("the server closed");
                got += n;
            }
        }
        const double bytes = double(state.iterations()) * double(line.size() * 2);
        state.SetBytesProcessed(int64_t(bytes));
        state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
        tls->Close();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace

BENCHMARK(BM_Tls13HandshakeRsa2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tls13HandshakeP256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tls12HandshakeEcdheRsa)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tls13Transfer16KiB)->Unit(benchmark::kMicrosecond)->UseRealTime();
