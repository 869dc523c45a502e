// Sorting, walking and filtering beside the GTK tree models in the same run, over the same
// keys and shapes:
// - sorting 100,000 siblings by a 64-bit key against a GtkTreeModelSort building its sorted
//   level over a GtkTreeStore (goal: at most half its time);
// - walking the visible nodes of 1,000 expanded top-level nodes with 1,000 children each
//   against gtk_tree_model_foreach over the store (goal: no slower), with the time that
//   FullExpand took to open them;
// - filtering every second child of that tree and walking what is left against a
//   GtkTreeModelFilter with a visible function walked by gtk_tree_model_foreach (goal: at
//   most half its time).
// Figures are items per second, best of the rounds.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/BenchmarkPeer.h"
#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace {

using namespace quenvail;
using Clock = std::chrono::steady_clock;

constexpr int kSiblings = 100000;
constexpr int kOrderTop = 1000;
constexpr int kOrderChildren = 1000;
constexpr double kOrderNodes = double(kOrderTop) * kOrderChildren + kOrderTop;
constexpr int kRounds = 3;

const std::vector<int64_t>& SortKeys() {
    static const std::vector<int64_t> keys = [] {
        std::mt19937_64 random(100000);
        std::vector<int64_t> k(kSiblings);
        for (auto& key : k) key = static_cast<int64_t>(random() % 50000);  // some equal keys
        return k;
    }();
    return keys;
}

int64_t Key(tree::TBaseRamulTree& t, tree::PRamulNode n) {
    int64_t key;
    std::memcpy(&key, t.NodeData(n), sizeof key);
    return key;
}

// ---- Sorting ---------------------------------------------------------------------------------

double OurSortRate() {
    tree::testing::FakeTreeHost host;
    tree::TBaseRamulTree t(host);
    t.SetNodeDataSize(8);
    t.OnCompareNodes = [](tree::TBaseRamulTree* sender, tree::PRamulNode a, tree::PRamulNode b, tree::TColumnIndex,
                          int32_t& result) {
        const int64_t ka = Key(*sender, a), kb = Key(*sender, b);
        result = ka < kb ? -1 : (ka > kb ? 1 : 0);
    };
    t.BeginUpdate();
    for (int64_t key : SortKeys()) t.AddChildNode(nullptr, static_cast<uint64_t>(key));
    t.EndUpdate();
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The same unsorted key sequence again, in whatever order the nodes now are.
        size_t i = 0;
        for (tree::PRamulNode n = t.RootNode()->FirstChild; n; n = n->NextSibling)
            std::memcpy(t.NodeData(n), &SortKeys()[i++], sizeof(int64_t));
        const auto start = Clock::now();
        t.SortChildren(nullptr, 0, tree::TSortDirection::sdAscending, false);
        best = std::max(best, kSiblings / testsupport::SecondsSince(start));
    }
    return best;
}

double GtkSortRate() {
    GtkTreeStore* store = gtk_tree_store_new(1, G_TYPE_INT64);
    const auto& keys = SortKeys();
    for (int i = kSiblings; i-- > 0;) {
        GtkTreeIter iter;
        gtk_tree_store_insert_with_values(store, &iter, nullptr, 0, 0, gint64(keys[i]), -1);
    }
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        GtkTreeModel* sorted = gtk_tree_model_sort_new_with_model(GTK_TREE_MODEL(store));
        // The level is built on the first question about it and sorted when the column is set.
        const int rows = gtk_tree_model_iter_n_children(sorted, nullptr);
        gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(sorted), 0, GTK_SORT_ASCENDING);
        GtkTreeIter first;
        gint64 firstKey = -1;
        if (gtk_tree_model_get_iter_first(sorted, &first)) gtk_tree_model_get(sorted, &first, 0, &firstKey, -1);
        const double seconds = testsupport::SecondsSince(start);
        g_object_unref(sorted);
        if (rows != kSiblings || firstKey != *std::min_element(keys.begin(), keys.end())) return 0;
        best = std::max(best, kSiblings / seconds);
    }
    g_object_unref(store);
    return best;
}

void BM_Sort100000Siblings(benchmark::State& state) {
    double ours = 0;
    for (auto _ : state) ours = OurSortRate();
    testsupport::ReportBesidePeer(state, ours, GtkSortRate(), "GtkTreeModelSort siblings/s", "GtkTreeModelSort", 2.0);
    state.counters["siblings/s"] = ours;
}
BENCHMARK(BM_Sort100000Siblings)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- Walking and filtering a million nodes ------------------------------------------------------

// Fills the tree and expands every node with FullExpand; answers the expansion's seconds.
double FillExpandedTree(tree::TBaseRamulTree& t) {
    t.SetNodeDataSize(8);
    t.BeginUpdate();
    for (int i = 0; i < kOrderTop; ++i) {
        tree::PRamulNode parent = t.AddChildNode(nullptr, static_cast<uint64_t>(i) + 1);
        for (int j = 0; j < kOrderChildren; ++j) t.AddChildNode(parent, static_cast<uint64_t>(j) + 1);
    }
    t.EndUpdate();
    const auto start = Clock::now();
    t.FullExpand(nullptr);
    return testsupport::SecondsSince(start);
}

