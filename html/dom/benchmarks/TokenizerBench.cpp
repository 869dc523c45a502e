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

#include <cstdint>
#include <string_view>

#include "html/dom/Glimmet.HtmlTokenizer.h"
#include "html/dom/benchmarks/BesideGumbo.h"
#include "html/dom/tests/ContentState.h"

using namespace quenvail::html;

namespace {

constexpr double kTokenizerGoal = 2.0;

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

// Argument: the page's index, or the number of pages for all of them one after another.
void BM_TokenizeBesideGumbo(benchmark::State& state) {
    const bench::TPageSelection selection = bench::SelectPages(state);
    if (selection.pages.empty()) return;
    TGlimmetToken token;
    int64_t tokens = 0;
    for (const std::string_view page : selection.pages) {
        const int64_t count = Tokenize(page, token);
        if (count < 0) {
            state.SkipWithError("the tokenizer stopped before the end of the page");
            return;
        }
        tokens += count;
    }
    state.counters["tokens"] = double(tokens);
    bench::TimeBesideGumbo(state, selection, [&](std::string_view page) { benchmark::DoNotOptimize(Tokenize(page, token)); },
                           kTokenizerGoal);
}
BENCHMARK(BM_TokenizeBesideGumbo)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

}  // namespace
