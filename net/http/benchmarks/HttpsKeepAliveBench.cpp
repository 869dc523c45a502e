// 200 GETs of a 64 KiB file over one kept HTTPS connection to nginx on loopback (TLS 1.3,
// a P-256 certificate from a test root that both clients trust alone): ours, one
// TWireloHttpsClient with KeepAlive, beside curl given the same 200 URLs on one command line
// and timed as a whole process run (its figure is taken before the first timing, and curl
// must report one connection for all of them). Counters: both times for the 200 GETs, the
// ratio ours / curl and its goal, and curl's time for a run of one GET: how much of its
// figure is start-up and handshake rather than transfers.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/http/Wirelo.Http.Tls.h"
#include "net/http/tests/NginxPeer.h"
#include "net/sockets/tests/LabPki.h"
#include "net/sockets/tests/LoopbackPeer.h"
#include "net/sockets/tests/LoopbackServerProcess.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

using namespace quenvail::net;
using namespace quenvail::testsupport;

namespace {

constexpr int kRequests = 200;
constexpr size_t kFileSize = 65536;
// Ours may take at most 1.5 times curl's time for the same GETs.
constexpr double kGoalOverCurl = 1.5;
// curl's figure is the mean of this many runs, after one run that warms the server.
constexpr int kCurlRuns = 5;

// nginx on a free loopback port serving the folder's "www" over HTTPS, stopped with its
// process group.
class Nginx {
public:
    Nginx(const std::string& dir, const std::string& certificate, const std::string& key)
        : process_(
              [&](uint16_t port) {
                  const std::string server = "  server {\n    listen 127.0.0.1:" + std::to_string(port) +
                                             " ssl;\n    ssl_protocols TLSv1.3;\n    keepalive_requests 10000;\n"
                                             "    ssl_certificate " + certificate + ";\n    ssl_certificate_key " +
                                             key + ";\n    location / { root " + dir + "/www; }\n  }\n";
                  std::ofstream(dir + "/nginx.conf", std::ios::trunc) << NginxConfig(dir, server);
                  return std::vector<std::string>{"nginx", "-p", dir + "/", "-e", dir + "/error.log", "-c",
                                                  dir + "/nginx.conf"};
              },
              dir + "/nginx.out", "nginx") {}

    uint16_t Port() const { return process_.Port(); }
    const std::string& Problem() const { return process_.Problem(); }

private:
    quenvail::net::testing::LoopbackServerProcess process_;
};

struct HttpsLab {
    TempFolder folder{"qv-httpsbench"};
    quenvail::net::testing::LabPki pki{folder.Path()};
    std::unique_ptr<Nginx> nginx;
    std::string problem;

    std::string Url() const { return "https://127.0.0.1:" + std::to_string(nginx->Port()) + "/blob"; }
};

HttpsLab& TheHttpsLab() {
    static HttpsLab lab;
    static bool made = false;
    if (made) return lab;
    made = true;
    try {
        lab.pki.Root("root", "Bench Root", "P-256");
        lab.pki.Key("server", "P-256");
        lab.pki.Issue("server", "server", "root", "bench server", "ec_leaf", "IP:127.0.0.1");
        std::filesystem::create_directories(lab.folder.Path() + "/www");
        std::string blob(kFileSize, '\0');
        for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>('a' + i % 26);
        std::ofstream(lab.folder.Path() + "/www/blob", std::ios::binary | std::ios::trunc) << blob;
        lab.nginx = std::make_unique<Nginx>(lab.folder.Path(), lab.pki.Crt("server"), lab.pki.KeyPath("server"));
        lab.problem = lab.nginx->Problem();
    } catch (const std::exception& e) {
        lab.problem = e.what();
    }
    return lab;
}

// ---- curl's figure ----------------------------------------------------------------------

struct CurlFigure {
    double seconds = 0;         // mean wall time of one run of all the GETs
    double oneGetSeconds = 0;   // mean wall time of a run of a single GET
    std::string problem;
};

// One curl run of `requests` GETs: every URL with its own "-o /dev/null", one line per
// transfer from -w.
std::string RunCurlOnce(const HttpsLab& lab, int requests, double& seconds) {
    std::vector<std::string> argv = {"curl", "-s", "-S", "--fail", "--cacert", lab.pki.Crt("root"), "-w",
                                     "%{http_code} %{size_download} %{num_connects}\\n"};
    for (int i = 0; i < requests; ++i) argv.insert(argv.end(), {lab.Url(), "-o", "/dev/null"});
    const auto start = std::chrono::steady_clock::now();
    const ExecResult result = RunProcess(argv, std::chrono::seconds(60));
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.Ok()) return "curl failed: " + result.Describe();
    int lines = 0;
    long connects = 0;
    std::istringstream in(result.out);
    for (int code = 0; in >> code;) {
        long size = 0, connected = 0;
        in >> size >> connected;
        if (code != 200 || size != static_cast<long>(kFileSize)) return "curl got an unexpected answer: " + result.out;
        connects += connected;
        ++lines;
    }
    if (lines != requests) return "curl made " + std::to_string(lines) + " transfers";
    if (connects != 1) return "curl used " + std::to_string(connects) + " connections";
    return "";
}

