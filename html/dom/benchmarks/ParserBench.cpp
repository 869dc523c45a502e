// The whole HTML parse over the generated pages of BenchPages.h: ParseHtmlDocument (the
// tokenizer and the tree builder) and the freeing of the tree, beside gumbo's whole parse
// (gumbo_parse_with_options and gumbo_destroy_output) on the same bytes in the same run.
// Figures are MB/s of page bytes, medians of the iterations; the goal is twice gumbo's.

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/Glimmet.HtmlParser.h"
#include "html/dom/benchmarks/BenchPages.h"
#include "tests/support/BenchmarkPeer.h"

using namespace quenvail;
using namespace quenvail::html;
using quenvail::html::bench::Median;
using quenvail::html::bench::Pages;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoal = 2.0;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void OurParse(std::string_view page) {
    std::unique_ptr<TGlimmetHtmlNode> document = ParseHtmlDocument(page);
    benchmark::DoNotOptimize(document.get());
    document.reset();  // the tree's freeing is part of the figure, as gumbo's is
}

void GumboParse(std::string_view page) {
    // The length-taking form: the pages hold NUL bytes that gumbo_parse's strlen would stop at.
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    benchmark::DoNotOptimize(output->root);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

// Argument: the page's index, or the number of pages for all of them one after another.
void BM_ParseBesideGumbo(benchmark::State& state) {
    const auto& all = Pages();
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
    testsupport::ReportBesidePeer(state, rate(Median(ours)), rate(Median(peer)), "gumbo MB/s", "gumbo", kGoal,
                                  (index < all.size() ? all[index].name : std::string("all pages")) + ": ");
}
BENCHMARK(BM_ParseBesideGumbo)->DenseRange(0, 3)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
