// The HTML tokenizer over hostile inputs, each made at 1 MiB and at 4 MiB: the time for the
// larger one should stay near four times the time for the smaller one. Each case prints
// both times side by side with their ratio and calls anything above five slower than
// linear. The inputs are those a page can hold to make a tokenizer stall: tags with many
// attributes (distinct, repeated, or one huge tag followed by many small ones), end tags
// in RCDATA that never match, runs of ampersands with long names and digits, comment and
// CDATA endings that almost close, nested script escapes and ill-formed UTF-8.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "html/dom/Glimmet.HtmlTokenizer.h"

namespace {

using namespace quenvail::html;
using S = TGlimmetTokenizerState;
using Clock = std::chrono::steady_clock;

struct THostileCase {
    const char* name;
    std::string prefix;
    std::function<std::string(size_t)> piece;  // the i-th piece appended until the size is reached
    std::string suffix;
    std::function<std::string(size_t)> rest;   // pieces filling the second half, when set
    S state = S::tsData;
    const char* lastStartTag = "";
    bool cdataAllowed = false;
};

std::string Repeat(const char* text) { return text; }

// "n" and the number, then the tail: an attribute name that no earlier one repeats.
std::string Numbered(size_t i, const char* tail) {
    std::string name = "n";
    name += std::to_string(i);
    name += tail;
    return name;
}

const std::vector<THostileCase>& Cases() {
    static const std::vector<THostileCase> cases = {
        {"distinct attributes", "<a ", [](size_t i) { return Numbered(i, " "); }, ">", {}},
        {"repeated attributes", "<a ", [](size_t i) { return Numbered(i % 40, "=v "); }, ">", {}},
        {"one huge tag then small tags", "<a ", [](size_t i) { return Numbered(i, " "); }, ">",
         [](size_t) { return Repeat("<b>"); }},
        {"unmatched end tags in title", "", [](size_t) { return Repeat("</titl"); }, "", {}, S::tsRcdata, "title"},
        {"ampersands with long names", "", [](size_t) { return "&" + std::string(40, 'a'); }, "", {}},
        {"ampersands with digit runs", "", [](size_t) { return "&#" + std::string(1000, '9'); }, "", {}},
        {"comment near-endings", "<!--", [](size_t i) { return Repeat(i % 2 ? "--!" : "-<!--"); }, "", {}},
        {"CDATA bracket runs", "<![CDATA[", [](size_t) { return Repeat("]]]]]]]]x"); }, "", {}, S::tsData, "", true},
        {"nested script escapes", "<!--", [](size_t) { return Repeat("<script><!--<script>"); }, "", {},
         S::tsScriptData, "script"},
        {"ill-formed UTF-8", "", [](size_t i) { return Repeat(i % 2 ? "\xE2\x82" : "\xF0\x9F\xC0\x80\xFF"); }, "", {}},
    };
    return cases;
}

std::string Make(const THostileCase& c, size_t size) {
    const size_t firstPart = c.rest ? size / 2 : size;
    std::string text = c.prefix;
    for (size_t i = 0; text.size() < firstPart; ++i) text += c.piece(i);
    text += c.suffix;
    if (c.rest)
        for (size_t i = 0; text.size() < size; ++i) text += c.rest(i);
    return text;
}

double TokenizeSeconds(const THostileCase& c, const std::string& text) {
    const Clock::time_point start = Clock::now();
    TGlimmetTokenizer tokenizer(text);
    tokenizer.SetState(c.state);
    tokenizer.SetLastStartTag(c.lastStartTag);
    tokenizer.SetCdataAllowed(c.cdataAllowed);
    TGlimmetToken token;
    do tokenizer.NextToken(token);
    while (token.kind != TGlimmetTokenKind::tkEndOfFile);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_TokenizeHostileInput(benchmark::State& state) {
    const THostileCase& c = Cases()[size_t(state.range(0))];
    const std::string small = Make(c, size_t(1) << 20);
    const std::string large = Make(c, size_t(4) << 20);
    double smallSeconds = 0, largeSeconds = 0;
    for (auto _ : state) {
        smallSeconds = TokenizeSeconds(c, small);
        largeSeconds = TokenizeSeconds(c, large);
        state.SetIterationTime(largeSeconds);
    }
    const double ratio = largeSeconds / smallSeconds;
    state.counters["1 MiB ms"] = smallSeconds * 1e3;
    state.counters["4 MiB ms"] = largeSeconds * 1e3;
    state.counters["ratio"] = ratio;
    state.SetLabel(std::string(c.name) + (ratio > 5 ? ": slower than linear" : ": linear"));
}
BENCHMARK(BM_TokenizeHostileInput)
    ->DenseRange(0, 9)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