GtkTreeStore* FilledStore() {
    GtkTreeStore* store = gtk_tree_store_new(1, G_TYPE_INT64);
    for (int i = kOrderTop; i-- > 0;) {
        GtkTreeIter parent;
        gtk_tree_store_insert_with_values(store, &parent, nullptr, 0, 0, gint64(i + 1), -1);
        for (int j = kOrderChildren; j-- > 0;) {
            GtkTreeIter child;
            gtk_tree_store_insert_with_values(store, &child, &parent, 0, 0, gint64(j + 1), -1);
        }
    }
    return store;
}

gboolean CountRow(GtkTreeModel*, GtkTreePath*, GtkTreeIter*, gpointer count) {
    ++*static_cast<uint64_t*>(count);
    return FALSE;
}

// Top-level rows stay; of the children, those with an even key.
gboolean KeepRow(GtkTreeModel* model, GtkTreeIter* iter, gpointer) {
    GtkTreeIter parent;
    if (!gtk_tree_model_iter_parent(model, &parent, iter)) return TRUE;
    gint64 key = 0;
    gtk_tree_model_get(model, iter, 0, &key, -1);
    return key % 2 == 0;
}

struct Rates {
    double walk = 0, filter = 0;
};

Rates GtkRates() {
    static const Rates rates = [] {
        Rates r;
        GtkTreeStore* store = FilledStore();
        for (int round = 0; round < kRounds; ++round) {
            uint64_t count = 0;
            auto start = Clock::now();
            gtk_tree_model_foreach(GTK_TREE_MODEL(store), CountRow, &count);
            r.walk = std::max(r.walk, kOrderNodes / testsupport::SecondsSince(start));
            count = 0;
            start = Clock::now();
            GtkTreeModel* filter = gtk_tree_model_filter_new(GTK_TREE_MODEL(store), nullptr);
            gtk_tree_model_filter_set_visible_func(GTK_TREE_MODEL_FILTER(filter), KeepRow, nullptr, nullptr);
            gtk_tree_model_foreach(filter, CountRow, &count);
            r.filter = std::max(r.filter, kOrderNodes / testsupport::SecondsSince(start));
            g_object_unref(filter);
        }
        g_object_unref(store);
        return r;
    }();
    return rates;
}

void BM_VisibleWalkOfAMillionNodes(benchmark::State& state) {
    tree::testing::FakeTreeHost host;
    tree::TBaseRamulTree t(host);
    state.counters["FullExpand ms"] = FillExpandedTree(t) * 1000;
    double ours = 0;
    uint64_t count = 0;
    for (auto _ : state) {
        count = 0;
        const auto start = Clock::now();
        for (tree::PRamulNode n = t.FirstVisibleNode(); n; n = t.NextVisibleNode(n)) ++count;
        ours = std::max(ours, kOrderNodes / testsupport::SecondsSince(start));
    }
    testsupport::ReportBesidePeer(state, ours, GtkRates().walk, "gtk_tree_model_foreach nodes/s", "foreach", 1.0);
    state.counters["nodes/s"] = ours;
    state.counters["walked"] = double(count);
}
BENCHMARK(BM_VisibleWalkOfAMillionNodes)->Unit(benchmark::kMillisecond)->Iterations(kRounds);

void BM_FilterHalfOfAMillionNodesAndWalk(benchmark::State& state) {
    tree::testing::FakeTreeHost host;
    tree::TBaseRamulTree t(host);
    FillExpandedTree(t);
    double ours = 0;
    uint64_t count = 0;
    for (auto _ : state) {
        count = 0;
        const auto start = Clock::now();
        for (tree::PRamulNode top = t.RootNode()->FirstChild; top; top = top->NextSibling)
            for (tree::PRamulNode child = top->FirstChild; child; child = child->NextSibling)
                if (Key(t, child) % 2 != 0) t.SetNodeFiltered(child, true);
        for (tree::PRamulNode n = t.FirstVisibleNode(); n; n = t.NextVisibleNode(n)) ++count;
        ours = std::max(ours, kOrderNodes / testsupport::SecondsSince(start));
        state.PauseTiming();
        for (tree::PRamulNode top = t.RootNode()->FirstChild; top; top = top->NextSibling)
            for (tree::PRamulNode child = top->FirstChild; child; child = child->NextSibling)
                t.SetNodeFiltered(child, false);
        state.ResumeTiming();
    }
    testsupport::ReportBesidePeer(state, ours, GtkRates().filter, "GtkTreeModelFilter nodes/s", "GtkTreeModelFilter",
                                  2.0);
    state.counters["nodes/s"] = ours;
    state.counters["walked"] = double(count);
}
BENCHMARK(BM_FilterHalfOfAMillionNodesAndWalk)->Unit(benchmark::kMillisecond)->Iterations(kRounds);

}  // namespace
