#pragma once
// How a benchmark shows its figure beside the same work done by a peer program in the same
// run: the peer's figure, the ratio ours / peer and the goal for that ratio as counters,
// and a label that says whether the goal is met; and the timing both sides share.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace quenvail::testsupport {

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The middle value (the upper one of an even count); values must not be empty.
inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// theirsCounter names the peer's figure ("openssl MB/s"); peer names it in the label
// ("ours/openssl 0.71"). A goal of 0 or less means none. prefix comes first in the label.
inline void ReportBesidePeer(benchmark::State& state, double ours, double theirs, const std::string& theirsCounter,
                             const std::string& peer, double goal, const std::string& prefix = "") {
    const double ratio = ours / theirs;
    state.counters[theirsCounter] = theirs;
    state.counters["ratio"] = ratio;
    std::ostringstream label;
    label.precision(3);
    label << prefix << "ours/" << peer << " " << ratio;
    if (goal > 0) {
        state.counters["goal"] = goal;
        label << ", goal >= " << goal << (ratio >= goal ? ": met" : ": NOT met");
    } else {
        label << ", no goal";
    }
    state.SetLabel(label.str());
}

}  // namespace quenvail::testsupport
