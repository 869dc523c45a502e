// The main window's scan of the ten-host lab's /24 (core/probe/tests/ProbeLab.h) beside
// `nmap -sn` of the same /24 in the scanner's namespace, in one run, and beside the plain
// probing driver's scan of the same addresses (what core_bench's BM_LanScanBesideNmap
// times). Needs root and network namespaces; skipped with the reason otherwise.
//
// Ours runs as a child process of this binary in the scanner host (`ip netns exec`): the
// window's driver with the program's probing side, a database in memory and the defaults
// (128 workers, 2 attempts); then, with the neighbour table flushed, the plain driver.
// nmap runs after the child, the table flushed again. Goals: at most 5 times nmap's wall
// time with at least 3 times the hosts named, and at most 1.1 times the plain driver.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/GUI.MainView.Scan.h"
#include "core/probe/tests/ProbeLab.h"
#include "platform/rtl/Rtl.Dispatcher.h"
#include "tests/support/BenchmarkPeer.h"

using namespace quenvail;
using testsupport::ExecResult;
using testsupport::ProbeLab;

namespace {

// Set only for the child process. It decides which benchmark gets registered and lets
// ScanInScanner run.
constexpr const char* kChildVariable = "QV_MAINSCANBENCH_CHILD";
constexpr const char* kChildBenchmark = "MainScanInScanner";
constexpr double kGoalOverNmap = 5.0;
constexpr double kGoalNamesOverNmap = 3.0;
constexpr double kGoalOverPlainDriver = 1.1;

// Stands in for the window's list: it keeps what the result line needs, the names by address, and
// ignores the display calls. FindByAddress finds nothing, so the driver is never handed an item
// already listed.
class TCountingList : public app::TScanListSide {
public:
    std::map<std::string, std::string> names;  // address -> name
    void ClearList() override { names.clear(); }
    const app::TFoundDeviceItem* FindByAddress(const net::TIPAddr&) const override { return nullptr; }
    void PutItem(std::unique_ptr<app::TFoundDeviceItem> item) override {
        // Assignment replaces an earlier entry, so an address put twice counts once and with its
        // latest name, even if that one is empty.
        names[net::IPAddrToStr(item->Address)] = item->Name;
    }
    void ShowScanRunning() override {}
    void ShowScanIdle() override {}
    void RefreshStatus() override {}
    // An error the window would show must not pass as a fast scan, so it becomes an exception.
    void ShowError(const std::string& text) override { throw std::runtime_error(text); }
    void Notice(app::TNoticeTopic, const std::string&) override {}
    void AlertUnknownDevices(const net::TIPAddrList&) override {}
    void SaveSettings() override {}
};

// Hosts named, the scanner itself left out.
size_t Named(const std::map<std::string, std::string>& names) {
    size_t count = 0;
    for (const auto& [address, name] : names)
        if (!name.empty() && address != ProbeLab::kScannerAddress) ++count;
    return count;
}

// The caller supplies the way to run the command: the child is already in the scanner host and
// runs it directly, while the parent goes through the lab. A failed flush throws, because
// addresses left from one scan would spare the next one its lookups.
void FlushNeighbours(const std::function<ExecResult(const std::vector<std::string>&)>& exec) {
    const ExecResult flush = exec({"ip", "neigh", "flush", "all"});
    if (!flush.Ok()) throw std::runtime_error("cannot flush the neighbour table: " + flush.Describe());
}

std::string AdapterOf(const std::string& address) {
    const auto adapters = net::NewPlatformIfList();
    // Only an adapter's first IPv4 address is compared, so the lab's scanner address has to be the
    // first on its adapter.
    for (const auto& item : *adapters)
        if (!item->IPv4Addrs.empty() && net::IPv4ToStr(item->IPv4Addrs[0]) == address) return item->GetDisplayName();
    throw std::runtime_error("no adapter holds " + address);
}

void ScanInScanner(benchmark::State& state) {
    if (std::getenv(kChildVariable) == nullptr) {
        state.SkipWithError("runs only inside the lab's scanner host");
        return;
    }
    for (auto _ : state) {
        // The window's driver.
        core::TDatabase db(":memory:");
        // The catalogue, partial list, settings and database are new in each iteration, so no scan
        // starts with what an earlier one learned.
        core::TDeviceDict catalog;
        core::TPartialList partial;
        app::TMainSettings settings;
        settings.GenIfName = AdapterOf(ProbeLab::kScannerAddress);
        TCountingList list;
        app::TThreadedProbeRunner runner;
        app::TMainScanDriver driver(settings, list, runner, catalog, partial, db, app::PlatformScanSystem());
        // The driver is built with the runner, so the runner can be given the driver only now, and
        // it has to be before StartScan.
        runner.Connect(driver);
        auto start = std::chrono::steady_clock::now();
        // The scan is still running when this returns. The loop below works off the main
        // dispatcher's queue until IsScanning turns false; it has no time limit of its own, unlike
        // the plain scan's 120 seconds.
        driver.StartScan(true);
        while (driver.IsScanning()) rtl::MainDispatcher().RunPending(100);
        const double oursSeconds = testsupport::SecondsSince(start);

        FlushNeighbours([](const std::vector<std::string>& argv) { return testsupport::RunProcess(argv); });
        // The plain driver over the same addresses.
        std::vector<net::TIPAddr> targets;
        for (const std::string& a : ProbeLab::ScanAddresses()) targets.push_back(net::StrToIPAddr(a));
        core::TScanDriver plain(core::TScanDriver::TSettings{});
        // Listed before the clock restarts; building the targets object and the DNS table from it
        // falls within the plain driver's time.
        const auto adapters = net::NewPlatformIfList();
        start = std::chrono::steady_clock::now();
        plain.Scan(core::TScanTargets(targets), std::make_shared<const core::TDnsTable>(core::GetInterfaceDnsServers(*adapters)));
        if (!plain.WaitDone(std::chrono::seconds(120))) throw std::runtime_error("the plain scan did not end");
        const double plainSeconds = testsupport::SecondsSince(start);
        // BM_MainScanBesideNmap parses this line by position: tag, kind, seconds, addresses
        // listed, hosts named. "RESULT ours 2.500 10 9" means 2.5 s, ten listed and nine named. A
        // change of order or tag has to be made in both places.
        std::printf("RESULT ours %.3f %zu %zu\n", oursSeconds, list.names.size(), Named(list.names));
        std::printf("RESULT plain %.3f\n", plainSeconds);
        state.SetIterationTime(oursSeconds);
    }
}

std::string SelfExe() {
    char path[4096];
    // The link is resolved here because the child is started through env, where /proc/self/exe
    // would mean env itself. readlink writes no terminating zero, so the string is built from the
    // returned length.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) throw std::runtime_error("cannot find this program's path");
    return std::string(path, static_cast<size_t>(n));
}

void BM_MainScanBesideNmap(benchmark::State& state) {
    std::string reason;
    if (!testsupport::NetnsLab::Available(&reason)) {
        state.SkipWithError(("needs root and network namespaces: " + reason).c_str());
        return;
    }
    try {
        ProbeLab lab;
        lab.StartPeers();
        // Runs a command in the scanner host. The 180 seconds cover a whole child run, that is
        // both of our scans together.
        auto exec = [&](const std::vector<std::string>& argv) {
            return lab.Lab().Exec(ProbeLab::kScanner, argv, std::chrono::seconds(180));
        };
        // The zeros also serve as "no figure yet" for the check after parsing. The two nmap counts
        // are only added to, so they are right for the single iteration that the registration
        // sets.
        double ours = 0, plain = 0, nmap = 0;
        size_t oursListed = 0, oursNamed = 0, nmapUp = 0, nmapNamed = 0;
        for (auto _ : state) {
            // The library appends "/iterations:1" and more to the registered name, which is why
            // the filter can end in a slash.
            const ExecResult child = exec({"env", std::string(kChildVariable) + "=1", SelfExe(),
                                           std::string("--benchmark_filter=^") + kChildBenchmark + "/"});
            std::istringstream out(child.out);
            for (std::string line; std::getline(out, line);) {
                std::istringstream in(line);
                std::string tag, kind;
                in >> tag >> kind;
                // The child's output also carries the benchmark library's own report; lines
                // without the tag are passed over.
                if (tag != "RESULT") continue;
                if (kind == "ours") in >> ours >> oursListed >> oursNamed;
                if (kind == "plain") in >> plain;
            }
            // A benchmark skipped with an error still lets the process exit with 0, so the figures
            // are checked as well as the exit status.
            if (!child.Ok() || ours <= 0 || plain <= 0)
                throw std::runtime_error("our scan gave no figures: " + child.Describe() + "\n" + child.out);

            // The child's plain scan has just filled the table again.
            FlushNeighbours(exec);
            // nmap's time includes starting its process in the scanner host, whereas ours was
            // taken inside the running child.
            const auto start = std::chrono::steady_clock::now();
            const ExecResult run = exec({"nmap", "-sn", std::string(ProbeLab::kSubnetPrefix) + "0/24"});
            nmap = testsupport::SecondsSince(start);
            if (!run.Ok()) throw std::runtime_error("nmap failed: " + run.Describe());
            std::istringstream lines(run.out);
            const std::string report = "Nmap scan report for ";
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind(report, 0) != 0) continue;
                ++nmapUp;
                // "name (address)" when it found a name, the address alone otherwise.
                if (line.back() == ')' && line.find(std::string("(") + ProbeLab::kScannerAddress + ")") == std::string::npos)
                    ++nmapNamed;
            }
            state.SetIterationTime(ours);
        }
        state.counters["ours s"] = ours;
        state.counters["nmap s"] = nmap;
        state.counters["plain driver s"] = plain;
        state.counters["named ours"] = static_cast<double>(oursNamed);
        state.counters["named nmap"] = static_cast<double>(nmapNamed);
        state.counters["listed ours"] = static_cast<double>(oursListed);
        state.counters["up nmap"] = static_cast<double>(nmapUp);
        auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
        std::ostringstream label;
        label.precision(3);
        // The names goal is tested by multiplying, so that no names from nmap cannot cause a
        // division by zero: 9 against 3 meets it (9 >= 9), 8 against 3 does not.
        label << "ours/nmap " << ours / nmap << " (goal <= " << kGoalOverNmap << ": " << verdict(ours / nmap <= kGoalOverNmap)
              << "), names " << oursNamed << " vs " << nmapNamed << " (goal >= " << kGoalNamesOverNmap << "x: "
              << verdict(static_cast<double>(oursNamed) >= kGoalNamesOverNmap * static_cast<double>(nmapNamed))
              << "), ours/plain driver " << ours / plain << " (goal <= " << kGoalOverPlainDriver << ": "
              << verdict(ours / plain <= kGoalOverPlainDriver) << ")";
        state.SetLabel(label.str());
    } catch (const std::exception& e) {
        // Failures in the lab, the child or nmap end here and are reported as a skip with the
        // reason, after the lab object has been destroyed.
        state.SkipWithError(e.what());
    }
}

// The child registers its own part only; a normal run registers the comparison.
const bool kRegistered = [] {
    // This runs while globals are initialised, before main, so the benchmark is known by the time
    // the library applies its filter.
    if (std::getenv(kChildVariable) != nullptr)
        benchmark::RegisterBenchmark(kChildBenchmark, ScanInScanner)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    else
        benchmark::RegisterBenchmark("BM_MainScanBesideNmap", BM_MainScanBesideNmap)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    return true;
}();

}  // namespace
