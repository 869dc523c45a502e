// A full scan of the ten-host LAN lab's /24 (tests/ProbeLab.h) beside `nmap -sn` of the same
// /24, both in the scanner's namespace, in one run. Needs root and network namespaces;
// without them the benchmark is skipped with the reason.
//
// Ours runs as a child process of this binary started with `ip netns exec` in the scanner
// host, as the program would run there: the whole process in the namespace (the driver
// creates its workers from the main thread), the host's resolv.conf for the table of DNS
// servers, and the DHCP listener running beside the scan. A process of its own also gives a
// clean peak RSS. The child scans .1 to .254 with the defaults (128 workers, 2 attempts),
// then stays idle for 10 s with the listener running, and reports its figures as RESULT
// lines. nmap runs after it, with the scanner's neighbour table flushed in between.
//
// Printed side by side: both wall times, the hosts each named, our lower bound (two rounds
// of 128 workers, each 1 s + 2 s of echo time-outs for silent addresses, plus the slowest
// live host's probe window of this run), the ratios against their goals, our peak RSS, and
// our CPU time over the idle 10 s beside what ten neighbour-table reads cost alone (read by
// a thread of the benchmark's own, once a second, in the same 10 s).
//
// A second comparison runs the same child as user nobody without capabilities, once where
// the system lets it send ICMP echo and once where it does not (BM_LanScanWithoutEcho...).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/probe/Core.DHCP.h"
#include "core/probe/Core.ScanDriver.h"
#include "core/probe/tests/ProbeLab.h"
#include "net/system/NetUtil.Interfaces.h"
#include "net/system/NetUtil.PhysMap.h"
#include "platform/rtl/Rtl.Dispatcher.h"
#include "tests/netns/ChildTest.h"

using namespace quenvail::core;
using namespace quenvail::net;
using namespace quenvail::testsupport;
using std::chrono::steady_clock;

namespace {

// Set in the child's environment; the child registers only its own part.
constexpr const char* kChildVariable = "QV_SCANBENCH_CHILD";
constexpr const char* kChildBenchmark = "LanScanInScanner";

constexpr int kMaxWorkers = 128;
constexpr int kRetryAttempts = 2;
// A silent address costs the echo time-outs of both attempts: 1 s + 2 s.
constexpr double kSilentAddressSeconds = 3.0;
constexpr double kIdleSeconds = 10.0;
constexpr int kTableReads = 10;  // the listener reads the table once a second

// Goals.
constexpr double kGoalOverLowerBound = 1.2;
constexpr double kGoalOverNmap = 5.0;
constexpr double kGoalNamesOverNmap = 3.0;
constexpr double kGoalPeakRssMb = 60.0;

double Seconds(steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A field of /proc/self/status ("VmHWM", "Threads") as a number (kB for sizes).
long StatusField(const std::string& name) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
    return -1;
}

double ThreadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU time of each thread of this process so far, in ns, by thread id (as of the thread's
// last switch: exact for a sleeping thread).
std::map<long, uint64_t> ThreadCpuNs() {
    std::map<long, uint64_t> cpu;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(entry.path() / "schedstat");
        uint64_t ns = 0;
        if (in >> ns) cpu[std::strtol(entry.path().filename().c_str(), nullptr, 10)] = ns;
    }
    return cpu;
}

// Names from the network may hold any byte: printed with everything but visible ASCII
// (and the backslash) as \xHH, so that one name stays one word on one line.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c > 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out.empty() ? "-" : out;
}

// ---- ours, in the scanner's namespace (the child) --------------------------------------

// What a result's worker cost: from its start (inferred from the queue, see below) to its
// end-of-thread handler.
struct TimedResult {
    TScanResult result;
    double seconds = 0;
};

// The part of a live host's worker time spent in the probe window: its time less the echo
// wait before the window (the reply time, or the first attempt's 1 s time-out of a host
// that only the neighbour table saw).
double ProbeWindowSeconds(const TimedResult& r) {
    const double echo = (r.result.Flags & kFlagEchoAnswered) != 0 ? r.result.PingTime / 1000.0 : 1.0;
    return std::max(0.0, r.seconds - echo);
}

// The scanner's address is one of this namespace's own: the child really runs in the lab's
// scanner host, where nothing it sends can leave the lab.
bool InScannerHost() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool found = false;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
        found = found || std::string(text) == ProbeLab::kScannerAddress;
    }
    ::freeifaddrs(list);
    return found;
}

