// The main window's status line redrawn every 500 ms: an update that changes one label in
// place beside one whose changed class rebuilds the page, and a steady update, on a view in
// a window of a private desktop (skipped without one).
//
//   app_bench --benchmark_filter=StatusLine

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/views/GUI.FormHtmlView.h"
#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.Forms.h"
#include "tests/desktop/DesktopSession.h"

namespace quenvail::app {
namespace {

// One desktop and one shown view for all the runs.
struct TStatusBench {
    // Members are destroyed in reverse order, so the view goes first, then the form, and the
    // desktop session they are shown on goes last.
    std::unique_ptr<testsupport::DesktopSession> session;
    std::unique_ptr<widgets::TForm> form;
    std::unique_ptr<TGlimmetHtmlView> view;
    std::string skip;

    // Either early return leaves view null and the reason in skip; Run tests view to tell whether
    // the setup succeeded.
    TStatusBench() {
        session = std::make_unique<testsupport::DesktopSession>(testsupport::DesktopOptions{});
        if (!session->Available()) {
            skip = "no desktop session: " + session->SkipReason();
            return;
        }
        if (!widgets::Application().Initialize(nullptr, nullptr, &skip)) return;
        skip.clear();
        form = std::make_unique<widgets::TForm>();
        view = std::make_unique<TGlimmetHtmlView>();
        view->SetWidth(900);
        form->Client().Insert(view->Control());
        form->Show();
        widgets::Application().ProcessMessages();
    }
};

// Built on the first call and shared by all three benchmarks, so a run starts with whatever page
// the previous one left in the view.
TStatusBench& StatusBench() {
    static TStatusBench bench;
    return bench;
}

// count changes only the text of the first part, while scanning changes the class, picture and
// text of the last; the other two stay constant.
std::vector<TStatusPart> Parts(int count, bool scanning) {
    std::vector<TStatusPart> parts(4);
    MakeStatusPart(parts[0], "known", "n", "STATUS_KNOWN_SVG", std::to_string(count) + " known devices");
    MakeStatusPart(parts[1], "unknown", "n", "STATUS_UNKNOWN_SVG", "2 unknown devices");
    MakeStatusPart(parts[2], "next", "n", "STATUS_CLOCK_SVG", "Next scan in 28 minutes");
    MakeChipPart(parts[3], scanning ? "scan" : "idle", scanning ? "STATUS_SCAN_SVG" : "STATUS_STOP_SVG",
                 scanning ? "Scanning" : "Idle");
    parts[3].Href = "qvl:settings";
    return parts;
}

const std::string kCss = ".line{display:flex;gap:12px;align-items:center}.chip{padding:2px 8px;border-radius:9px}";

void Run(benchmark::State& state, const std::function<std::vector<TStatusPart>(int64_t)>& parts) {
    TStatusBench& bench = StatusBench();
    if (!bench.view) {
        state.SkipWithError(bench.skip.c_str());
        return;
    }
    TGlimmetHtmlView& view = *bench.view;
    // Shown before timing so that the switch from an earlier run's page is not measured. Index -1
    // gives "-1 known devices" in place and "idle" for the rebuild, so iteration 0 already differs
    // from it.
    view.ShowStatusParts(kCss, parts(-1));
    // The view's counts carry over between runs, so the counters report differences: totals for
    // this run, not per iteration.
    const uint64_t loads = view.PageLoads, updates = view.PartUpdates;
    int64_t i = 0;
    for (auto _ : state) view.ShowStatusParts(kCss, parts(i++));
    state.counters["page_loads"] = static_cast<double>(view.PageLoads - loads);
    state.counters["parts_replaced"] = static_cast<double>(view.PartUpdates - updates);
}

void BM_StatusLineInPlace(benchmark::State& state) {
    // The text differs on each pass, even at the wrap from 999 to 0.
    Run(state, [](int64_t i) { return Parts(static_cast<int>(i % 1000), false); });
}
BENCHMARK(BM_StatusLineInPlace)->Unit(benchmark::kMicrosecond);

void BM_StatusLineRebuild(benchmark::State& state) {
    // Even passes give "scan" and odd ones "idle", so the chip's class changes every time.
    Run(state, [](int64_t i) { return Parts(7, i % 2 == 0); });
}
BENCHMARK(BM_StatusLineRebuild)->Unit(benchmark::kMicrosecond);

void BM_StatusLineSteady(benchmark::State& state) {
    Run(state, [](int64_t) { return Parts(7, false); });
}
BENCHMARK(BM_StatusLineSteady)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quenvail::app
