// Alert-sized mail messages sent over one connection to a local python3 mail sink (aiosmtpd,
// plain, no authentication, a handler that counts each message and drops it): ours one
// command at a time and pipelined, beside python3's smtplib sending the same message the
// same number of times to the same sink in the same run (its time is taken inside the
// script around the send loop, so the interpreter's start-up is not counted).
//
// Counters: our messages/s, smtplib's and the ratio (no goal); the client's CPU time per
// message on both sides (on loopback mostly the kernel's work for each send and receive);
// how busy the sink was during each loop (its CPU time over the loop's wall time) and the
// rate it could take if it were busy all the time. The sink is one python thread: near
// 100 % busy it is what limits the rate, the figures then say more about it than about
// the clients, and the label starts with "sink-bound".

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "net/smtp/Wirelo.Smtp.Sync.h"
#include "net/smtp/benchmarks/SmtpBenchScripts.h"
#include "net/sockets/tests/LoopbackPeer.h"
#include "net/sockets/tests/LoopbackServerProcess.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

using namespace quenvail::net;
using namespace quenvail::testsupport;
using quenvail::net::testing::Fd;

namespace {

constexpr int kMessages = 500;

// The alert both clients send: a few hundred bytes of UTF-8 text under a UTF-8 subject.
constexpr const char* kFromName = "Quenvail";
constexpr const char* kFromAddress = "alerts@bench.test";
constexpr const char* kTo = "ops@bench.test";
constexpr const char* kSubject = "\u26a0 Ger\u00e4t nicht erreichbar: nas-keller (10.0.0.23)";
constexpr const char* kBody =
    "Quenvail alert\n"
    "\n"
    "Host:        nas-keller (10.0.0.23, 3c:7c:3f:12:a4:e1)\n"
    "Event:       device went offline\n"
    "Last seen:   2026-12-13 22:41:07 UTC\n"
    "Checks:      ICMP echo, TCP 445, SNMP sysUpTime \u2014 all failed\n"
    "Note:        Ger\u00e4t im Keller antwortet seit 3 Minuten nicht mehr.\n";

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double ThreadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// ---- the sink ---------------------------------------------------------------------------

// One sink process on a loopback port, stopped with its process group.
class SinkServer {
public:
    SinkServer(const std::string& mode, const std::string& log)
        : process_(
              [&](uint16_t port) {
                  return std::vector<std::string>{kPython3, "-c", bench::kSinkServerScript, std::to_string(port), mode};
              },
              log, "the aiosmtpd sink") {}
    SinkServer(const SinkServer&) = delete;
    SinkServer& operator=(const SinkServer&) = delete;

    uint16_t Port() const { return process_.Port(); }
    const std::string& Problem() const { return process_.Problem(); }

    // User and system time of the sink so far (clock-tick resolution).
    double CpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(process_.Pid()) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The command name in parentheses may hold blanks; the fields after it are plain.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) throw std::runtime_error("cannot read the sink's CPU time");
        std::istringstream fields(stat.substr(close + 2));
        std::string skip;
        for (int field = 3; field < 14; ++field) fields >> skip;
        unsigned long long user = 0, system = 0;
        fields >> user >> system;
        return double(user + system) / double(::sysconf(_SC_CLK_TCK));
    }

    // The messages the sink's handler has counted, asked for over a connection of its own.
    long Delivered() const {
        Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in to = quenvail::net::testing::Loopback4("127.0.0.1", Port());
        if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            throw std::runtime_error("cannot reach the sink");
        ReadLine(fd);  // the greeting
        const std::string ask = "VRFY count\r\n";
        if (::write(fd.Get(), ask.data(), ask.size()) != ssize_t(ask.size()))
            throw std::runtime_error("cannot ask the sink");
        const std::string answer = ReadLine(fd);
        if (answer.rfind("252 ", 0) != 0) throw std::runtime_error("the sink answered VRFY with " + answer);
        return std::strtol(answer.c_str() + 4, nullptr, 10);
    }

private:
    static std::string ReadLine(const Fd& fd) {
        std::string line;
        for (char c = 0; c != '\n';) {
            pollfd p{fd.Get(), POLLIN, 0};
            if (::poll(&p, 1, 5000) != 1 || ::read(fd.Get(), &c, 1) != 1)
                throw std::runtime_error("the sink did not answer");
            line += c;
        }
        return line;
    }

    quenvail::net::testing::LoopbackServerProcess process_;
};

enum class Mode { Serial, Pipelining };

struct SinkLab {
    TempFolder folder{"qv-smtpbench"};
    std::map<Mode, std::unique_ptr<SinkServer>> sinks;
};

SinkServer& TheSink(Mode mode) {
    static SinkLab lab;
    auto& slot = lab.sinks[mode];
    if (!slot) {
        const std::string name = mode == Mode::Pipelining ? "pipelining" : "serial";
        slot = std::make_unique<SinkServer>(name, lab.folder.Path() + "/sink-" + name + ".log");
    }
    return *slot;
}

// Above this share of busy time the sink is taken as the limit of a loop.
constexpr double kSinkBound = 0.9;

// A loop's figures: messages/s, the client's CPU per message and the sink's share of busy
// time over the loop.
struct LoopFigure {
    double messagesPerSecond = 0;
    double clientMicrosPerMessage = 0;
    double sinkBusy = 0;
    long messageBytes = 0;

    // Messages per second of the sink's CPU time: its rate when nothing else held it up.
    double SinkCeiling() const { return sinkBusy > 0 ? messagesPerSecond / sinkBusy : 0; }
};