// What the process spends while idle after a scan, the listener running.
struct IdleFigures {
    long threads = 0;     // once the workers had left
    double mainMs = 0;    // CPU of the main thread over the idle time
    double otherMs = 0;   // of the other threads of ours (the listener's)
    double readsMs = 0;   // of the reference thread's table reads
    int reports = 0;      // listener reports while idle
};

// The last workers are still leaving when their handlers have run: idle begins once only
// the main thread and the listener are left (or after 5 s). The main thread then serves the
// dispatcher as the program's loop would. Beside it, a thread of the benchmark's own reads
// the table once a second as the listener does, half a second after the listener's reads,
// to show what those reads cost when they start from a sleep; its time is not counted as
// ours. reports is the listener's count, raised on this thread.
IdleFigures MeasureIdle(const int& reports) {
    IdleFigures f;
    const auto settle = steady_clock::now() + std::chrono::seconds(5);
    while (StatusField("Threads") > 2 && steady_clock::now() < settle) quenvail::rtl::MainDispatcher().RunPending(10);
    f.threads = StatusField("Threads");

    std::atomic<long> referenceTid{0};
    const auto idleStart = steady_clock::now();
    std::thread reference([&] {
        referenceTid = static_cast<long>(::gettid());
        auto table = NewPlatformPhysMap();
        table->Family = TAddrType::atIPv4;
        for (int i = 0; i < kTableReads; ++i) {
            std::this_thread::sleep_until(idleStart + std::chrono::milliseconds(500 + 1000 * i));
            table->Refresh();
        }
        f.readsMs = ThreadCpuSeconds() * 1e3;  // the thread's whole life
    });
    const std::map<long, uint64_t> threads0 = ThreadCpuNs();
    const double main0 = ThreadCpuSeconds();
    const int reports0 = reports;
    const auto idleEnd = idleStart + std::chrono::duration<double>(kIdleSeconds);
    for (auto now = steady_clock::now(); now < idleEnd; now = steady_clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(idleEnd - now).count();
        quenvail::rtl::MainDispatcher().RunPending(static_cast<uint32_t>(std::clamp<int64_t>(left, 1, 1000)));
    }
    f.mainMs = (ThreadCpuSeconds() - main0) * 1e3;
    const std::map<long, uint64_t> threads1 = ThreadCpuNs();
    reference.join();
    f.reports = reports - reports0;
    // The listener sleeps nearly all the time, so its figure read now is up to date; the
    // main thread's comes from its own clock.
    for (const auto& [tid, ns] : threads1) {
        if (tid == referenceTid.load() || tid == static_cast<long>(::getpid())) continue;
        const auto before = threads0.find(tid);
        f.otherMs += double(ns - (before == threads0.end() ? 0 : before->second)) / 1e6;
    }
    return f;
}

