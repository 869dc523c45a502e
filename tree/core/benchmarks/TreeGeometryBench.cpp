// The node at a position among 1,000,000 shown rows of 24 pixels, with the position cache
// built, beside gtk_tree_view_get_path_at_pos of a realized fixed-height GtkTreeView over a
// GtkListStore of the same rows, in the same run (needs a display: run under xvfb-run).
// Figures are lookups per second at the same random rows (the view's rows are as high as
// its theme makes them); the goal is at least a fifth of the view's rate. The time the worker takes to fill the cache is reported.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/BenchmarkPeer.h"
#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/CacheWait.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace {

using namespace quenvail;

constexpr int kRows = 1000000;
constexpr int kRowHeight = 24;
constexpr int kLookups = 200000;

// Random rows and a point inside each, as a fraction of the row.
struct TPosition {
    int32_t Row;
    double Within;
    int32_t Y(int32_t rowHeight) const { return Row * rowHeight + static_cast<int32_t>(Within * rowHeight); }
};

std::vector<TPosition> RandomPositions() {
    std::mt19937 random(1079);
    // Away from the rows' edges, where the view's rounding of its scroll position decides.
    std::uniform_real_distribution<double> within(0.25, 0.75);
    std::vector<TPosition> positions(kLookups);
    for (auto& p : positions) p = {static_cast<int32_t>(random() % kRows), within(random)};
    return positions;
}

// Lookups per second of the view, or 0 when no display is available.
double GtkTreeViewLookupsPerSecond(const std::vector<TPosition>& positions) {
    if (!gtk_init_check(nullptr, nullptr)) return 0;
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    for (int i = 0; i < kRows; ++i) gtk_list_store_insert_with_values(store, nullptr, -1, 0, "row", -1);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
    gtk_cell_renderer_set_fixed_size(renderer, -1, kRowHeight);
    GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes("Row", renderer, "text", 0, nullptr);
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(column, 200);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view), TRUE);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 400);
    gtk_widget_show_all(window);
    while (gtk_events_pending()) gtk_main_iteration();
    GtkTreePath* path = nullptr;
    double best = 0;
    int found = 0;
    // The view answers for positions in its window only: it is scrolled to each position
    // first, and only the look-up is timed.
    GtkAdjustment* vertical = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
    // The theme adds its row separator to the renderer's height: the view's own rows.
    const auto rowHeight = static_cast<int32_t>(gtk_adjustment_get_upper(vertical) / kRows);
    for (int round = 0; round < 3; ++round) {
        found = 0;
        std::chrono::steady_clock::duration spent{};
        for (const TPosition& p : positions) {
            const int32_t y = p.Y(rowHeight);
            gtk_adjustment_set_value(vertical, std::max(0, y - 100));
            const int32_t windowY = y - static_cast<int32_t>(gtk_adjustment_get_value(vertical));
            const auto start = std::chrono::steady_clock::now();
            const gboolean hit = gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), 10, windowY, &path, nullptr, nullptr, nullptr);
            spent += std::chrono::steady_clock::now() - start;
            if (hit) {
                found += gtk_tree_path_get_indices(path)[0] == p.Row;
                gtk_tree_path_free(path);
            }
        }
        best = std::max(best, kLookups / std::chrono::duration<double>(spent).count());
    }
    gtk_widget_destroy(window);
    g_object_unref(store);
    while (gtk_events_pending()) gtk_main_iteration();
    // A view that answered for fewer positions did less work: its figure would not compare.
    return found == kLookups ? best : -1;
}

void BM_NodeAtPositionBesideGtkTreeView(benchmark::State& state) {
    const std::vector<TPosition> positions = RandomPositions();
    tree::testing::FakeTreeHost host;
    tree::TBaseRamulTree t(host);
    t.SetDefaultNodeHeight(kRowHeight);
    t.SetRootNodeCount(kRows);
    // The fill on the worker, from the queuing to the cache in use.
    t.InvalidateCache();
    const auto fillStart = std::chrono::steady_clock::now();
    t.ValidateCache();
    if (!tree::testing::WaitForCache(t)) {
        state.SkipWithError("the position cache was not built");
        return;
    }
    const double fillMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - fillStart).count();
    double ours = 0;
    int64_t wrong = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const TPosition& p : positions) {
            int32_t top;
            tree::PRamulNode node = t.GetNodeAt(0, p.Y(kRowHeight), false, top);
            wrong += !node || top != p.Row * kRowHeight;
            benchmark::DoNotOptimize(node);
        }
        const double seconds = testsupport::SecondsSince(start);
        ours = std::max(ours, kLookups / seconds);
    }
    const double theirs = GtkTreeViewLookupsPerSecond(positions);
    if (theirs == 0) {
        state.SkipWithError("no display for the GtkTreeView (run under xvfb-run)");
        return;
    }
    if (theirs < 0) {
        state.SkipWithError("the GtkTreeView did not answer every position");
        return;
    }
    testsupport::ReportBesidePeer(state, ours, theirs, "GtkTreeView lookups/s", "GtkTreeView", 0.2);
    state.counters["lookups/s"] = ours;
    state.counters["fill ms"] = fillMs;
    state.counters["wrong"] = static_cast<double>(wrong);
}
BENCHMARK(BM_NodeAtPositionBesideGtkTreeView)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
