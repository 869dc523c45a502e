// The cascade and the computed-value step over the device list (devices.html of
// make_bench_pages.py, 7,000 rows): the built-in sheet and a generated 2,000-rule author
// sheet applied from the root, then every element computed; beside modest's finder (modest_finder_by_selectors_list, Debian libmodest-dev,
// linked into the benchmark only) matching each of the author sheet's selector lists over
// the same HTML, in the same run. Trees, sheets and selector lists are made before the
// clock runs, and every element's style, used selectors and counters are emptied between
// iterations outside it. The figure is author rules per second over the whole pass (medians
// of the iterations); the goal is modest's rate, which matches only. The counters give the
// nanoseconds per Compute (the computing pass over the number of HTML elements) and the
// elements each side matched. The sheet has no nth-child rules: modest's finder counts the
// siblings afresh for each row, and a few hundred such rules over 7,000 rows take minutes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/css/Glimmet.Stylesheet.h"
#include "html/dom/Glimmet.MasterSheet.h"
#include "html/dom/benchmarks/BenchPages.h"
#include "html/dom/benchmarks/ModestFinder.h"
#include "html/dom/benchmarks/BesideGumbo.h"
#include "html/dom/tests/ElementTreeBuilder.h"
#include "tests/support/BenchmarkPeer.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

constexpr double kCascadeGoal = 1.0;
constexpr int kAuthorRules = 2000;

// A deterministic author sheet as a page's sheet is written: each rule picks out a few
// rows, cells of one kind or classes and ids the page lacks, so that an element meets a
// handful of matching rules among many candidates; the page's own structure is styled once.
std::vector<std::string> AuthorSelectors() {
    std::vector<std::string> selectors = {"td.vendor", "td.mac code", "tr.offline td.ip a",
                                          "table.devices tr.online td:last-child", "tbody > tr > td:first-child a",
                                          "td img", "thead th", "tr.dev time"};
    uint32_t state = 20261214;
    const auto next = [&state](uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };
    while (selectors.size() < static_cast<size_t>(kAuthorRules)) {
        char text[160];
        switch (next(7)) {
            case 0: std::snprintf(text, sizeof text, "tr.dev[data-row=\"%u\"] td", next(7000)); break;
            case 1: std::snprintf(text, sizeof text, ".c%u span, .c%u > em", next(100000), next(100000)); break;
            case 2: std::snprintf(text, sizeof text, "#r%u", next(100000)); break;
            case 3:
                std::snprintf(text, sizeof text, "tbody > tr.dev[data-row=\"%u\"] > td:first-child + td", next(7000));
                break;
            case 4: std::snprintf(text, sizeof text, "tr[data-ip$=\".%u\"] td.mac", next(256)); break;
            case 5: std::snprintf(text, sizeof text, "tr[data-mac^=\"%02x\"] td.vendor", next(256)); break;
            default: std::snprintf(text, sizeof text, "div.w%u p, li.w%u", next(1000), next(1000)); break;
        }
        selectors.emplace_back(text);
    }
    return selectors;
}

std::string AuthorSheet(const std::vector<std::string>& selectors) {
    const char* const declarations[] = {"color: #336699", "padding: 3px 5px", "font-weight: bold",
                                        "border-bottom: 1px solid #ccc", "font-size: 110%", "line-height: 1.4",
                                        "text-align: right", "width: 12em", "margin-left: 0.5em",
                                        "font-family: monospace", "white-space: nowrap", "opacity: 0.9"};
    std::string sheet;
    for (size_t i = 0; i < selectors.size(); ++i) {
        sheet += selectors[i] + " { " + declarations[i % 12] + "; " + declarations[(i * 7 + 3) % 12];
        if (i % 3 == 0) sheet += "; " + std::string(declarations[(i * 5 + 1) % 12]);
        sheet += " }\n";
    }
    return sheet;
}

std::vector<TGlimmetElement*> AllElements(TGlimmetElement* root) {
    std::vector<TGlimmetElement*> all;
    std::vector<TGlimmetElement*> pending{root};
    while (!pending.empty()) {
        TGlimmetElement* element = pending.back();
        pending.pop_back();
        all.push_back(element);
        pending.insert(pending.end(), element->Children().begin(), element->Children().end());
    }
    return all;
}

void BM_CascadeAndComputeBesideModest(benchmark::State& state) {
    const std::string& page = bench::DevicesPage();
    const std::vector<std::string> selectors = AuthorSelectors();
    const html::testing::ElementTree tree = html::testing::BuildElementTree(page);
    TGlimmetStylesheet master, author;
    master.Parse(kMasterStyleSheet, "", tree.document->QuirksMode(), nullptr, true);
    master.SortAndIndex();
    author.Parse(AuthorSheet(selectors), "", tree.document->QuirksMode(), nullptr, true);
    author.SortAndIndex();
    if (author.Selectors.size() < static_cast<size_t>(kAuthorRules))
        return state.SkipWithError("the author sheet lost rules");
    bench::ModestFinder modest(page, selectors);
    const std::vector<TGlimmetElement*> elements = AllElements(tree.root);
    size_t tags = 0;
    for (const TGlimmetElement* element : elements) tags += dynamic_cast<const TGlimmetHtmlTag*>(element) != nullptr;

    std::vector<double> oursSeconds, computeSeconds, modestSeconds;
    size_t oursMatched = 0, modestFound = 0;
    for (auto _ : state) {
        for (TGlimmetElement* element : elements) {
            element->ResetStyle();
            element->ClearUsedSelectors();
            element->ClearCounters();
        }
        auto start = bench::Clock::now();
        tree.root->ApplyStylesheet(master);
        tree.root->ApplyStylesheet(author);
        const auto computeStart = bench::Clock::now();
        tree.root->ComputeStyles(true);
        computeSeconds.push_back(testsupport::SecondsSince(computeStart));
        oursSeconds.push_back(testsupport::SecondsSince(start));
        state.SetIterationTime(oursSeconds.back());
        start = bench::Clock::now();
        modestFound = modest.FindAll();
        modestSeconds.push_back(testsupport::SecondsSince(start));
    }
    oursMatched = 0;
    for (const TGlimmetElement* element : elements)
        if (const auto* used = element->UsedSelectors()) oursMatched += used->size();
    const double rules = double(kAuthorRules);
    state.counters["ns per Compute"] = testsupport::Median(computeSeconds) * 1e9 / double(tags);
    state.counters["elements"] = double(tags);
    state.counters["ours rules matched"] = double(oursMatched);
    state.counters["modest found"] = double(modestFound);
    quenvail::testsupport::ReportBesidePeer(state, rules / testsupport::Median(oursSeconds),
                                            rules / testsupport::Median(modestSeconds), "modest rules/s", "modest", kCascadeGoal,
                                            "devices.html, master sheet and 2,000 author rules applied and computed: ");
}
BENCHMARK(BM_CascadeAndComputeBesideModest)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
