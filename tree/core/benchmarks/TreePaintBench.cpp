// The string tree's painting and column fitting beside a GtkTreeView of seven
// GtkCellRendererText columns over the same texts, in the same run (needs a display: run
// under xvfb-run):
// - a full repaint of 40 rows x 7 columns in a 1000 x 700 view onto an image surface, ours
//   through the tree's paint entry, the view's through gtk_widget_draw;
// - fitting every column over 100,000 rows, ours with AutoFitColumns(smaAllColumns) from
//   unmeasured rows (it fits to the rows in view; a fit measuring every row is reported
//   beside it), the view's with gtk_tree_view_columns_autosize until its rows are sized.
// Rounds of the two sides take turns. Figures are operations per second; the goal is at
// least the view's rate (our time at most the view's).

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/BenchmarkPeer.h"
#include "tree/strings/Ramulet.Core.StringTree.h"
#include "tree/tools/HeadlessTreeHost.h"
#include "tree/tools/TreeRenderSurface.h"
#include "tree/core/benchmarks/TreeBenchViews.h"

namespace {

using namespace quenvail;

using tree::bench::kColumns;
constexpr int kPaintRows = 40;
constexpr int kFitRows = 100000;
constexpr int kViewWidth = 1000, kViewHeight = 700;
constexpr int kColumnWidth = kViewWidth / kColumns;
constexpr int kRepaints = 50;

// A string tree of rows x 7 columns with a visible header, in a 1000 x 700 window.
struct TBenchTree : tree::bench::TBenchTree<tree::render::THeadlessTreeHost> {
    explicit TBenchTree(int rows) : tree::bench::TBenchTree<tree::render::THeadlessTreeHost>(rows, kColumnWidth) {
        host.clientSize = {kViewWidth, kViewHeight};
        tree.HandleResize();
    }
};

// A realized GtkTreeView of 7 text columns over the texts in a 1000 x 700 window.
struct TGtkView : tree::bench::TGtkView {
    TGtkView(int rows, GtkTreeViewColumnSizing sizing)
        : tree::bench::TGtkView(rows, sizing, kViewWidth, kViewHeight, kColumnWidth) {}
    static void Settle() { tree::bench::Settle(); }
};

// ---- The repaint -------------------------------------------------------------------------

// Rounds of both sides take turns, so that a busy machine slows both alike; each side's
// figure is the median of its rounds.
constexpr int kPaintRounds = 7;

void BM_FullRepaintBesideGtkTreeView(benchmark::State& state) {
    if (!gtk_init_check(nullptr, nullptr)) {
        state.SkipWithError("no display for the GtkTreeView (run under xvfb-run)");
        return;
    }
    TBenchTree t(kPaintRows);
    tree::render::TRenderSurface surface(kViewWidth, kViewHeight, 1.0);
    TGtkView v(kPaintRows, GTK_TREE_VIEW_COLUMN_FIXED);
    cairo_surface_t* gtkSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kViewWidth, kViewHeight);
    const auto gtkDraw = [&] {
        cairo_t* cr = cairo_create(gtkSurface);
        gtk_widget_draw(v.view, cr);
        cairo_destroy(cr);
        cairo_surface_flush(gtkSurface);
    };
    const auto rate = [](const auto& repaint) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRepaints; ++i) repaint();
        return kRepaints / testsupport::SecondsSince(start);
    };
    surface.Paint(t.tree);  // fonts and caches warm on both sides
    gtkDraw();
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int round = 0; round < kPaintRounds; ++round) {
            ours.push_back(rate([&] { surface.Paint(t.tree); }));
            theirs.push_back(rate(gtkDraw));
        }
    }
    cairo_surface_destroy(gtkSurface);
    const double oursRate = testsupport::Median(ours);
    testsupport::ReportBesidePeer(state, oursRate, testsupport::Median(theirs), "GtkTreeView repaints/s",
                                  "GtkTreeView", 1.0);
    state.counters["repaints/s"] = oursRate;
}
BENCHMARK(BM_FullRepaintBesideGtkTreeView)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- Fitting the columns -------------------------------------------------------------------

// One fit from unmeasured rows and widths, in seconds.
double OursFitSeconds(TBenchTree& t, tree::TRamulAutoFitType fitType) {
    t.tree.ClearTextWidthCache();  // rows measured afresh, as the view's autosize does
    for (int c = 0; c < kColumns; ++c) t.tree.Header().Columns()[c].SetWidth(kColumnWidth);
    const auto start = std::chrono::steady_clock::now();
    t.tree.Header().AutoFitColumns(fitType);
    return testsupport::SecondsSince(start);
}

// smaAllColumns fits to the rows in view; smaNoColumn (no column asking for that) measures
// every row, the view's way, and is reported beside it.
void BM_AutoFitColumnsBesideGtkTreeView(benchmark::State& state) {
    if (!gtk_init_check(nullptr, nullptr)) {
        state.SkipWithError("no display for the GtkTreeView (run under xvfb-run)");
        return;
    }
    TBenchTree t(kFitRows);
    TGtkView v(kFitRows, GTK_TREE_VIEW_COLUMN_AUTOSIZE);
    std::vector<double> ours, everyRow, theirs;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            ours.push_back(1 / OursFitSeconds(t, tree::TRamulAutoFitType::smaAllColumns));
            everyRow.push_back(1 / OursFitSeconds(t, tree::TRamulAutoFitType::smaNoColumn));
            const auto start = std::chrono::steady_clock::now();
            gtk_tree_view_columns_autosize(GTK_TREE_VIEW(v.view));
            TGtkView::Settle();  // the view measures its rows while idle
            theirs.push_back(1 / testsupport::SecondsSince(start));
        }
    }
    const double oursRate = testsupport::Median(ours);
    testsupport::ReportBesidePeer(state, oursRate, testsupport::Median(theirs), "GtkTreeView fits/s", "GtkTreeView",
                                  1.0);
    state.counters["fits/s"] = oursRate;
    state.counters["every-row fits/s"] = testsupport::Median(everyRow);
}
BENCHMARK(BM_AutoFitColumnsBesideGtkTreeView)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
