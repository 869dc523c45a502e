// Page Down with its repaint in the tree's window on the drawn control, beside a fixed-height
// GtkTreeView over a GtkListStore of the same texts, in the same run (needs a display: run
// under xvfb-run). Both show 100,000 rows of 7 columns in a 1000 x 700 window; one step is
// the offset change (ours: the Page Down key, which also moves the focus; the view's: its
// vertical adjustment moved by a page) and then gtk_widget_draw of the widget onto an image
// surface. Rounds of the two sides take turns; figures are steps per second, and the goal
// is at least the view's rate.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Forms.h"
#include "tests/support/BenchmarkPeer.h"
#include "tree/host/Ramulet.DrawnTreeHost.h"
#include "tree/core/benchmarks/TreeBenchViews.h"

namespace {

using namespace quenvail;

using tree::bench::kColumns;
constexpr int kPageDownRows = 100000;
constexpr int kWidth = 1000, kHeight = 700, kPageDownColumnWidth = kWidth / kColumns;
constexpr int kSteps = 40, kPageDownRounds = 7;

// The tree in a shown form, as the demo shows it.
struct TOurs : tree::bench::TBenchTree<tree::TDrawnTreeHost> {
    widgets::TForm form;

    TOurs() : tree::bench::TBenchTree<tree::TDrawnTreeHost>(kPageDownRows, kPageDownColumnWidth) {
        host.Attach(&tree);
        host.Control().Control().SetExpand(true);
        form.SetSize(kWidth, kHeight);
        form.Client().Insert(host.Control().Control());
        form.Show();
        tree::bench::Settle();
        tree.SetFocusedNode(tree.FirstVisibleNode());
    }
};

// A fixed-height GtkTreeView over the same texts.
struct TTheirs : tree::bench::TGtkView {
    GtkAdjustment* vertical;
    TTheirs()
        : tree::bench::TGtkView(kPageDownRows, GTK_TREE_VIEW_COLUMN_FIXED, kWidth, kHeight, kPageDownColumnWidth, true),
          vertical(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view))) {}
};

void BM_PageDownWithRepaintBesideGtkTreeView(benchmark::State& state) {
    std::string failure;
    if (!widgets::Application().Initialize(nullptr, nullptr, &failure)) {
        state.SkipWithError(("no display for the windows (run under xvfb-run): " + failure).c_str());
        return;
    }
    TOurs ours;
    TTheirs theirs;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    const auto draw = [&](const std::function<void(cairo_t*)>& paint) {
        cairo_t* cr = cairo_create(surface);
        paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    };
    const auto oursStep = [&] {
        ours.tree.KeyDownAt(widgets::keys::VK_NEXT, {});
        draw([&](cairo_t* cr) { ours.host.Control().RenderTo(cr); });
    };
    const auto theirsStep = [&] {
        GtkAdjustment* a = theirs.vertical;
        gtk_adjustment_set_value(a, gtk_adjustment_get_value(a) + gtk_adjustment_get_page_size(a));
        draw([&](cairo_t* cr) { gtk_widget_draw(theirs.view, cr); });
    };
    // Each round starts from the top; the steps stay far from the end of 100,000 rows.
    const auto rate = [](const std::function<void()>& toTop, const std::function<void()>& step) {
        toTop();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; ++i) step();
        return kSteps / testsupport::SecondsSince(start);
    };
    const auto oursTop = [&] { ours.tree.KeyDownAt(widgets::keys::VK_HOME, {}); };
    const auto theirsTop = [&] { gtk_adjustment_set_value(theirs.vertical, 0); };
    oursStep();  // fonts and caches warm on both sides
    theirsStep();
    std::vector<double> oursRates, theirsRates;
    for (auto _ : state) {
        for (int round = 0; round < kPageDownRounds; ++round) {
            oursRates.push_back(rate(oursTop, oursStep));
            theirsRates.push_back(rate(theirsTop, theirsStep));
        }
    }
    cairo_surface_destroy(surface);
    // Each step really moved: the last round ended far down the list.
    if (ours.tree.OffsetY() >= 0 || gtk_adjustment_get_value(theirs.vertical) <= 0) {
        state.SkipWithError("a side did not scroll");
        return;
    }
    const double oursRate = testsupport::Median(oursRates);
    testsupport::ReportBesidePeer(state, oursRate, testsupport::Median(theirsRates), "GtkTreeView steps/s",
                                  "GtkTreeView", 1.0);
    state.counters["steps/s"] = oursRate;
}
BENCHMARK(BM_PageDownWithRepaintBesideGtkTreeView)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
