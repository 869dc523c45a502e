// Moving a column and laying the header out again (spring columns and the auto-size column
// on), 1,000 times over 64 columns, beside gtk_tree_view_move_column_after on a realized
// 64-column GtkTreeView in the same run (needs a display: run under xvfb-run). Figures are
// moves per second; the goal is at least the view's rate. The rate of ColumnAtPoint over
// random points is reported beside it.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/BenchmarkPeer.h"
#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace {

using namespace quenvail;

constexpr int kHeaderColumns = 64;
constexpr int kMoves = 1000;
constexpr int kPoints = 1000000;

// The column moved and the place it goes to in each step, the same for both sides.
std::vector<std::pair<int, int>> Moves() {
    std::mt19937 random(1080);
    std::vector<std::pair<int, int>> moves(kMoves);
    for (auto& m : moves)
        m = {static_cast<int>(random() % kHeaderColumns), static_cast<int>(random() % kHeaderColumns)};
    return moves;
}

// Moves per second of the view, or 0 when no display is available.
double GtkTreeViewMovesPerSecond(const std::vector<std::pair<int, int>>& moves) {
    if (!gtk_init_check(nullptr, nullptr)) return 0;
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    for (int i = 0; i < 20; ++i) gtk_list_store_insert_with_values(store, nullptr, -1, 0, "row", -1);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    std::vector<GtkTreeViewColumn*> columns;
    for (int i = 0; i < kHeaderColumns; ++i) {
        GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
        GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes("Column", renderer, "text", 0, nullptr);
        gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_fixed_width(column, 50);
        gtk_tree_view_column_set_reorderable(column, TRUE);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
        columns.push_back(column);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 400);
    gtk_widget_show_all(window);
    while (gtk_events_pending()) gtk_main_iteration();
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& [moved, target] : moves) {
            GtkTreeViewColumn* after = moved == target ? nullptr : columns[static_cast<size_t>(target)];
            gtk_tree_view_move_column_after(GTK_TREE_VIEW(view), columns[static_cast<size_t>(moved)], after);
        }
        // The view lays its columns out when it next sizes itself.
        gtk_widget_queue_resize(view);
        while (gtk_events_pending()) gtk_main_iteration();
        best = std::max(best, kMoves / testsupport::SecondsSince(start));
    }
    gtk_widget_destroy(window);
    g_object_unref(store);
    while (gtk_events_pending()) gtk_main_iteration();
    return best;
}

void BM_MoveColumnBesideGtkTreeView(benchmark::State& state) {
    const std::vector<std::pair<int, int>> moves = Moves();
    tree::testing::FakeTreeHost host;
    host.clientSize = {800, 400};
    tree::TBaseRamulTree t(host);
    tree::TRTHeader& header = t.Header();
    tree::TRamulTreeColumns& columns = header.Columns();
    for (int i = 0; i < kHeaderColumns; ++i) {
        tree::TRamulTreeColumn& column = columns.Add();
        if (i % 4 == 0) column.SetOptions(column.Options() | tree::TRTColumnOption::coAutoSpring);
        if (i < 2) column.SetFixed(true);
    }
    header.SetOptions(header.Options() | tree::TRTHeaderOption::hoVisible | tree::TRTHeaderOption::hoAutoSpring |
                      tree::TRTHeaderOption::hoAutoResize);
    header.FixedAreaConstraints().SetMaxWidthPercent(30);
    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        int step = 0;
        for (const auto& [moved, target] : moves) {
            columns[moved].SetPosition(static_cast<uint32_t>(target));
            // The window breathes by a pixel: springs, the auto-size column and the limits.
            host.clientSize.Width = 800 + (++step & 1);
            header.ApplySpring();
            header.RecomputeHeaderLayout();
        }
        ours = std::max(ours, kMoves / testsupport::SecondsSince(start));
    }
    std::mt19937 random(80);
    const int32_t total = columns.TotalColumnsWidth();
    std::vector<int32_t> xs(kPoints);
    for (auto& x : xs) x = static_cast<int32_t>(random() % static_cast<uint32_t>(total + 20));
    const auto start = std::chrono::steady_clock::now();
    int64_t hits = 0;
    for (int32_t x : xs) hits += columns.ColumnAtPoint({x, 10}, false) >= 0;
    const double pointsPerSecond = kPoints / testsupport::SecondsSince(start);
    const double theirs = GtkTreeViewMovesPerSecond(moves);
    if (theirs == 0) {
        state.SkipWithError("no display for the GtkTreeView (run under xvfb-run)");
        return;
    }
    testsupport::ReportBesidePeer(state, ours, theirs, "GtkTreeView moves/s", "GtkTreeView", 1.0);
    state.counters["moves/s"] = ours;
    state.counters["ColumnAtPoint/s"] = pointsPerSecond;
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_MoveColumnBesideGtkTreeView)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
