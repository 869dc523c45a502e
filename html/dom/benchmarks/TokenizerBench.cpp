// The HTML tokenizer over generated pages (made by BenchPages.h): the device list of
// thousands of table rows, article text with inline markup, comments and a few bad bytes,
// and a page heavy with script and style blocks. Every token is pulled to the end of file
// into one reused token, and the state is switched after the start tags whose content a tree builder tokenizes as RCDATA,
// RAWTEXT, script data or PLAINTEXT, as the tree builder will.
//
// In the same run the same bytes go through gumbo's whole parse (tokenizer and tree
// construction, then freeing the tree), the nearest installed peer. Figures are MB/s of
// page bytes, medians of the iterations; the goal is a tokenizer at least twice as fast as
// that whole parse, so that tokenizing leaves room for the tree builder.

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/Glimmet.HtmlTokenizer.h"
#include "html/dom/benchmarks/BenchPages.h"
#include "html/dom/tests/ContentState.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

using namespace quenvail;
using namespace quenvail::html;
using quenvail::html::bench::Median;
using quenvail::html::bench::Pages;
using quenvail::html::bench::TPage;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoal = 2.0;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Every token of the page; answers how many there were, or -1 when the tokenizer stopped
// short of the end.
int64_t Tokenize(std::string_view page, TGlimmetToken& token) {
    TGlimmetTokenizer tokenizer(page);
    int64_t count = 0;
    for (;;) {
        tokenizer.NextToken(token);
        ++count;
        if (token.kind == TGlimmetTokenKind::tkEndOfFile) break;
        if (token.kind == TGlimmetTokenKind::tkStartTag) tokenizer.SetState(ContentStateAfter(token.name));
    }
    return tokenizer.Position() == int64_t(page.size()) + 1 ? count : -1;
}

void GumboParse(std::string_view page) {
    // The length-taking form: the pages hold NUL bytes that gumbo_parse's strlen would stop at.
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    benchmark::DoNotOptimize(output->root);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

// Argument: the page's index, or the number of pages for all of them one after another.
void BM_TokenizeBesideGumbo(benchmark::State& state) {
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

    TGlimmetToken token;
    int64_t tokens = 0;
    for (const std::string_view page : pages) {
        const int64_t count = Tokenize(page, token);
        if (count < 0) {
            state.SkipWithError("the tokenizer stopped before the end of the page");
            return;
        }
        tokens += count;
    }

    std::vector<double> ours, peer;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (const std::string_view page : pages) benchmark::DoNotOptimize(Tokenize(page, token));
        ours.push_back(Seconds(start));
        state.SetIterationTime(ours.back());
        start = Clock::now();
        for (const std::string_view page : pages) GumboParse(page);
        peer.push_back(Seconds(start));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    const auto rate = [&](double seconds) { return double(bytes) / seconds / 1e6; };
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["tokens"] = double(tokens);
    state.counters["ours MB/s"] = rate(Median(ours));
    testsupport::ReportBesidePeer(state, rate(Median(ours)), rate(Median(peer)), "gumbo MB/s", "gumbo", kGoal,
                                  (index < all.size() ? all[index].name : std::string("all pages")) + ": ");
}
BENCHMARK(BM_TokenizeBesideGumbo)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

}  // namespace
