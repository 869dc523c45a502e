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

namespace {

using namespace quenvail;

constexpr int kColumns = 7;
constexpr int kPaintRows = 40;
constexpr int kFitRows = 100000;
constexpr int kViewWidth = 1000, kViewHeight = 700;
constexpr int kColumnWidth = kViewWidth / kColumns;
constexpr int kRepaints = 50;

// The cell texts both sides show: a device list's kinds of values.
std::string CellText(int row, int column) {
    switch (column) {
        case 0: return "Device " + std::to_string(row);
        case 1: return "10.0." + std::to_string(row / 250) + "." + std::to_string(row % 250 + 1);
        case 2: return "00:1a:2b:" + std::to_string(10 + row % 90) + ":4c:" + std::to_string(10 + row % 77);
        case 3: return row % 3 == 0 ? "Router" : row % 3 == 1 ? "Printer" : "Workstation";
        case 4: return std::to_string(row % 1000) + " ms";
        case 5: return "host-" + std::to_string(row) + ".lan";
        default: return row % 2 == 0 ? "online" : "offline since 12:0" + std::to_string(row % 10);
    }
}

std::vector<std::vector<std::string>> Texts(int rows) {
    std::vector<std::vector<std::string>> texts(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kColumns; ++c) texts[static_cast<size_t>(r)].push_back(CellText(r, c));
    return texts;
}

// ---- Ours ------------------------------------------------------------------------------

// A string tree of rows x 7 columns with a visible header, in a 1000 x 700 window.
struct TBenchTree {
    tree::render::THeadlessTreeHost host;
    tree::TRamulStringTree tree{host};
    std::vector<std::vector<std::string>> texts;

    explicit TBenchTree(int rows) : texts(Texts(rows)) {
        host.clientSize = {kViewWidth, kViewHeight};
        tree.OnGetText = [this](tree::TBaseRamulTree*, tree::PRamulNode node, tree::TColumnIndex column,
                                tree::TRSTTextType type, std::string& text) {
            if (type == tree::TRSTTextType::ttStatic) return;
            uint64_t row = 0;
            std::memcpy(&row, tree.NodeData(node), sizeof row);
            text = texts[row][static_cast<size_t>(column < 0 ? 0 : column)];
        };
        tree.SetNodeDataSize(sizeof(uint64_t));
        for (int c = 0; c < kColumns; ++c) {
            tree::TRamulTreeColumn& column = tree.Header().Columns().Add();
            column.SetWidth(kColumnWidth);
            column.SetText("Column " + std::to_string(c + 1));
        }
        auto options = tree.Header().Options();
        options.Include(tree::TRTHeaderOption::hoVisible);
        tree.Header().SetOptions(options);
        tree.BeginUpdate();
        for (int r = 0; r < rows; ++r) tree.AddChildNode(nullptr, static_cast<uint64_t>(r));
        tree.EndUpdate();
    }
};

// ---- The view ----------------------------------------------------------------------------

// A realized GtkTreeView of 7 text columns over the texts in a 1000 x 700 window.
struct TGtkView {
    GtkListStore* store = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    std::vector<GtkTreeViewColumn*> columns;

    TGtkView(int rows, GtkTreeViewColumnSizing sizing) {
        GType types[kColumns];
        for (GType& t : types) t = G_TYPE_STRING;
        store = gtk_list_store_newv(kColumns, types);
        for (int r = 0; r < rows; ++r) {
            GtkTreeIter iter;
            gtk_list_store_append(store, &iter);
            for (int c = 0; c < kColumns; ++c) gtk_list_store_set(store, &iter, c, CellText(r, c).c_str(), -1);
        }
        view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
        for (int c = 0; c < kColumns; ++c) {
            GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
            const std::string title = "Column " + std::to_string(c + 1);
            GtkTreeViewColumn* column =
                gtk_tree_view_column_new_with_attributes(title.c_str(), renderer, "text", c, nullptr);
            gtk_tree_view_column_set_sizing(column, sizing);
            if (sizing == GTK_TREE_VIEW_COLUMN_FIXED) gtk_tree_view_column_set_fixed_width(column, kColumnWidth);
            gtk_tree_view_column_set_resizable(column, TRUE);
            gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
            columns.push_back(column);
        }
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_container_add(GTK_CONTAINER(scrolled), view);
        gtk_container_add(GTK_CONTAINER(window), scrolled);
        gtk_window_set_default_size(GTK_WINDOW(window), kViewWidth, kViewHeight);
        gtk_widget_show_all(window);
        Settle();
    }
    ~TGtkView() {
        gtk_widget_destroy(window);
        g_object_unref(store);
        Settle();
    }
    static void Settle() {
        while (gtk_events_pending()) gtk_main_iteration();
    }
};

// ---- The repaint -------------------------------------------------------------------------

// Rounds of both sides take turns, so that a busy machine slows both alike; each side's
// figure is the median of its rounds.
constexpr int kRounds = 7;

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
        for (int round = 0; round < kRounds; ++round) {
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
