// Whole documents over the device list and the article page of BenchPages.h: CreateFromString
// (the parse, the elements with their text runs, the built-in, page and user sheets, the
// cascade, computed styles and the render tree) and the freeing of the document, beside
// gumbo's whole parse on the same bytes in the same run; and a full Restyle of the built
// document. The host is the test container with its log off. Figures are MB/s of page
// bytes, medians of the iterations; the goal is half of gumbo's rate for the whole document.

#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/benchmarks/BesideGumbo.h"
#include "html/dom/tests/RecordingContainer.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

constexpr double kDocumentGoal = 0.5;
constexpr std::string_view kUserSheet = "a:hover { color: red } td { font-family: sans-serif }";

struct TQuietHost {
    html::testing::RecordingContainer container;
    TQuietHost() {
        container.Quiet = true;
        container.Features.width = 1024;
        container.Features.height = 768;
    }
};

// Argument: 0 the device list, 1 the article page.
void BM_CreateFromStringBesideGumbo(benchmark::State& state) {
    const bench::TPageSelection selection = bench::SelectPages(state);
    if (selection.pages.empty()) return;
    TQuietHost host;
    const auto ours = [&host](std::string_view page) {
        std::unique_ptr<TGlimmetDocument> document =
            TGlimmetDocument::CreateFromString(page, &host.container, "", kUserSheet);
        benchmark::DoNotOptimize(document.get());
        document.reset();  // the freeing is part of the figure, as gumbo's is
    };
    bench::TimeBesideGumbo(state, selection, ours, kDocumentGoal);
}
BENCHMARK(BM_CreateFromStringBesideGumbo)->DenseRange(0, 1)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_Restyle(benchmark::State& state) {
    const bench::TPageSelection selection = bench::SelectPages(state);
    if (selection.pages.empty()) return;
    TQuietHost host;
    std::vector<std::unique_ptr<TGlimmetDocument>> documents;
    for (const std::string_view page : selection.pages)
        documents.push_back(TGlimmetDocument::CreateFromString(page, &host.container, "", kUserSheet));
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        for (const auto& document : documents) document->Restyle();
        seconds.push_back(testsupport::SecondsSince(start));
        state.SetIterationTime(seconds.back());
    }
    state.counters["MB/s"] = double(selection.bytes) / testsupport::Median(seconds) / 1e6;
    state.SetLabel(selection.label);
}
BENCHMARK(BM_Restyle)->DenseRange(0, 1)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