const CurlFigure& Curl() {
    static CurlFigure figure;
    static bool taken = false;
    if (taken) return figure;
    taken = true;
    const HttpsLab& lab = TheHttpsLab();
    if (!lab.problem.empty()) {
        figure.problem = lab.problem;
        return figure;
    }
    double seconds = 0;
    figure.problem = RunCurlOnce(lab, kRequests, seconds);
    double sum = 0, oneSum = 0;
    for (int run = 0; run < kCurlRuns && figure.problem.empty(); ++run) {
        figure.problem = RunCurlOnce(lab, kRequests, seconds);
        sum += seconds;
        if (figure.problem.empty()) figure.problem = RunCurlOnce(lab, 1, seconds);
        oneSum += seconds;
    }
    if (figure.problem.empty()) {
        figure.seconds = sum / kCurlRuns;
        figure.oneGetSeconds = oneSum / kCurlRuns;
    }
    std::fprintf(stderr,
                 "curl, %d GETs of %zu bytes on one connection: %.1f ms per run, one GET: %.1f ms (means of %d)%s%s\n",
                 kRequests, kFileSize, figure.seconds * 1e3, figure.oneGetSeconds * 1e3, kCurlRuns,
                 figure.problem.empty() ? "" : ": ", figure.problem.c_str());
    return figure;
}

// ---- ours -----------------------------------------------------------------------------------

// All the GETs on one client; raises when an answer is not the file.
void RunOurs(const std::string& url, const quenvail::crypto::tls::TWireloTlsServerTrust& trust) {
    TWireloHttpsClient client(trust);
    client.KeepAlive = true;
    for (int i = 0; i < kRequests; ++i) {
        client.ResetRequest();
        if (!client.Execute("GET", url)) throw std::runtime_error("GET failed: " + client.ErrorText());
        if (client.StatusCode() != 200 || client.Body.size() != kFileSize)
            throw std::runtime_error("unexpected answer " + std::to_string(client.StatusCode()));
    }
    if (!client.HasConnection()) throw std::runtime_error("the connection was not kept");
}

void BM_HttpsKeepAlive200Gets64KiB(benchmark::State& state) {
    const CurlFigure& curl = Curl();  // before any timing
    const HttpsLab& lab = TheHttpsLab();
    if (!lab.problem.empty()) {
        state.SkipWithError(lab.problem.c_str());
        return;
    }
    try {
        const auto trust = lab.pki.TrustOnly("root");
        const std::string url = lab.Url();
        RunOurs(url, trust);  // a failing run makes the figures meaningless
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) RunOurs(url, trust);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double ours = elapsed / double(state.iterations());
        state.counters["ours ms"] = ours * 1e3;
        state.SetBytesProcessed(int64_t(state.iterations()) * kRequests * int64_t(kFileSize));
        if (!curl.problem.empty()) {
            state.SetLabel("no peer figure: " + curl.problem);
            return;
        }
        // Times, so lower is better: the goal is an upper bound of the ratio.
        const double ratio = ours / curl.seconds;
        state.counters["curl ms"] = curl.seconds * 1e3;
        state.counters["curl 1 GET ms"] = curl.oneGetSeconds * 1e3;
        state.counters["ratio"] = ratio;
        state.counters["goal"] = kGoalOverCurl;
        std::ostringstream label;
        label.precision(3);
        label << "ours/curl " << ratio << ", goal <= " << kGoalOverCurl << (ratio <= kGoalOverCurl ? ": met" : ": NOT met");
        state.SetLabel(label.str());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace

BENCHMARK(BM_HttpsKeepAlive200Gets64KiB)->Unit(benchmark::kMillisecond)->UseRealTime();
