// One alert e-mail through the global sender over STARTTLS (port 587 style: plain greeting,
// STARTTLS, the certificate verified against the lab CA given as the CA-file setting) to the
// lab mail server (aiosmtpd, net/smtp/tests/data/lab_smtpd.py) on loopback, beside swaks
// sending the same message (the bytes the server stored from our first send) to the same
// server with the same CA, verified, in the same run. Each side's figure is the wall time
// of a whole send as a user would start it: ours one Send call (the trust store, the
// connection, STARTTLS, the message and QUIT), swaks one run of the program. The two
// alternate, and each side's median counts.
//
// Counters: our sends/s, swaks's, the ratio and its goal (ours at least as fast); the
// medians in milliseconds are printed beside them.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/email/General.Email.h"
#include "net/sockets/tests/LabPki.h"
#include "net/sockets/tests/LoopbackServerProcess.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

using namespace quenvail;
using namespace quenvail::testsupport;

namespace {

constexpr int kRounds = 10;
constexpr double kGoalOverSwaks = 1.0;  // ours/swaks in sends per second

constexpr const char* kRecipient = "ops@bench.test";

// The lab CA, a server certificate for 127.0.0.1 and the mail server offering STARTTLS.
struct Lab {
    TempFolder folder{"qv-emailbench"};
    std::string log = folder.Path() + "/smtpd";
    net::testing::LabPki pki{folder.Path()};
    std::unique_ptr<net::testing::LoopbackServerProcess> server;
    std::string problem;

    Lab() {
        try {
            std::filesystem::create_directories(log);
            pki.Root("ca", "Bench Mail CA");
            pki.Key("server", "P-256");
            pki.Issue("server", "server", "ca", "bench mail server", "ec_leaf", "IP:127.0.0.1");
        } catch (const std::exception& e) {
            problem = e.what();
            return;
        }
        server = std::make_unique<net::testing::LoopbackServerProcess>(
            [&](uint16_t port) {
                return std::vector<std::string>{
                    kPython3, std::string(QUENVAIL_SOURCE_DIR) + "/net/smtp/tests/data/lab_smtpd.py", "--host",
                    "127.0.0.1", "--listen", std::to_string(port) + ":starttls", "--cert", pki.Crt("server"), "--key",
                    pki.KeyPath("server"), "--log", log};
            },
            folder.Path() + "/smtpd.log", "the lab mail server");
        problem = server->Problem();
    }

    std::string Stored(int n) const { return log + "/mail-" + std::to_string(n) + ".eml"; }
    int StoredCount() const {
        int n = 0;
        while (std::filesystem::exists(Stored(n + 1))) ++n;
        return n;
    }
};

app::TEmailMessage Alert() {
    app::TEmailMessage m;
    m.Subject = "Unknown device on the network: 3c:7c:3f:12:a4:e1 (Gerät im Keller)";
    m.Recipients = kRecipient;
    m.Body =
        "Quenvail found a device it does not know.\n"
        "\n"
        "IP address:  192.168.1.23\n"
        "MAC address: 3C-7C-3F-12-A4-E1\n"
        "Name:        nas-keller\n"
        "Vendor:      Example Networks Ltd.\n"
        "First seen:  2026-12-13 22:41:07\n";
    return m;
}

double OursOnce(app::TEmailSender& sender, const app::TEmailSettings& settings) {
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!sender.Send(settings, Alert(), error)) throw std::runtime_error("our send failed: " + error);
    return SecondsSince(start);
}

double SwaksOnce(const Lab& lab, uint16_t port, const std::string& data) {
    const auto start = std::chrono::steady_clock::now();
    const ExecResult r = RunProcess({"swaks", "--server", "127.0.0.1", "--port", std::to_string(port), "--tls",
                                     "--tls-verify", "--tls-ca-path", lab.pki.Crt("ca"), "--helo", "client.bench",
                                     "--from", kRecipient, "--to", kRecipient, "--data", "@" + data},
                                    std::chrono::seconds(30));
    const double seconds = SecondsSince(start);
    if (!r.Ok()) throw std::runtime_error("swaks failed: " + r.Describe() + " " + r.out);
    return seconds;
}

void BM_EmailOneAlertOverStartTls(benchmark::State& state) {
    static Lab lab;
    if (!lab.problem.empty()) {
        state.SkipWithError(lab.problem.c_str());
        return;
    }
    try {
        app::TEmailSender sender;
        sender.SenderName = "Quenvail";
        app::TEmailSettings settings;
        settings.Server = "127.0.0.1";
        settings.Port = lab.server->Port();
        settings.ConnectionType = static_cast<uint8_t>(app::TEmailConnectionType::ctStartTls);
        settings.CaFile = lab.pki.Crt("ca");

        // The first send is not timed: it gives the message swaks sends.
        const int before = lab.StoredCount();
        OursOnce(sender, settings);
        if (lab.StoredCount() != before + 1) throw std::runtime_error("the server stored no message");
        const std::string data = lab.Stored(before + 1);

        std::vector<double> ours, theirs;
        for (auto _ : state) {
            const double mine = OursOnce(sender, settings);
            state.SetIterationTime(mine);
            ours.push_back(mine);
            theirs.push_back(SwaksOnce(lab, lab.server->Port(), data));
        }
        const int delivered = lab.StoredCount() - before;
        if (delivered != 1 + 2 * static_cast<int>(ours.size()))
            throw std::runtime_error("the server stored " + std::to_string(delivered) + " messages");

        const double oursMedian = Median(ours), theirsMedian = Median(theirs);
        state.counters["sends/s"] = 1 / oursMedian;
        state.counters["ours ms"] = oursMedian * 1e3;
        state.counters["swaks ms"] = theirsMedian * 1e3;
        ReportBesidePeer(state, 1 / oursMedian, 1 / theirsMedian, "swaks sends/s", "swaks", kGoalOverSwaks);
        std::fprintf(stderr, "one alert over STARTTLS: ours %.1f ms, swaks %.1f ms (medians of %zu); ours/swaks %.2f\n",
                     oursMedian * 1e3, theirsMedian * 1e3, ours.size(), oursMedian / theirsMedian);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace

BENCHMARK(BM_EmailOneAlertOverStartTls)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
