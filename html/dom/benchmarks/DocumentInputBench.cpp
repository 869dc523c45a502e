// Input on a long device list: 5,000 laid-out block rows with text (920 KB of HTML) and
// a .row:hover rule. One hover step moves the pointer to the next row, which takes :hover
// from the old row, gives it to the new one and refreshes the styles that depend on it; the
// full restyle of the same document is timed in the same run as the yardstick (no outside
// program does this). The hit test that finds the row, timed alone, shows its share. Each
// run takes 100 steps from its own third of the list. Figures are per second of wall time, medians of the runs; the goal is
// one hover step at most 0.05 times one restyle (a ratio of at least 20). The second
// benchmark times GetSelectedText after SelectAll on the same list.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/dom/tests/RecordingContainer.h"
#include "html/layout/Glimmet.LayoutClasses.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "tests/support/BenchmarkPeer.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

constexpr int kRows = 5000;
constexpr float kWidth = 800;
constexpr int kStepsPerRun = 100;
constexpr int kRuns = 3;
constexpr double kDocumentInputGoal = 20;  // restyle time over hover step time

constexpr const char* kSheet =
    "body { margin: 0; font-size: 13px } .row { padding: 2px 6px; border-bottom: 1px solid #ddd }"
    " .row:hover { background: #eef; color: #a00 } .row .ip { color: #357 } .row.off { color: #888 }";

// Rows of about 200 bytes: a name, an address, a hardware address, a vendor and a note.
std::string ListPage() {
    std::string html = "<!DOCTYPE html><html><body><div id=list>";
    for (int i = 0; i < kRows; ++i) {
        const std::string n = std::to_string(i);
        html += std::string("<div class=\"row") + (i % 9 == 4 ? " off" : "") + "\"><b>device-" + n +
                "</b> <span class=ip>10.77." + std::to_string(i / 250) + "." + std::to_string(i % 250) +
                "</span> 52:54:00:" + std::to_string(10 + i % 89) + ":" + std::to_string(10 + i % 83) +
                ":" + std::to_string(10 + i % 79) + " Example Networks Ltd, seen on the office switch, port " +
                std::to_string(i % 48) + ", answering ping and name queries</div>\n";
    }
    return html + "</div></body></html>";
}

struct ListView {
    html::testing::RecordingContainer container;
    std::unique_ptr<TGlimmetDocument> document;
    std::vector<TGlimmetPosition> redraw;
    std::vector<float> rowMiddles;  // the y of each row's middle, document coordinates

    ListView() {
        RegisterLayoutClasses();
        container.Quiet = true;
        container.Features.width = kWidth;
        container.Features.height = 600;
        document = TGlimmetDocument::CreateFromString(ListPage(), &container, "", kSheet);
        LayOut();
    }
    void LayOut() {
        document->Render(kWidth);
        rowMiddles.clear();
        TGlimmetElement* list = document->GetElementById("list");
        if (!list) throw std::runtime_error("the list page has no list");
        for (const TGlimmetElement* row : list->Children())
            if (const TGlimmetRenderItem* item = row->FirstRenderItem()) {
                const TGlimmetPosition box = item->GetBorderBoxPlacement();
                rowMiddles.push_back(box.y + box.height / 2);
            }
        if (rowMiddles.size() != static_cast<size_t>(kRows)) throw std::runtime_error("not every row is laid out");
    }
};

void BM_HoverStepBesideRestyle(benchmark::State& state) {
    ListView view;
    std::vector<double> stepRates, restyleRates, hitSeconds;
    size_t row = 0, refreshed = 0;
    for (auto _ : state) {
        double seconds = 0;
        for (int run = 0; run < kRuns; ++run) {
            // Each run moves row by row from its own part of the list: the hit test walks the
            // rows from the last, so its cost depends on where the pointer is.
            row = static_cast<size_t>(run) * view.rowMiddles.size() / kRuns;
            const auto start = std::chrono::steady_clock::now();
            for (int step = 0; step < kStepsPerRun; ++step, row = (row + 1) % view.rowMiddles.size())
                refreshed += view.document->OnMouseOver(view.redraw, 100, view.rowMiddles[row], 100,
                                                        view.rowMiddles[row]);
            const double stepSeconds = testsupport::SecondsSince(start);
            seconds += stepSeconds;
            stepRates.push_back(kStepsPerRun / stepSeconds);

            // The hit test alone over the same rows, to show which part of a step costs what.
            const auto hitStart = std::chrono::steady_clock::now();
            for (int step = 0; step < kStepsPerRun; ++step) {
                const float y = view.rowMiddles[(row + static_cast<size_t>(step)) % view.rowMiddles.size()];
                benchmark::DoNotOptimize(view.document->RootRenderItem()->GetElementByPoint({}, 100, y, 100, y));
            }
            hitSeconds.push_back(testsupport::SecondsSince(hitStart) / kStepsPerRun);

            const auto restyleStart = std::chrono::steady_clock::now();
            view.document->Restyle();
            restyleRates.push_back(1 / testsupport::SecondsSince(restyleStart));
            view.LayOut();  // the rows' boxes again for the next hover steps; not timed
        }
        state.SetIterationTime(seconds / kRuns);
    }
    state.counters["rows"] = kRows;
    state.counters["steps that refreshed"] = double(refreshed);
    state.counters["hover steps/s"] = testsupport::Median(stepRates);
    state.counters["us per hover step"] = 1e6 / testsupport::Median(stepRates);
    state.counters["us per hit test"] = 1e6 * testsupport::Median(hitSeconds);
    state.counters["ms per restyle"] = 1e3 / testsupport::Median(restyleRates);
    testsupport::ReportBesidePeer(state, testsupport::Median(stepRates), testsupport::Median(restyleRates),
                                  "restyles/s", "restyle", kDocumentInputGoal, "steps per restyle: ");
}
BENCHMARK(BM_HoverStepBesideRestyle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SelectedTextOfTheWholeList(benchmark::State& state) {
    ListView view;
    size_t bytes = 0;
    for (auto _ : state) {
        view.document->SelectAll();
        const std::string text = view.document->GetSelectedText();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["text bytes"] = double(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_SelectedTextOfTheWholeList)->Unit(benchmark::kMillisecond);

}  // namespace
