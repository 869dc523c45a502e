// The CSS parser over a generated style sheet of about 3 MB (make_bench_sheet.py beside
// this file: rules with selector lists, declarations with colours, calc(), var(), url(),
// strings and numbers, media blocks nested in supports blocks, key frames, font faces and
// comments), parsed the way the style sheet code parses a sheet: the text tokenized, the
// top-level rule list parsed over the tokens it takes, the block of every qualified rule
// parsed as a declaration list over the children it takes, the block of an at-rule parsed
// as a rule list again (or as declarations for the at-rules that hold them), and all of it
// freed.
//
// In the same run css_peers.py parses the same file with node-css-tree (its parse with
// values left unparsed, which also reads selectors and at-rule preludes) and with
// python3-tinycss2 (the sheet, then the declaration lists and nested rule lists); each
// peer times itself in its own process, so its start-up is left out. The rules and
// declarations tinycss2 finds must be as many as ours, so that both did the same work.
// Figures are MB/s, medians of the iterations; the goal is a parse at least as fast as
// node-css-tree's. The tokenizer alone is measured too, to show how the time divides, and
// the style sheet (selectors, styles, media, indexes) beside mycss.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/css/Glimmet.CssParser.h"
#include "html/css/Glimmet.CssTokenizer.h"
#include "html/css/Glimmet.Stylesheet.h"
#include "html/css/benchmarks/MyCssPeer.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kCssParserGoal = 1.0;
constexpr int kIterations = 15;

struct TSheet {
    std::string path;  // in the folder below, for the peers
    std::string text;
};

// The folder lives as long as the process, so the peers can read the file after our runs.
const TSheet& Sheet() {
    static testsupport::TempFolder folder("qv-cssbench");
    static const TSheet sheet = [] {
        const std::string script = std::string(QUENVAIL_SOURCE_DIR) + "/html/css/benchmarks/make_bench_sheet.py";
        const auto run = testsupport::RunProcess({testsupport::kPython3, script, folder.Path()}, std::chrono::seconds(120));
        if (!run.Ok()) throw std::runtime_error("make_bench_sheet.py failed: " + run.Describe());
        TSheet result;
        result.path = folder / "sheet.css";
        std::ifstream file(result.path, std::ios::binary);
        result.text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return result;
    }();
    return sheet;
}

struct TParseCounts {
    int64_t rules = 0;
    int64_t declarations = 0;
};

bool HoldsDeclarations(const std::string& atRuleName) {
    std::string name;
    for (const char c : atRuleName) name += char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return name == "font-face" || name == "page";
}

TParseCounts ParseSheet(std::string_view text) {
    TParseCounts counts;
    std::vector<TGlimmetCssRawRuleList> pending;
    pending.push_back(ParseCssRuleList(TokenizeCss(text), true));
    while (!pending.empty()) {
        const TGlimmetCssRawRuleList rules = std::move(pending.back());
        pending.pop_back();
        for (const auto& rule : rules) {
            ++counts.rules;
            if (!rule->Block) continue;
            if (rule->IsAtRule && !HoldsDeclarations(rule->Name)) {
                pending.push_back(ParseCssRuleList(std::move(rule->Block->Children), false));
                continue;
            }
            TGlimmetCssRawDeclarationList declarations;
            TGlimmetCssRawRuleList nested;  // nested "&" rules; the style code drops them
            ParseCssDeclarationList(std::move(rule->Block->Children), declarations, nested);
            counts.declarations += int64_t(declarations.size());
        }
    }
    return counts;
}

// What css_peers.py printed: each peer's MB/s by name ("css-tree", "tinycss2") and the
// numbers of rules and declarations tinycss2 found ("tinycss2-rules", ...).
bool RunPeers(const std::string& path, std::map<std::string, double>& figures, std::string& error) {
    const std::string script = std::string(QUENVAIL_SOURCE_DIR) + "/html/css/benchmarks/css_peers.py";
    const auto run = testsupport::RunProcess({testsupport::kPython3, script, path, std::to_string(kIterations)},
                                             std::chrono::seconds(600));
    if (!run.Ok()) {
        error = "css_peers.py failed: " + run.Describe();
        return false;
    }
    std::istringstream lines(run.out);
    std::string name;
    double figure = 0;
    while (lines >> name >> figure) figures[name] = figure;
    for (const char* needed : {"css-tree", "tinycss2", "tinycss2-rules", "tinycss2-declarations"})
        if (figures[needed] <= 0) {
            error = std::string("css_peers.py gave no ") + needed + ": " + run.out;
            return false;
        }
    return true;
}

