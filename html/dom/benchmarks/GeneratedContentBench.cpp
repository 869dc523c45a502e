// A style refresh of a 2,000-item list whose items each have a ::before element with a
// string and a counter that the refresh leaves as they were: the generated elements keep
// their children (checked after the run: the same objects, none set aside). The same list
// without ::before rules is refreshed beside it in the same run; the extra cost is the
// generated elements' own styling and that of their runs (five per item, against the
// item's three). No outside peer does this; the figure is the ratio to the plain list (no
// goal).
// The refresh is the re-cascade every element replays (RefreshStyles) and the computed
// values (ComputeStyles), medians of the iterations.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElBeforeAfter.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/tests/RecordingContainer.h"
#include "tests/support/BenchmarkPeer.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

constexpr int kItems = 2000;
constexpr int kGeneratedContentRuns = 21;

std::string GeneratedListPage() {
    std::string html = "<!DOCTYPE html><html><body><ol class=devices>";
    for (int i = 0; i < kItems; ++i) html += "<li class=dev>device " + std::to_string(i) + "</li>";
    return html + "</ol></body></html>";
}

constexpr const char* kListSheet =
    "ol.devices { counter-reset: item } li.dev { counter-increment: item; color: #333 } li.dev:hover { color: red }";
constexpr const char* kBeforeRule = " li.dev::before { content: \"\\25B8  \" counter(item) \". \"; color: #999 }";

struct ListDocument {
    html::testing::RecordingContainer container;
    std::unique_ptr<TGlimmetDocument> document;

    explicit ListDocument(const std::string& sheet) {
        container.Quiet = true;
        container.Features.width = 800;
        container.Features.height = 600;
        document = TGlimmetDocument::CreateFromString(GeneratedListPage(), &container, "", sheet);
        if (!document->Root()) throw std::runtime_error("the list page has no root");
    }
    // Seconds of one refresh of every element.
    double Refresh() const {
        const auto start = std::chrono::steady_clock::now();
        document->Root()->RefreshStyles();
        document->Root()->ComputeStyles(true);
        return testsupport::SecondsSince(start);
    }
};

// The generated elements with their children, in document order.
std::vector<std::pair<TGlimmetElBeforeAfterBase*, std::vector<TGlimmetElement*>>> Generated(TGlimmetDocument& document) {
    std::vector<std::pair<TGlimmetElBeforeAfterBase*, std::vector<TGlimmetElement*>>> found;
    document.ForEachElement([&found](TGlimmetElement* element) {
        if (auto* generated = dynamic_cast<TGlimmetElBeforeAfterBase*>(element))
            found.emplace_back(generated, generated->Children());
    });
    return found;
}

void BM_ListRefreshWithUnchangedBefore(benchmark::State& state) {
    RegisterGeneratedContent();
    const ListDocument withBefore(std::string(kListSheet) + kBeforeRule);
    const ListDocument plain(kListSheet);
    const auto before = Generated(*withBefore.document);
    if (before.size() != static_cast<size_t>(kItems)) {
        state.SkipWithError("not every item has its ::before element");
        return;
    }
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        double seconds = 0;
        for (int run = 0; run < kGeneratedContentRuns; ++run) {
            ours.push_back(withBefore.Refresh());
            theirs.push_back(plain.Refresh());
            seconds += ours.back();
        }
        state.SetIterationTime(seconds / kGeneratedContentRuns);
    }
    size_t kept = 0, retired = 0;
    for (const auto& [generated, children] : before) {
        kept += generated->Children() == children && !children.empty() ? 1 : 0;
        retired += generated->RetiredCount();
    }
    SetPseudoElementFactory(nullptr);
    state.counters["items"] = kItems;
    state.counters["children kept"] = double(kept);
    state.counters["retired"] = double(retired);
    state.counters["ms per refresh"] = testsupport::Median(ours) * 1e3;
    testsupport::ReportBesidePeer(state, testsupport::Median(ours) * 1e3, testsupport::Median(theirs) * 1e3,
                                  "plain list ms", "plain", 0);
}
BENCHMARK(BM_ListRefreshWithUnchangedBefore)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