void ScanInScanner(benchmark::State& state) {
    if (!InScannerHost()) {
        state.SkipWithError("runs only inside the lab's scanner host, started by BM_LanScanBesideNmap");
        return;
    }
    for (auto _ : state) {
        try {
            const std::vector<std::string> addresses = ProbeLab::ScanAddresses();
            std::vector<TIPAddr> targets;
            for (const std::string& a : addresses) targets.push_back(StrToIPAddr(a));

            TScanDriver::TSettings settings;
            settings.MaxWorkers = kMaxWorkers;
            settings.RetryAttempts = kRetryAttempts;
            TScanDriver driver(settings);

            // Start times: the first MaxWorkers addresses start with the scan; after that the
            // driver starts the next queued address right after each end-of-thread handler,
            // in queue order.
            std::map<std::string, steady_clock::time_point> started;
            std::map<std::string, TimedResult> timed;  // the /24's addresses, first result each
            size_t nextToStart = std::min<size_t>(targets.size(), kMaxWorkers);
            steady_clock::time_point allReported{};
            std::set<std::pair<std::string, THWAddr>> shown;  // what the program would show
            driver.OnResult = [&](const TScanResult& r) {
                const auto now = steady_clock::now();
                const std::string ip = IPAddrToStr(r.Target);
                if (IsListedResult(r)) shown.insert({ip, r.HWAddr});
                const auto start = started.find(ip);
                if (start != started.end() && !timed.contains(ip)) {
                    timed[ip] = {r, Seconds(now - start->second)};
                    if (timed.size() == targets.size()) allReported = now;
                }
                if (nextToStart < targets.size()) started[IPAddrToStr(targets[nextToStart++])] = now;
            };

            // The listener as the program runs it: a device seen joining is added to the
            // running scan, or scanned alone, unless it is already shown with that MAC.
            int reports = 0, added = 0;
            auto listener = std::make_unique<TDhcpThread>(
                [&](const TIPAddr& ip, const THWAddr& mac) {
                    ++reports;
                    if (!IsPrivateAddr(ip) || mac == ZeroHWAddr || mac == BroadcastHWAddr) return;
                    if (shown.contains({IPAddrToStr(ip), mac})) return;
                    ++added;
                    driver.Add(ip);
                },
                kRetryAttempts);
            listener->Start();

            const auto start = steady_clock::now();
            auto ifList = NewPlatformIfList();
            auto dnsTable = std::make_shared<const TDnsTable>(GetInterfaceDnsServers(*ifList));
            for (size_t i = 0; i < nextToStart; ++i) started[IPAddrToStr(targets[i])] = start;
            driver.Scan(TScanTargets(targets), dnsTable);
            if (!driver.WaitDone(std::chrono::seconds(120))) throw std::runtime_error("the scan did not end in 120 s");
            if (timed.size() != targets.size())
                throw std::runtime_error("only " + std::to_string(timed.size()) + " addresses reported");
            const double scanSeconds = Seconds(allReported - start);

            const IdleFigures idle = MeasureIdle(reports);
            const bool listening = listener->Listening();
            listener.reset();

            std::printf("RESULT scan_seconds %.3f\n", scanSeconds);
            std::printf("RESULT results %zu\n", driver.Results().size());
            std::printf("RESULT peak_workers %zu\n", driver.PeakWorkers());
            std::printf("RESULT peak_rss_kb %ld\n", StatusField("VmHWM"));
            std::printf("RESULT threads_after %ld\n", idle.threads);
            std::printf("RESULT idle_cpu_ms %.3f\n", idle.mainMs + idle.otherMs);
            std::printf("RESULT idle_split main %.3f, others (the listener) %.3f\n", idle.mainMs, idle.otherMs);
            std::printf("RESULT table_reads_cpu_ms %.3f\n", idle.readsMs);
            std::printf("RESULT listener %s, %d reports (%d handed to Add), %d while idle\n",
                        listening ? "on port 67" : "on the neighbour table alone", reports, added, idle.reports);
            std::string servers;
            for (const TIfDnsServers& entry : *dnsTable)
                for (const TIPAddr& server : entry.Servers) servers.append(" ").append(IPAddrToStr(server));
            std::printf("RESULT dns_servers%s\n", servers.c_str());
            for (const auto& [ip, r] : timed) {
                if (r.result.Flags == 0) continue;
                std::printf("RESULT host %s %s %d %d %d %.3f %.3f %d %s\n", ip.c_str(),
                            HWAddrToStr(r.result.HWAddr, ':').c_str(), r.result.Flags, r.result.PingTime,
                            r.result.WebPort, r.seconds, ProbeWindowSeconds(r), IsListedResult(r.result) ? 1 : 0,
                            Escaped(r.result.HostName).c_str());
            }
            std::fflush(stdout);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
}

// ---- the parent: the lab, the child's figures and nmap's -------------------------------

struct HostFigure {
    std::string mac;
    int flags = 0;
    int pingTime = -1;
    int webPort = 0;
    double seconds = 0;
    double windowSeconds = 0;
    bool listed = false;
    std::string name;  // escaped; "-" when empty
};

struct OurFigures {
    double scanSeconds = 0;
    double wallSeconds = 0;  // the whole child run, idle time included
    size_t results = 0;
    size_t peakWorkers = 0;
    long peakRssKb = 0;
    long threadsAfter = 0;
    double idleCpuMs = 0;
    double tableReadsCpuMs = 0;
    std::string listener;
    std::string idleSplit;  // ms of the main thread and of the others
    std::string dnsServers;
    std::map<std::string, HostFigure> hosts;  // every host that answered

    int Named() const {
        return static_cast<int>(std::count_if(hosts.begin(), hosts.end(),
                                              [](const auto& h) { return h.second.listed && h.second.name != "-"; }));
    }
    int Listed() const {
        return static_cast<int>(std::count_if(hosts.begin(), hosts.end(), [](const auto& h) { return h.second.listed; }));
    }
    // The slowest live host of the run, by its probe window.
    const std::pair<const std::string, HostFigure>* SlowestLive() const {
        const std::pair<const std::string, HostFigure>* slowest = nullptr;
        for (const auto& h : hosts)
            if (h.second.listed && (!slowest || h.second.windowSeconds > slowest->second.windowSeconds)) slowest = &h;
        return slowest;
    }
};

// The user of our run: root as the benchmark, or nobody without any capability, as a user
// starts the program who has not granted it the network rights.
enum class Runner { Root, Nobody };

OurFigures RunOurs(ProbeLab& lab, Runner runner = Runner::Root) {
    std::vector<std::string> argv = {"env", std::string(kChildVariable) + "=1"};
    const bool nobody = runner == Runner::Nobody;
    if (nobody) {
        const std::vector<std::string> prefix = AsNobody();
        argv.insert(argv.end(), prefix.begin(), prefix.end());
    }
    const RunnableSelf self(nobody);
    argv.insert(argv.end(), {self.Path(), std::string("--benchmark_filter=^") + kChildBenchmark + "/"});
    const auto start = steady_clock::now();
    const ExecResult child = lab.Lab().Exec(ProbeLab::kScanner, argv, std::chrono::seconds(180));
    OurFigures f;
    f.wallSeconds = Seconds(steady_clock::now() - start);
    std::istringstream out(child.out);
    bool any = false;
    for (std::string line; std::getline(out, line);) {
        if (line.rfind("RESULT ", 0) != 0) continue;
        any = true;
        std::istringstream in(line.substr(7));
        std::string key;
        in >> key;
        if (key == "scan_seconds") in >> f.scanSeconds;
        else if (key == "results") in >> f.results;
        else if (key == "peak_workers") in >> f.peakWorkers;
        else if (key == "peak_rss_kb") in >> f.peakRssKb;
        else if (key == "threads_after") in >> f.threadsAfter;
        else if (key == "idle_cpu_ms") in >> f.idleCpuMs;
        else if (key == "table_reads_cpu_ms") in >> f.tableReadsCpuMs;
        else if (key == "listener") std::getline(in, f.listener);
        else if (key == "idle_split") std::getline(in, f.idleSplit);
        else if (key == "dns_servers") std::getline(in, f.dnsServers);
        else if (key == "host") {
            std::string ip;
            HostFigure h;
            int listed = 0;
            in >> ip >> h.mac >> h.flags >> h.pingTime >> h.webPort >> h.seconds >> h.windowSeconds >> listed >> h.name;
            h.listed = listed != 0;
            f.hosts[ip] = h;
        }
    }
    if (!child.Ok() || !any || f.scanSeconds <= 0)
        throw std::runtime_error("our scan gave no figures: " + child.Describe() + "\n" + child.out);
    return f;
}

struct NmapFigures {
    double wallSeconds = 0;
    double ownSeconds = 0;  // what nmap itself reports
    int hostsUp = 0;
    std::map<std::string, std::string> hosts;  // address -> name ("" when none)

    int Named() const {
        return static_cast<int>(
            std::count_if(hosts.begin(), hosts.end(), [](const auto& h) { return !h.second.empty(); }));
    }
};

// nmap -sn of the /24; without names (-n) when asked, to show what its name look-ups cost.
NmapFigures RunNmap(ProbeLab& lab, bool names = true) {
    const std::string subnet = std::string(ProbeLab::kSubnetPrefix) + "0/24";
    std::vector<std::string> argv = {"nmap", "-sn", subnet};
    if (!names) argv.push_back("-n");
    const auto start = steady_clock::now();
    const ExecResult run = lab.Lab().Exec(ProbeLab::kScanner, argv, std::chrono::seconds(180));
    NmapFigures f;
    f.wallSeconds = Seconds(steady_clock::now() - start);
    if (!run.Ok()) throw std::runtime_error("nmap failed: " + run.Describe() + "\n" + run.out);
    std::istringstream out(run.out);
    const std::string report = "Nmap scan report for ";
    for (std::string line; std::getline(out, line);) {
        if (line.rfind(report, 0) == 0) {
            const std::string rest = line.substr(report.size());
            const size_t open = rest.rfind(" (");
            if (open != std::string::npos && rest.back() == ')')
                f.hosts[rest.substr(open + 2, rest.size() - open - 3)] = rest.substr(0, open);
            else
                f.hosts[rest] = "";
        } else if (line.rfind("Nmap done:", 0) == 0) {
            const size_t up = line.find(" (");
            const size_t in = line.find("scanned in ");
            if (up != std::string::npos) f.hostsUp = std::atoi(line.c_str() + up + 2);
            if (in != std::string::npos) f.ownSeconds = std::atof(line.c_str() + in + 11);
        }
    }
    if (f.hosts.empty()) throw std::runtime_error("nmap reported no host:\n" + run.out);
    return f;
}

const char* Verdict(bool met) { return met ? "met" : "NOT met"; }

void Print(ProbeLab& lab, const OurFigures& ours, const NmapFigures& nmap, double lowerBound, double slowestWindow,
           const std::string& slowestHost) {
    const int rounds = (254 + kMaxWorkers - 1) / kMaxWorkers;
    const double overBound = ours.scanSeconds / lowerBound;
    const double overNmap = ours.scanSeconds / nmap.wallSeconds;
    const double rssMb = double(ours.peakRssKb) / 1024.0;
    const double idleGoalMs = 2 * ours.tableReadsCpuMs + 1.0;
    std::fprintf(stderr, "\nScan of %s0/24 in the lab (10 hosts + the scanner), ours beside nmap -sn, one run\n",
                 ProbeLab::kSubnetPrefix);
    std::fprintf(stderr, "  %-34s %12s %12s\n", "", "ours", "nmap -sn");
    std::fprintf(stderr, "  %-34s %11.2fs %11.2fs   (nmap's own figure %.2fs)\n", "wall time", ours.scanSeconds,
                 nmap.wallSeconds, nmap.ownSeconds);
    std::fprintf(stderr, "  %-34s %12d %12d\n", "hosts found (ours: listed; nmap: up)", ours.Listed(), nmap.hostsUp);
    std::fprintf(stderr, "  %-34s %12d %12d\n", "hosts named", ours.Named(), nmap.Named());
    std::fprintf(stderr, "  lower bound: %d rounds x %.0f s of echo time-outs + slowest live probe window %.2f s (%s) = %.2f s\n",
                 rounds, kSilentAddressSeconds, slowestWindow, slowestHost.c_str(), lowerBound);
    std::fprintf(stderr, "  ours / lower bound   %6.2f   goal <= %.1f: %s   (ours / the echo rounds alone: %.2f)\n",
                 overBound, kGoalOverLowerBound, Verdict(overBound <= kGoalOverLowerBound),
                 ours.scanSeconds / (rounds * kSilentAddressSeconds));
    std::fprintf(stderr, "  ours / nmap          %6.2f   goal <= %.1f: %s\n", overNmap, kGoalOverNmap,
                 Verdict(overNmap <= kGoalOverNmap));
    if (nmap.Named() > 0) {
        const double names = double(ours.Named()) / nmap.Named();
        std::fprintf(stderr, "  names ours / nmap    %6.2f   goal >= %.1f: %s\n", names, kGoalNamesOverNmap,
                     Verdict(names >= kGoalNamesOverNmap));
    } else {
        std::fprintf(stderr, "  names ours / nmap    (nmap named none)   goal >= %.1f: %s\n", kGoalNamesOverNmap,
                     Verdict(ours.Named() > 0));
    }
    std::fprintf(stderr, "  peak RSS (VmHWM)     %6.1f MB  goal <= %.0f MB: %s\n", rssMb, kGoalPeakRssMb,
                 Verdict(rssMb <= kGoalPeakRssMb));
    std::fprintf(stderr,
                 "  idle CPU over %.0f s   %6.2f ms  (%d neighbour-table reads, once a second: %.2f ms); goal: the reads only "
                 "(<= 2x + 1 ms = %.2f ms): %s\n",
                 kIdleSeconds, ours.idleCpuMs, kTableReads, ours.tableReadsCpuMs, idleGoalMs,
                 Verdict(ours.idleCpuMs <= idleGoalMs));
    std::fprintf(stderr, "  idle CPU by thread (ms):%s\n", ours.idleSplit.c_str());
    std::fprintf(stderr, "  workers at most %zu at once; %zu results; %ld threads once the workers left; listener%s; DNS:%s\n",
                 ours.peakWorkers, ours.results, ours.threadsAfter, ours.listener.c_str(), ours.dnsServers.c_str());
    std::fprintf(stderr, "  %-16s %-11s %-20s %5s %5s %4s %7s %7s  %-24s %s\n", "address", "lab host", "MAC", "flags",
                 "ping", "web", "worker", "window", "our name", "nmap name");
    // In address order.
    const auto byAddress = [](const std::string& a, const std::string& b) {
        return StrToIPAddr(a) < StrToIPAddr(b);
    };
    std::set<std::string, decltype(byAddress)> addresses(byAddress);
    for (const auto& h : ours.hosts) addresses.insert(h.first);
    for (const auto& h : nmap.hosts) addresses.insert(h.first);
    std::map<std::string, std::string> labNames;
    for (const ProbeLabHost& h : lab.Hosts()) labNames[h.Address] = h.Name;
    labNames[ProbeLab::kScannerAddress] = ProbeLab::kScanner;
    for (const std::string& a : addresses) {
        const auto o = ours.hosts.find(a);
        const auto n = nmap.hosts.find(a);
        const std::string labName = labNames.contains(a) ? labNames[a] : "?";
        if (o != ours.hosts.end()) {
            const HostFigure& h = o->second;
            std::fprintf(stderr, "  %-16s %-11s %-20s %5d %5d %4d %6.2fs %6.2fs  %-24s %s\n", a.c_str(), labName.c_str(),
                         h.mac.c_str(), h.flags, h.pingTime, h.webPort, h.seconds, h.windowSeconds, h.name.c_str(),
                         n == nmap.hosts.end() ? "(not up)" : n->second.empty() ? "-" : n->second.c_str());
        } else {
            std::fprintf(stderr, "  %-16s %-11s %-20s %5s %5s %4s %7s %7s  %-24s %s\n", a.c_str(), labName.c_str(), "",
                         "", "", "", "", "", "(no answer)", n->second.empty() ? "-" : n->second.c_str());
        }
    }
}

void BM_LanScanBesideNmap(benchmark::State& state) {
    std::string reason;
    if (!NetnsLab::Available(&reason)) {
        state.SkipWithError(("needs root and network namespaces: " + reason).c_str());
        return;
    }
    try {
        ProbeLab lab;
        lab.StartPeers();
        OurFigures ours;
        NmapFigures nmap, nmapNoNames;
        for (auto _ : state) {
            ours = RunOurs(lab);
            state.SetIterationTime(ours.scanSeconds);
            // nmap finds hosts by its own ARP requests; a flushed table keeps the runs apart.
            const ExecResult flush = lab.Lab().Exec(ProbeLab::kScanner, {"ip", "neigh", "flush", "all"});
            if (!flush.Ok()) throw std::runtime_error("cannot flush the neighbour table: " + flush.Describe());
            nmap = RunNmap(lab);
            nmapNoNames = RunNmap(lab, false);
        }
        const auto* slowest = ours.SlowestLive();
        const double slowestWindow = slowest ? slowest->second.windowSeconds : 0;
        const int rounds = (254 + kMaxWorkers - 1) / kMaxWorkers;
        const double lowerBound = rounds * kSilentAddressSeconds + slowestWindow;
        Print(lab, ours, nmap, lowerBound, slowestWindow, slowest ? slowest->first : "none");
        std::fprintf(stderr, "  (for comparison, nmap -sn -n, without its name look-ups: %.2f s, %d hosts up)\n\n",
                     nmapNoNames.wallSeconds, nmapNoNames.hostsUp);

        state.counters["ours s"] = ours.scanSeconds;
        state.counters["nmap s"] = nmap.wallSeconds;
        state.counters["lower bound s"] = lowerBound;
        state.counters["ours/bound"] = ours.scanSeconds / lowerBound;
        state.counters["ours/nmap"] = ours.scanSeconds / nmap.wallSeconds;
        state.counters["named ours"] = ours.Named();
        state.counters["named nmap"] = nmap.Named();
        state.counters["peak RSS MB"] = double(ours.peakRssKb) / 1024.0;
        state.counters["idle CPU ms"] = ours.idleCpuMs;
        std::ostringstream label;
        label.precision(3);
        const bool names = ours.Named() >= kGoalNamesOverNmap * nmap.Named() && ours.Named() > 0;
        label << "bound " << Verdict(ours.scanSeconds / lowerBound <= kGoalOverLowerBound) << ", nmap time "
              << Verdict(ours.scanSeconds / nmap.wallSeconds <= kGoalOverNmap) << ", names " << Verdict(names)
              << ", RSS " << Verdict(double(ours.peakRssKb) / 1024.0 <= kGoalPeakRssMb) << ", idle "
              << Verdict(ours.idleCpuMs <= 2 * ours.tableReadsCpuMs + 1.0);
        state.SetLabel(label.str());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// A user whom the system lets send no ICMP echo finds hosts by nudging the neighbour table
// instead; beside the same user's scan with echo allowed (ping_group_range open), both as
// nobody without capabilities, in one run, the neighbour table flushed before each. Goal:
// at most 1.5 times as long, with the same hosts listed and at least as many named.
constexpr double kGoalNoEchoOverEcho = 1.5;

OurFigures RunOursAsNobody(ProbeLab& lab, const std::string& pingGroupRange) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"sysctl", "-w", "net.ipv4.ping_group_range=" + pingGroupRange},
          std::vector<std::string>{"ip", "neigh", "flush", "all"}}) {
        const ExecResult run = lab.Lab().Exec(ProbeLab::kScanner, command);
        if (!run.Ok()) throw std::runtime_error(run.Describe());
    }
    return RunOurs(lab, Runner::Nobody);
}