void BM_ParseSheetBesidePeers(benchmark::State& state) {
    const TSheet& sheet = Sheet();
    const double megabytes = double(sheet.text.size()) / 1e6;
    const TParseCounts counts = ParseSheet(sheet.text);
    if (counts.rules < 1000 || counts.declarations < 10000) {
        state.SkipWithError("the sheet parsed into too few rules or declarations");
        return;
    }
    std::vector<double> ours;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(ParseSheet(sheet.text));
        ours.push_back(testsupport::SecondsSince(start));
        state.SetIterationTime(ours.back());
    }
    std::map<std::string, double> peers;
    std::string error;
    if (!RunPeers(sheet.path, peers, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Both parsers must have seen the same sheet for the figures to compare.
    if (peers["tinycss2-rules"] != double(counts.rules) || peers["tinycss2-declarations"] != double(counts.declarations)) {
        std::ostringstream text;
        text << "tinycss2 found " << peers["tinycss2-rules"] << " rules and " << peers["tinycss2-declarations"]
             << " declarations, ours " << counts.rules << " and " << counts.declarations;
        state.SkipWithError(text.str().c_str());
        return;
    }
    const double cssTree = peers["css-tree"];
    const double tinycss2 = peers["tinycss2"];
    const double oursRate = megabytes / testsupport::Median(ours);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sheet.text.size()));
    state.counters["MB"] = megabytes;
    state.counters["rules"] = double(counts.rules);
    state.counters["declarations"] = double(counts.declarations);
    state.counters["ours MB/s"] = oursRate;
    state.counters["tinycss2 MB/s"] = tinycss2;
    std::ostringstream prefix;
    prefix.precision(3);
    prefix << "ours/tinycss2 " << oursRate / tinycss2 << ", ";
    testsupport::ReportBesidePeer(state, oursRate, cssTree, "css-tree MB/s", "css-tree", kCssParserGoal, prefix.str());
}
BENCHMARK(BM_ParseSheetBesidePeers)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);

// The style sheet over the same bytes: Parse (selectors, declared styles, media contexts)
// and SortAndIndex, then freed; in the same run mycss's mycss_parse of the same bytes, its
// entry cleaned afterwards. The goal is at least mycss's MB/s.
void BM_StylesheetBesideMyCss(benchmark::State& state) {
    const TSheet& sheet = Sheet();
    const double megabytes = double(sheet.text.size()) / 1e6;
    TMyCssPeer mycss;
    if (!mycss.Ok()) {
        state.SkipWithError("mycss could not be set up");
        return;
    }
    std::vector<double> ours, theirs;
    int64_t selectors = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        {
            TGlimmetStylesheet stylesheet;
            stylesheet.Parse(sheet.text, "", 0, nullptr, true);
            stylesheet.SortAndIndex();
            selectors = int64_t(stylesheet.Selectors.size());
        }
        ours.push_back(testsupport::SecondsSince(start));
        state.SetIterationTime(ours.back());
        start = Clock::now();
        mycss_parse(mycss.Entry(), MyENCODING_UTF_8, sheet.text.data(), sheet.text.size());
        // The entry keeps the new sheet until it is destroyed; cleaning the entry does not.
        mycss_stylesheet_destroy(mycss_entry_stylesheet(mycss.Entry()), true);
        mycss.Entry()->stylesheet = nullptr;
        mycss_entry_clean_all(mycss.Entry());
        theirs.push_back(testsupport::SecondsSince(start));
    }
    if (selectors < 1000) {
        state.SkipWithError("the sheet gave too few selectors");
        return;
    }
    const double oursRate = megabytes / testsupport::Median(ours);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sheet.text.size()));
    state.counters["MB"] = megabytes;
    state.counters["selectors"] = double(selectors);
    state.counters["ours MB/s"] = oursRate;
    testsupport::ReportBesidePeer(state, oursRate, megabytes / testsupport::Median(theirs), "mycss MB/s", "mycss", kCssParserGoal);
}
BENCHMARK(BM_StylesheetBesideMyCss)->UseManualTime()->Iterations(kIterations)->Unit(benchmark::kMillisecond);

// The tokenizer's share of the parse: every token of the sheet, freed.
void BM_TokenizeSheet(benchmark::State& state) {
    const TSheet& sheet = Sheet();
    int64_t tokens = 0;
    for (auto _ : state) {
        const TGlimmetCssTokenList list = TokenizeCss(sheet.text);
        tokens = int64_t(list.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sheet.text.size()));
    state.counters["tokens"] = double(tokens);
}
BENCHMARK(BM_TokenizeSheet)->Iterations(kIterations)->Unit(benchmark::kMillisecond);

}  // namespace
