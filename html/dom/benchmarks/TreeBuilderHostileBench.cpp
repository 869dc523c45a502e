// The whole HTML parse (tokenizer and tree builder, then freeing the tree) over hostile inputs
// at about 256 KiB and 1 MiB, beside gumbo's whole parse of the same bytes where gumbo
// finishes at all, to show the time growing with the input and no faster. Figures are MB/s,
// medians of the iterations. The generated pages are measured in ParserBench.cpp.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/Glimmet.HtmlParser.h"
#include "html/dom/benchmarks/BesideGumbo.h"
#include "tests/support/BenchmarkPeer.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

using bench::Clock;
using bench::GumboParse;

void OurHostileParse(std::string_view page) {
    auto document = ParseHtmlDocument(page);
    benchmark::DoNotOptimize(document.get());
}

struct THostile {
    const char* name;
    const char* prefix;
    const char* piece;
    // gumbo has no nesting limit and takes minutes on deep nesting, so it sits these out.
    bool withPeer;
};

constexpr THostile kHostile[] = {
    {"nested div", "", "<div>", false},
    {"nested a", "", "<a>x", true},
    {"misnested formatting", "", "<b><p>x</b>y</p>", true},
    {"formatting in every cell", "<table><tr>", "<td><b><i><u><s>x", true},
    {"fostered text and tags", "<table>", "x<b>", false},
    {"select options", "", "<select><option>", true},
};

// Argument: the case's index. The same case at about 256 KiB and 1 MiB, ours beside gumbo at
// each size; the per-byte rates at both sizes show whether either grows faster than linear.
void BM_HostileParse(benchmark::State& state) {
    const THostile& c = kHostile[state.range(0)];
    std::string small = c.prefix;
    while (small.size() < (256u << 10)) small += c.piece;
    std::string large = c.prefix;
    while (large.size() < (1u << 20)) large += c.piece;
    std::vector<double> oursSmall, oursLarge, peerSmall, peerLarge;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        OurHostileParse(small);
        oursSmall.push_back(testsupport::SecondsSince(start));
        start = Clock::now();
        OurHostileParse(large);
        oursLarge.push_back(testsupport::SecondsSince(start));
        state.SetIterationTime(oursLarge.back());
        if (!c.withPeer) continue;
        start = Clock::now();
        GumboParse(small);
        peerSmall.push_back(testsupport::SecondsSince(start));
        start = Clock::now();
        GumboParse(large);
        peerLarge.push_back(testsupport::SecondsSince(start));
    }
    const auto rate = [](size_t bytes, double seconds) { return double(bytes) / seconds / 1e6; };
    state.counters["ours 256K MB/s"] = rate(small.size(), testsupport::Median(oursSmall));
    state.counters["ours 1M MB/s"] = rate(large.size(), testsupport::Median(oursLarge));
    if (!c.withPeer) {
        state.SetLabel(std::string(c.name) + ": ours only (gumbo nests without limit here)");
        return;
    }
    state.counters["gumbo 256K MB/s"] = rate(small.size(), testsupport::Median(peerSmall));
    testsupport::ReportBesidePeer(state, rate(large.size(), testsupport::Median(oursLarge)),
                                  rate(large.size(), testsupport::Median(peerLarge)), "gumbo 1M MB/s", "gumbo", 0,
                                  std::string(c.name) + " at 1 MiB: ");
}
BENCHMARK(BM_HostileParse)
    ->DenseRange(0, int(std::size(kHostile)) - 1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
