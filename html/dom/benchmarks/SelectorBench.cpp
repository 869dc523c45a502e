// SelectElements for a dozen selectors over the device list (devices.html of
// make_bench_pages.py, 7,000 rows) beside modest's finder (modest_finder_by_selectors_list,
// Debian libmodest-dev, linked into the benchmark only) with the same selectors over the
// same HTML, in the same run. Both trees are built and both selector lists parsed before the
// clock runs: the figures are matching alone, selectors per second over the whole set
// (medians of the iterations); the goal is modest's rate. The counters give each side's
// number of elements found. The set has no "~" between rows: modest's finder answers an
// element once for every earlier sibling that matches, millions of entries there.

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "html/css/Glimmet.CssParser.h"
#include "html/dom/benchmarks/BenchPages.h"
#include "html/dom/benchmarks/ModestFinder.h"
#include "html/dom/benchmarks/BesideGumbo.h"
#include "html/dom/tests/ElementTreeBuilder.h"
#include "tests/support/BenchmarkPeer.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

constexpr double kSelectorGoal = 1.0;

const char* const kSelectors[] = {
    "tr.offline",
    "td.vendor",
    "tr[data-ip^=\"10.0.1\"] td.mac code",
    "tbody > tr:nth-child(2n+1) > td:first-child a",
    "td:empty",
    "tr.dev.online td:last-child",
    "#list tbody tr td time",
    "a[href$=\"/\"]",
    "img[alt=\"Router\"]",
    "th ~ th",
    "tr.offline + tr.offline > td.ip",
    "td:not(.vendor):not(.mac) em",
};

void BM_SelectElementsBesideModest(benchmark::State& state) {
    const std::string& page = bench::DevicesPage();
    const html::testing::ElementTree tree = html::testing::BuildElementTree(page);
    std::vector<std::unique_ptr<TGlimmetCssSelectorList>> lists;
    for (const char* text : kSelectors) {
        const TGlimmetCssTokenList tokens = ParseCssComponentValues(text, kCssBuildComponentValues);
        lists.push_back(ParseSelectorList(tokens, 0, tree.document->QuirksMode()));
        if (lists.back()->size() != 1) return state.SkipWithError((std::string("we refused ") + text).c_str());
    }
    bench::ModestFinder modest(page, std::vector<std::string>(std::begin(kSelectors), std::end(kSelectors)));

    if (getenv("QV_SELECTOR_COUNTS")) {
        for (size_t i = 0; i < lists.size(); ++i) {
            std::vector<TGlimmetElement*> f;
            tree.root->SelectElements(*(*lists[i])[0], f);
            fprintf(stderr, "%s ours %zu modest %zu\n", kSelectors[i], f.size(), modest.FindOne(i));
        }
    }
    std::vector<double> oursSeconds, modestSeconds;
    size_t oursFound = 0, modestFound = 0;
    std::vector<TGlimmetElement*> found;
    for (auto _ : state) {
        auto start = bench::Clock::now();
        oursFound = 0;
        for (const auto& list : lists) {
            found.clear();
            tree.root->SelectElements(*(*list)[0], found);
            oursFound += found.size();
        }
        oursSeconds.push_back(testsupport::SecondsSince(start));
        state.SetIterationTime(oursSeconds.back());
        start = bench::Clock::now();
        modestFound = modest.FindAll();
        modestSeconds.push_back(testsupport::SecondsSince(start));
    }
    const double count = double(std::size(kSelectors));
    state.counters["ours found"] = double(oursFound);
    state.counters["modest found"] = double(modestFound);
    state.counters["ours selectors/s"] = count / testsupport::Median(oursSeconds);
    quenvail::testsupport::ReportBesidePeer(state, count / testsupport::Median(oursSeconds),
                                            count / testsupport::Median(modestSeconds), "modest selectors/s", "modest",
                                            kSelectorGoal, "devices.html, 12 selectors: ");
}
BENCHMARK(BM_SelectElementsBesideModest)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
