// The whole HTML parse (tokenizer and tree builder, then freeing the tree) over the pages of
// make_bench_pages.py (run at start-up into a temporary folder), beside gumbo's whole parse
// of the same bytes in the same run, the nearest installed peer; and hostile inputs of N
// and 4N repetitions, to show the time growing with the input and no faster. Figures are
// MB/s of page bytes, medians of the iterations.

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/Glimmet.HtmlParser.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

using Clock = std::chrono::steady_clock;

struct TPage {
    std::string name;
    std::string bytes;
};

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const std::vector<TPage>& Pages() {
    static const std::vector<TPage> pages = [] {
        testsupport::TempFolder folder("qv-treebuilderbench");
        const std::string script = std::string(QUENVAIL_SOURCE_DIR) + "/html/dom/benchmarks/make_bench_pages.py";
        const auto run = testsupport::RunProcess({testsupport::kPython3, script, folder.Path()}, std::chrono::seconds(120));
        if (!run.Ok()) throw std::runtime_error("make_bench_pages.py failed: " + run.Describe());
        std::vector<TPage> result;
        std::istringstream names(run.out);
        std::string name;
        while (std::getline(names, name)) {
            std::ifstream file(folder / name, std::ios::binary);
            result.push_back({name, std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())});
        }
        return result;
    }();
    return pages;
}

void GumboParse(std::string_view page) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    benchmark::DoNotOptimize(output->root);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

void OurParse(std::string_view page) {
    auto document = ParseHtmlDocument(page);
    benchmark::DoNotOptimize(document.get());
}

// Argument: the page's index, or the number of pages for all of them one after another.
void BM_ParseBesideGumbo(benchmark::State& state) {
    const std::vector<TPage>& all = Pages();
    const size_t index = size_t(state.range(0));
    std::vector<std::string_view> pages;
    for (size_t i = 0; i < all.size(); ++i)
        if (index >= all.size() || i == index) pages.push_back(all[i].bytes);
    if (pages.empty()) {
        state.SkipWithError("no such page");
        return;
    }
    size_t bytes = 0;
    for (const std::string_view page : pages) bytes += page.size();
    std::vector<double> ours, peer;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (const std::string_view page : pages) OurParse(page);
        ours.push_back(Seconds(start));
        state.SetIterationTime(ours.back());
        start = Clock::now();
        for (const std::string_view page : pages) GumboParse(page);
        peer.push_back(Seconds(start));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    const auto rate = [&](double seconds) { return double(bytes) / seconds / 1e6; };
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["ours MB/s"] = rate(Median(ours));
    testsupport::ReportBesidePeer(state, rate(Median(ours)), rate(Median(peer)), "gumbo MB/s", "gumbo", 0,
                                  (index < all.size() ? all[index].name : std::string("all pages")) + ": ");
}
BENCHMARK(BM_ParseBesideGumbo)->DenseRange(0, 3)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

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
        OurParse(small);
        oursSmall.push_back(Seconds(start));
        start = Clock::now();
        OurParse(large);
        oursLarge.push_back(Seconds(start));
        state.SetIterationTime(oursLarge.back());
        if (!c.withPeer) continue;
        start = Clock::now();
        GumboParse(small);
        peerSmall.push_back(Seconds(start));
        start = Clock::now();
        GumboParse(large);
        peerLarge.push_back(Seconds(start));
    }
    const auto rate = [](size_t bytes, double seconds) { return double(bytes) / seconds / 1e6; };
    state.counters["ours 256K MB/s"] = rate(small.size(), Median(oursSmall));
    state.counters["ours 1M MB/s"] = rate(large.size(), Median(oursLarge));
    if (!c.withPeer) {
        state.SetLabel(std::string(c.name) + ": ours only (gumbo nests without limit here)");
        return;
    }
    state.counters["gumbo 256K MB/s"] = rate(small.size(), Median(peerSmall));
    testsupport::ReportBesidePeer(state, rate(large.size(), Median(oursLarge)), rate(large.size(), Median(peerLarge)),
                                  "gumbo 1M MB/s", "gumbo", 0, std::string(c.name) + " at 1 MiB: ");
}
BENCHMARK(BM_HostileParse)
    ->DenseRange(0, int(std::size(kHostile)) - 1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