void BM_LanScanWithoutEchoBesideWithEcho(benchmark::State& state) {
    std::string reason;
    if (!NetnsLab::Available(&reason)) {
        state.SkipWithError(("needs root and network namespaces: " + reason).c_str());
        return;
    }
    try {
        ProbeLab lab;
        lab.StartPeers();
        OurFigures echo, noEcho;
        for (auto _ : state) {
            echo = RunOursAsNobody(lab, "0 2147483647");
            noEcho = RunOursAsNobody(lab, "1 0");
            state.SetIterationTime(noEcho.scanSeconds);
        }
        const double ratio = noEcho.scanSeconds / echo.scanSeconds;
        // Without echo every host the nudge finds counts as present, so the quiet host's page
        // is asked too: as many names at least.
        const bool sameHosts = noEcho.Listed() == echo.Listed() && noEcho.Named() >= echo.Named();
        std::fprintf(stderr, "\nScan of %s0/24 as nobody without capabilities, one run each\n",
                     ProbeLab::kSubnetPrefix);
        std::fprintf(stderr, "  %-34s %12s %12s\n", "", "echo allowed", "no echo");
        std::fprintf(stderr, "  %-34s %11.2fs %11.2fs\n", "wall time", echo.scanSeconds, noEcho.scanSeconds);
        std::fprintf(stderr, "  %-34s %12d %12d\n", "hosts listed", echo.Listed(), noEcho.Listed());
        std::fprintf(stderr, "  %-34s %12d %12d\n", "hosts named", echo.Named(), noEcho.Named());
        std::fprintf(stderr,
                     "  no echo / echo       %6.2f   goal <= %.1f: %s; the same hosts listed, as many named: %s\n\n",
                     ratio, kGoalNoEchoOverEcho, Verdict(ratio <= kGoalNoEchoOverEcho), sameHosts ? "yes" : "NO");
        for (const auto& [ip, h] : noEcho.hosts) {
            const auto other = echo.hosts.find(ip);
            std::fprintf(stderr, "  %-16s %-20s %-24s %s\n", ip.c_str(), h.mac.c_str(), h.name.c_str(),
                         other == echo.hosts.end() ? "(not found with echo)" : other->second.name.c_str());
        }
        state.counters["echo s"] = echo.scanSeconds;
        state.counters["no echo s"] = noEcho.scanSeconds;
        state.counters["no echo/echo"] = ratio;
        state.SetLabel(std::string("ratio ") + Verdict(ratio <= kGoalNoEchoOverEcho) + ", hosts " + Verdict(sameHosts));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// The child registers its own part only; a normal run registers the comparisons.
const bool kRegistered = [] {
    if (std::getenv(kChildVariable) != nullptr) {
        benchmark::RegisterBenchmark(kChildBenchmark, ScanInScanner)->Iterations(1)->Unit(benchmark::kSecond);
        return true;
    }
    benchmark::RegisterBenchmark("BM_LanScanBesideNmap", BM_LanScanBesideNmap)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark("BM_LanScanWithoutEchoBesideWithEcho", BM_LanScanWithoutEchoBesideWithEcho)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseManualTime();
    return true;
}();

}  // namespace
