// SelectElements for a dozen selectors over the device list (devices.html of
// make_bench_pages.py, 7,000 rows) beside modest's finder (modest_finder_by_selectors_list,
// Debian libmodest-dev, linked into the benchmark only) with the same selectors over the
// same HTML, in the same run. Both trees are built and both selector lists parsed before the
// clock runs: the figures are matching alone, selectors per second over the whole set
// (medians of the iterations); the goal is modest's rate. The counters give each side's
// number of elements found. The set has no "~" between rows: modest's finder answers an
// element once for every earlier sibling that matches, millions of entries there.

#include <benchmark/benchmark.h>

extern "C" {
#include <modest/finder/finder.h>
#include <mycss/entry.h>
#include <mycss/mycss.h>
#include <mycss/selectors/init.h>
#include <mycss/selectors/list.h>
#include <myhtml/myhtml.h>
}

#include <stdexcept>
#include <string>
#include <vector>

#include "html/css/Glimmet.CssParser.h"
#include "html/dom/benchmarks/BenchPages.h"
#include "html/dom/benchmarks/BesideGumbo.h"
#include "html/dom/tests/ElementTreeBuilder.h"
#include "tests/support/BenchmarkPeer.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

constexpr double kGoal = 1.0;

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

const std::string& DevicesPage() {
    for (const bench::TPage& page : bench::Pages())
        if (page.name == "devices.html") return page.bytes;
    throw std::runtime_error("make_bench_pages.py wrote no devices.html");
}

// The device list in modest's tree with the selectors parsed by mycss, for the whole run.
class ModestSide {
public:
    explicit ModestSide(const std::string& page) {
        myhtml_ = myhtml_create();
        myhtml_init(myhtml_, MyHTML_OPTIONS_DEFAULT, 1, 0);
        tree_ = myhtml_tree_create();
        myhtml_tree_init(tree_, myhtml_);
        myhtml_parse(tree_, MyENCODING_UTF_8, page.data(), page.size());
        mycss_ = mycss_create();
        mycss_init(mycss_);
        entry_ = mycss_entry_create();
        mycss_entry_init(mycss_, entry_);
        finder_ = modest_finder_create_simple();
        for (const char* text : kSelectors) {
            mystatus_t status = 0;
            lists_.push_back(mycss_selectors_parse(mycss_entry_selectors(entry_), MyENCODING_UTF_8, text,
                                                   std::char_traits<char>::length(text), &status));
            if (!lists_.back()) throw std::runtime_error(std::string("mycss refused ") + text);
        }
    }
    ~ModestSide() {
        for (mycss_selectors_list_t* list : lists_) mycss_selectors_list_destroy(mycss_entry_selectors(entry_), list, true);
        modest_finder_destroy(finder_, true);
        mycss_entry_destroy(entry_, true);
        mycss_destroy(mycss_, true);
        myhtml_tree_destroy(tree_);
        myhtml_destroy(myhtml_);
    }
    ModestSide(const ModestSide&) = delete;
    ModestSide& operator=(const ModestSide&) = delete;

    size_t FindOne(size_t i) {
        myhtml_collection_t* collection = nullptr;
        modest_finder_by_selectors_list(finder_, myhtml_tree_get_document(tree_), lists_[i], &collection);
        size_t n = collection ? collection->length : 0;
        myhtml_collection_destroy(collection);
        return n;
    }
    // Every selector once; answers the number of elements found.
    size_t FindAll() {
        size_t found = 0;
        for (mycss_selectors_list_t* list : lists_) {
            myhtml_collection_t* collection = nullptr;
            modest_finder_by_selectors_list(finder_, myhtml_tree_get_document(tree_), list, &collection);
            if (collection) found += collection->length;
            myhtml_collection_destroy(collection);
        }
        return found;
    }

private:
    myhtml_t* myhtml_ = nullptr;
    myhtml_tree_t* tree_ = nullptr;
    mycss_t* mycss_ = nullptr;
    mycss_entry_t* entry_ = nullptr;
    modest_finder_t* finder_ = nullptr;
    std::vector<mycss_selectors_list_t*> lists_;
};

void BM_SelectElementsBesideModest(benchmark::State& state) {
    const std::string& page = DevicesPage();
    const html::testing::ElementTree tree = html::testing::BuildElementTree(page);
    std::vector<std::unique_ptr<TGlimmetCssSelectorList>> lists;
    for (const char* text : kSelectors) {
        const TGlimmetCssTokenList tokens = ParseCssComponentValues(text, kCssBuildComponentValues);
        lists.push_back(ParseSelectorList(tokens, 0, tree.document->QuirksMode()));
        if (lists.back()->size() != 1) return state.SkipWithError((std::string("we refused ") + text).c_str());
    }
    ModestSide modest(page);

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
        oursSeconds.push_back(bench::Seconds(start));
        state.SetIterationTime(oursSeconds.back());
        start = bench::Clock::now();
        modestFound = modest.FindAll();
        modestSeconds.push_back(bench::Seconds(start));
    }
    const double count = double(std::size(kSelectors));
    state.counters["ours found"] = double(oursFound);
    state.counters["modest found"] = double(modestFound);
    state.counters["ours selectors/s"] = count / bench::Median(oursSeconds);
    quenvail::testsupport::ReportBesidePeer(state, count / bench::Median(oursSeconds),
                                            count / bench::Median(modestSeconds), "modest selectors/s", "modest",
                                            kGoal, "devices.html, 12 selectors: ");
}
BENCHMARK(BM_SelectElementsBesideModest)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