// Raises unless the sink counted exactly the messages sent.
void CheckDelivered(const char* who, long before, long after) {
    if (after - before != kMessages)
        throw std::runtime_error(std::string(who) + ": the sink counted " + std::to_string(after - before) + " of " +
                                 std::to_string(kMessages) + " messages");
}

// ---- smtplib's figure -------------------------------------------------------------------

LoopFigure RunSmtplib(const SinkServer& sink) {
    const std::vector<std::string> argv = {kPython3,
                                           "-c",
                                           bench::kSmtplibSenderScript,
                                           std::to_string(sink.Port()),
                                           std::to_string(kMessages),
                                           std::string(kFromName) + " <" + kFromAddress + ">",
                                           kTo,
                                           kSubject,
                                           kBody};
    const long before = sink.Delivered();
    // The sink's CPU over the whole script includes one connect, EHLO and QUIT: a few
    // milliseconds, well below the resolution of the figure.
    const double sinkCpu0 = sink.CpuSeconds();
    const ExecResult result = RunProcess(argv, std::chrono::seconds(120));
    const double sinkCpu = sink.CpuSeconds() - sinkCpu0;
    long sent = 0, bytes = 0;
    double seconds = 0, cpu = 0;
    if (!result.Ok() ||
        std::sscanf(result.out.c_str(), "sent %ld seconds %lf cpu %lf bytes %ld", &sent, &seconds, &cpu, &bytes) != 4 ||
        sent != kMessages || seconds <= 0)
        throw std::runtime_error("smtplib gave no figure: " + result.Describe() + " " + result.out);
    CheckDelivered("smtplib", before, sink.Delivered());
    return {double(sent) / seconds, cpu / double(sent) * 1e6, sinkCpu / seconds, bytes};
}

// ---- ours ---------------------------------------------------------------------------------

TWireloMailMessage AlertMessage() {
    TWireloMailMessage message;
    message.From.Address = kFromAddress;
    message.From.DisplayName = kFromName;
    message.ToList.Add().Address = kTo;
    message.Subject = kSubject;
    message.Body = kBody;
    return message;
}

void SendMessages(benchmark::State& state, Mode mode) {
    SinkServer& sink = TheSink(mode);
    if (!sink.Problem().empty()) {
        state.SkipWithError(sink.Problem().c_str());
        return;
    }
    try {
        const LoopFigure peer = RunSmtplib(sink);  // before our timing

        const TWireloMailMessage message = AlertMessage();
        TWireloSmtpClient client;
        client.Host = "127.0.0.1";
        client.Port = sink.Port();
        client.HeloName = "client.bench";
        client.AllowPipelining = mode == Mode::Pipelining;
        client.Connect();
        client.Login();
        const long before = sink.Delivered();
        const double sinkCpu0 = sink.CpuSeconds();
        const double cpu0 = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) client.Send(message);
        const double seconds = Seconds(std::chrono::steady_clock::now() - start);
        const double cpu = ThreadCpuSeconds() - cpu0;
        const double sinkCpu = sink.CpuSeconds() - sinkCpu0;
        client.Quit();
        CheckDelivered("ours", before, sink.Delivered());

        const double n = double(state.iterations());
        const LoopFigure ours{n / seconds, cpu / n * 1e6, sinkCpu / seconds, long(message.BuildMessage().size())};
        state.counters["msgs/s"] = ours.messagesPerSecond;
        state.counters["client us/msg"] = ours.clientMicrosPerMessage;
        state.counters["sink busy"] = ours.sinkBusy;
        state.counters["smtplib client us/msg"] = peer.clientMicrosPerMessage;
        state.counters["smtplib sink busy"] = peer.sinkBusy;
        state.counters["sink max msgs/s"] = ours.SinkCeiling();
        state.counters["smtplib sink max msgs/s"] = peer.SinkCeiling();
        const bool sinkBound = ours.sinkBusy > kSinkBound || peer.sinkBusy > kSinkBound;
        ReportBesidePeer(state, ours.messagesPerSecond, peer.messagesPerSecond, "smtplib msgs/s", "smtplib", 0,
                         sinkBound ? "sink-bound; " : "");
        std::fprintf(stderr,
                     "%s: ours %.0f msgs/s (%.1f us CPU/msg, sink %.0f %% busy, at most %.0f msgs/s, %ld bytes/msg); "
                     "smtplib %.0f msgs/s (%.1f us CPU/msg, sink %.0f %% busy, at most %.0f msgs/s, %ld bytes/msg); "
                     "ours/smtplib %.2f%s\n",
                     mode == Mode::Pipelining ? "pipelined" : "serial", ours.messagesPerSecond,
                     ours.clientMicrosPerMessage, ours.sinkBusy * 100, ours.SinkCeiling(), ours.messageBytes,
                     peer.messagesPerSecond, peer.clientMicrosPerMessage, peer.sinkBusy * 100, peer.SinkCeiling(),
                     peer.messageBytes, ours.messagesPerSecond / peer.messagesPerSecond,
                     sinkBound ? " (the sink is the limit)" : "");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_SmtpSendSerial(benchmark::State& state) { SendMessages(state, Mode::Serial); }
void BM_SmtpSendPipelined(benchmark::State& state) { SendMessages(state, Mode::Pipelining); }

}  // namespace

BENCHMARK(BM_SmtpSendSerial)->Iterations(kMessages)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SmtpSendPipelined)->Iterations(kMessages)->Unit(benchmark::kMicrosecond)->UseRealTime();
