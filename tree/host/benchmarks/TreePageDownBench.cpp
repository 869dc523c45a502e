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
#include <cstring>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.Forms.h"
#include "tests/support/BenchmarkPeer.h"
#include "tree/host/Ramulet.DrawnTreeHost.h"
#include "tree/strings/Ramulet.Core.StringTree.h"

namespace {

using namespace quenvail;

constexpr int kRows = 100000, kColumns = 7;
constexpr int kWidth = 1000, kHeight = 700, kColumnWidth = kWidth / kColumns, kRowHeight = 18;
constexpr int kSteps = 40, kRounds = 7;

std::string CellText(int row, int column) {
    switch (column) {
        case 0: return "Device " + std::to_string(row);
        case 1: return "10." + std::to_string(row / 65536) + "." + std::to_string(row / 256 % 256) + "." + std::to_string(row % 256);
        case 2: return row % 4 == 0 ? "Acme" : row % 4 == 1 ? "Globex" : row % 4 == 2 ? "Initech" : "Umbrella";
        case 3: return row % 3 == 0 ? "router" : row % 3 == 1 ? "printer" : "camera";
        case 4: return std::to_string(row % 48);
        case 5: return std::to_string(row % 60) + " min";
        default: return row % 7 == 0 ? "watched" : "";
    }
}

void Settle() {
    while (gtk_events_pending()) gtk_main_iteration();
}

// The tree in a shown form, as the demo shows it.
struct TOurs {
    widgets::TForm form;
    tree::TDrawnTreeHost host;
    tree::TRamulStringTree tree{host};
    std::vector<std::vector<std::string>> texts;

    TOurs() {
        host.Attach(&tree);
        texts.resize(kRows);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) texts[static_cast<size_t>(r)].push_back(CellText(r, c));
        tree.SetNodeDataSize(sizeof(uint64_t));
        tree.SetDefaultNodeHeight(kRowHeight);
        tree.OnGetText = [this](tree::TBaseRamulTree*, tree::PRamulNode node, tree::TColumnIndex column,
                                tree::TRSTTextType type, std::string& text) {
            if (type == tree::TRSTTextType::ttStatic) return;
            uint64_t row = 0;
            std::memcpy(&row, tree.NodeData(node), sizeof row);
            text = texts[row][static_cast<size_t>(column < 0 ? 0 : column)];
        };
        for (int c = 0; c < kColumns; ++c) {
            tree::TRamulTreeColumn& column = tree.Header().Columns().Add();
            column.SetWidth(kColumnWidth);
            column.SetText("Column " + std::to_string(c + 1));
        }
        auto options = tree.Header().Options();
        options.Include(tree::TRTHeaderOption::hoVisible);
        tree.Header().SetOptions(options);
        tree.BeginUpdate();
        for (int r = 0; r < kRows; ++r) tree.AddChildNode(nullptr, static_cast<uint64_t>(r));
        tree.EndUpdate();
        host.Control().Control().SetExpand(true);
        form.SetSize(kWidth, kHeight);
        form.Client().Insert(host.Control().Control());
        form.Show();
        Settle();
        tree.SetFocusedNode(tree.FirstVisibleNode());
    }
};

// A fixed-height GtkTreeView of 7 text columns over the same texts.
struct TTheirs {
    GtkListStore* store = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    GtkAdjustment* vertical = nullptr;

    TTheirs() {
        GType types[kColumns];
        for (GType& t : types) t = G_TYPE_STRING;
        store = gtk_list_store_newv(kColumns, types);
        for (int r = 0; r < kRows; ++r) {
            GtkTreeIter iter;
            gtk_list_store_append(store, &iter);
            for (int c = 0; c < kColumns; ++c) gtk_list_store_set(store, &iter, c, CellText(r, c).c_str(), -1);
        }
        view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
        for (int c = 0; c < kColumns; ++c) {
            const std::string title = "Column " + std::to_string(c + 1);
            GtkTreeViewColumn* column =
                gtk_tree_view_column_new_with_attributes(title.c_str(), gtk_cell_renderer_text_new(), "text", c, nullptr);
            gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
            gtk_tree_view_column_set_fixed_width(column, kColumnWidth);
            gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
        }
        gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view), TRUE);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_container_add(GTK_CONTAINER(scrolled), view);
        gtk_container_add(GTK_CONTAINER(window), scrolled);
        gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
        gtk_widget_show_all(window);
        Settle();
        vertical = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
    }
    ~TTheirs() {
        gtk_widget_destroy(window);
        g_object_unref(store);
        Settle();
    }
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
        for (int round = 0; round < kRounds; ++round) {
            oursRates.push_back(rate(oursTop, oursStep));
            theirsRates.push_back(rate(theirsTop, theirsStep));
        }
    }
    cairo_surface_destroy(surface);
    const double oursRate = testsupport::Median(oursRates);
    testsupport::ReportBesidePeer(state, oursRate, testsupport::Median(theirsRates), "GtkTreeView steps/s",
                                  "GtkTreeView", 1.0);
    state.counters["steps/s"] = oursRate;
}
BENCHMARK(BM_PageDownWithRepaintBesideGtkTreeView)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
