// A later start's hand-over, from starting the process to the first instance's handler
// (OnSecondInstance, printed by the single-instance demo), beside the same by a minimal
// GApplication with a unique id (its "command-line" signal in the primary instance) on a
// session bus of the benchmark's own. Both programs start fresh for every hand-over; the
// figure is the median time of kHandOvers starts per iteration. Goal: ours takes at most
// the peer's time (ratio peer time / ours >= 1).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/BackgroundProcess.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace {

using quenvail::testsupport::BackgroundProcess;
using quenvail::testsupport::ScopedEnv;
using quenvail::testsupport::TempFolder;
using Clock = std::chrono::steady_clock;

constexpr int kHandOvers = 20;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds from starting program as a later instance to the first instance's line about it.
std::vector<double> TimeHandOvers(const std::string& program) {
    BackgroundProcess first({program});
    if (first.ReadLine().rfind("FIRST", 0) != 0) throw std::runtime_error(program + " did not start as the first");
    std::vector<double> seconds;
    for (int i = 0; i < kHandOvers; ++i) {
        const Clock::time_point start = Clock::now();
        BackgroundProcess later({program, "hand-over"});
        const std::string line = first.ReadLine();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (line.rfind("HANDOVER", 0) != 0) throw std::runtime_error(program + " handed nothing over");
        later.WaitExit();
    }
    return seconds;
}

void BM_SecondStartHandOver(benchmark::State& state) {
    TempFolder runtime{"qv-handover-bench"};
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.Path());
    ScopedEnv sessionEnv("XDG_SESSION_ID", std::string("bench"));
    BackgroundProcess bus({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    const std::string address = bus.ReadLine();
    if (address.empty()) {
        state.SkipWithError("no dbus-daemon");
        return;
    }
    ScopedEnv busEnv("DBUS_SESSION_BUS_ADDRESS", address);

    std::vector<double> ours, theirs;
    for (auto _ : state) {
        const double oursMedian = Median(TimeHandOvers(QUENVAIL_APP_INSTANCE_DEMO));
        ours.push_back(oursMedian);
        theirs.push_back(Median(TimeHandOvers(QUENVAIL_GAPPLICATION_PEER)));
        state.SetIterationTime(oursMedian);
    }
    const double oursMs = 1000 * Median(ours);
    const double theirMs = 1000 * Median(theirs);
    state.counters["ours ms"] = oursMs;
    state.counters["gapplication ms"] = theirMs;
    // As a speed: the peer's time over ours, so that >= 1 means ours takes at most its time.
    quenvail::testsupport::ReportBesidePeer(state, 1 / oursMs, 1 / theirMs, "gapplication starts/ms", "gapplication",
                                            1.0, "second start's hand-over: ");
}
BENCHMARK(BM_SecondStartHandOver)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
