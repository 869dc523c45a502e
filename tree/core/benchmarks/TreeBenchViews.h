#pragma once
// What the tree's benchmarks set beside GTK: one table of device texts, a string tree of 7
// columns showing them (on any host) and a realized GtkTreeView of 7 text columns over a
// GtkListStore of the same texts.

#include <gtk/gtk.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tree/strings/Ramulet.Core.StringTree.h"

namespace quenvail::tree::bench {

constexpr int kColumns = 7;

// The cell texts both sides show: a device list's kinds of values.
inline std::string CellText(int row, int column) {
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

// Runs what the main loop has to do now.
inline void Settle() {
    while (gtk_events_pending()) gtk_main_iteration();
}

// A string tree of rows x 7 columns of columnWidth under a visible header, on a host of
// type THost.
template <typename THost>
struct TBenchTree {
    THost host;
    TRamulStringTree tree{host};
    std::vector<std::vector<std::string>> texts;

    TBenchTree(int rows, int columnWidth) : texts(static_cast<size_t>(rows)) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < kColumns; ++c) texts[static_cast<size_t>(r)].push_back(CellText(r, c));
        tree.OnGetText = [this](TBaseRamulTree*, PRamulNode node, TColumnIndex column, TRSTTextType type,
                                std::string& text) {
            if (type == TRSTTextType::ttStatic) return;
            uint64_t row = 0;
            std::memcpy(&row, tree.NodeData(node), sizeof row);
            text = texts[row][static_cast<size_t>(column < 0 ? 0 : column)];
        };
        tree.SetNodeDataSize(sizeof(uint64_t));
        for (int c = 0; c < kColumns; ++c) {
            TRamulTreeColumn& column = tree.Header().Columns().Add();
            column.SetWidth(columnWidth);
            column.SetText("Column " + std::to_string(c + 1));
        }
        auto options = tree.Header().Options();
        options.Include(TRTHeaderOption::hoVisible);
        tree.Header().SetOptions(options);
        tree.BeginUpdate();
        for (int r = 0; r < rows; ++r) tree.AddChildNode(nullptr, static_cast<uint64_t>(r));
        tree.EndUpdate();
    }
};

// A realized GtkTreeView of 7 text columns over the texts in a width x height window;
// fixed sizing gives every column columnWidth, fixedHeight the view's fixed-height mode.
struct TGtkView {
    GtkListStore* store = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    std::vector<GtkTreeViewColumn*> columns;

    TGtkView(int rows, GtkTreeViewColumnSizing sizing, int width, int height, int columnWidth,
             bool fixedHeight = false) {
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
            if (sizing == GTK_TREE_VIEW_COLUMN_FIXED) gtk_tree_view_column_set_fixed_width(column, columnWidth);
            gtk_tree_view_column_set_resizable(column, TRUE);
            gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
            columns.push_back(column);
        }
        if (fixedHeight) gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view), TRUE);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_container_add(GTK_CONTAINER(scrolled), view);
        gtk_container_add(GTK_CONTAINER(window), scrolled);
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        gtk_widget_show_all(window);
        Settle();
    }
    ~TGtkView() {
        gtk_widget_destroy(window);
        g_object_unref(store);
        Settle();
    }
    TGtkView(const TGtkView&) = delete;
    TGtkView& operator=(const TGtkView&) = delete;
};

}  // namespace quenvail::tree::bench
