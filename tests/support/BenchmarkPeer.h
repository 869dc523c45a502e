#pragma once
// How a benchmark shows its figure beside the same work done by a peer program in the same
// run: the peer's figure, the ratio ours / peer and the goal for that ratio as counters,
// and a label that says whether the goal is met.

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace quenvail::testsupport {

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
