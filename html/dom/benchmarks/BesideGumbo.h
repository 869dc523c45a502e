#pragma once
// What the HTML benchmarks share to time our work beside gumbo's whole parse (gumbo_parse
// and gumbo_destroy_output, the nearest installed peer) on the same bytes in the same run:
// the clock, medians, gumbo's parse, the generated pages a benchmark argument picks, and the
// loop that times ours and gumbo's in turn and reports both as MB/s.

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/benchmarks/BenchPages.h"
#include "tests/support/BenchmarkPeer.h"

namespace quenvail::html::bench {

using Clock = std::chrono::steady_clock;

inline void GumboParse(std::string_view page) {
    // The length-taking form: pages may hold NUL bytes, where gumbo_parse's strlen would stop.
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    benchmark::DoNotOptimize(output->root);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

struct TPageSelection {
    std::vector<std::string_view> pages;
    size_t bytes = 0;
    std::string label;  // the page's name, or "all pages"
};

// The generated page of the benchmark's argument, or all of them for an argument past the
// last page. Empty (after SkipWithError) when there is no page.
inline TPageSelection SelectPages(benchmark::State& state) {
    const auto& all = Pages();
    const size_t index = size_t(state.range(0));
    TPageSelection selection;
    for (size_t i = 0; i < all.size(); ++i)
        if (index >= all.size() || i == index) selection.pages.push_back(all[i].bytes);
    for (const std::string_view page : selection.pages) selection.bytes += page.size();
    selection.label = index < all.size() ? all[index].name : std::string("all pages");
    if (selection.pages.empty()) state.SkipWithError("no such page");
    return selection;
}

// Times ours(page) and gumbo's parse over every selected page, one after the other in each
// iteration, and reports both rates (medians) with their ratio against the goal.
template <class Ours>
void TimeBesideGumbo(benchmark::State& state, const TPageSelection& selection, Ours ours, double goal) {
    std::vector<double> oursSeconds, gumboSeconds;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (const std::string_view page : selection.pages) ours(page);
        oursSeconds.push_back(testsupport::SecondsSince(start));
        state.SetIterationTime(oursSeconds.back());
        start = Clock::now();
        for (const std::string_view page : selection.pages) GumboParse(page);
        gumboSeconds.push_back(testsupport::SecondsSince(start));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(selection.bytes));
    const auto rate = [&](double seconds) { return double(selection.bytes) / seconds / 1e6; };
    state.counters["MB"] = double(selection.bytes) / 1e6;
    state.counters["ours MB/s"] = rate(testsupport::Median(oursSeconds));
    testsupport::ReportBesidePeer(state, rate(testsupport::Median(oursSeconds)), rate(testsupport::Median(gumboSeconds)), "gumbo MB/s", "gumbo",
                                  goal, selection.label + ": ");
}

}  // namespace quenvail::html::bench
