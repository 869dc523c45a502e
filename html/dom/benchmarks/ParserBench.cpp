// The whole HTML parse over the generated pages of BenchPages.h: ParseHtmlDocument (the
// tokenizer and the tree builder) and the freeing of the tree, beside gumbo's whole parse
// (gumbo_parse_with_options and gumbo_destroy_output) on the same bytes in the same run.
// Figures are MB/s of page bytes, medians of the iterations; the goal is twice gumbo's.

#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>

#include "html/dom/Glimmet.HtmlParser.h"
#include "html/dom/benchmarks/BesideGumbo.h"

using namespace quenvail::html;

namespace {

constexpr double kParserGoal = 2.0;

void OurParse(std::string_view page) {
    std::unique_ptr<TGlimmetHtmlNode> document = ParseHtmlDocument(page);
    benchmark::DoNotOptimize(document.get());
    document.reset();  // the tree's freeing is part of the figure, as gumbo's is
}

// Argument: the page's index, or the number of pages for all of them one after another.
void BM_ParseBesideGumbo(benchmark::State& state) {
    const bench::TPageSelection selection = bench::SelectPages(state);
    if (selection.pages.empty()) return;
    bench::TimeBesideGumbo(state, selection, OurParse, kParserGoal);
}
BENCHMARK(BM_ParseBesideGumbo)->DenseRange(0, 3)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
