// Checking a tri-state box over 100,000 boxed children: each child asked through
// OnChecking and set, then the parent's state derived from them, beside
// gtk_tree_store_set writing a boolean column on the same 100,000 rows of a GtkTreeStore, in
// the same run. Figures are rows per second; the goal is at least the store's rate.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>

#include "tests/support/BenchmarkPeer.h"
#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace {

using namespace quenvail;
using enum tree::TCheckState;

constexpr int kChecksChildren = 100000;

double GtkStoreRowsPerSecond() {
    static const double rate = [] {
        GtkTreeStore* store = gtk_tree_store_new(1, G_TYPE_BOOLEAN);
        GtkTreeIter parent;
        gtk_tree_store_insert_with_values(store, &parent, nullptr, -1, 0, FALSE, -1);
        for (int i = 0; i < kChecksChildren; ++i) {
            GtkTreeIter child;
            gtk_tree_store_insert_with_values(store, &child, &parent, -1, 0, FALSE, -1);
        }
        double best = 0;
        // Each set finds its row's path by counting the siblings before it, so one round
        // takes long; two are enough.
        for (int round = 0; round < 2; ++round) {
            const auto start = std::chrono::steady_clock::now();
            GtkTreeIter child;
            for (bool more = gtk_tree_model_iter_children(GTK_TREE_MODEL(store), &child, &parent); more;
                 more = gtk_tree_model_iter_next(GTK_TREE_MODEL(store), &child))
                gtk_tree_store_set(store, &child, 0, round % 2 == 0, -1);
            best = std::max(best, kChecksChildren / testsupport::SecondsSince(start));
        }
        g_object_unref(store);
        return best;
    }();
    return rate;
}

void BM_CheckTriStateParentBesideGtkTreeStore(benchmark::State& state) {
    tree::testing::FakeTreeHost host;
    tree::TBaseRamulTree t(host);
    tree::TRTAutoOptions options = t.TreeOptions().AutoOptions();
    options.Include(tree::TRTAutoOption::toAutoTristateTracking);
    t.TreeOptions().SetAutoOptions(options);
    t.BeginUpdate();
    tree::PRamulNode parent = t.AddChildNode(nullptr);
    t.InitNode(parent);
    parent->CheckType = tree::TCheckType::ctTriStateCheckBox;
    for (int i = 0; i < kChecksChildren; ++i) {
        tree::PRamulNode child = t.AddChildNode(parent);
        t.InitNode(child);
        child->CheckType = tree::TCheckType::ctCheckBox;
    }
    t.EndUpdate();
    uint64_t asked = 0;
    t.OnChecking = [&](tree::TBaseRamulTree*, tree::PRamulNode, tree::TCheckState&, bool&) { ++asked; };
    double ours = 0;
    for (auto _ : state) {
        const tree::TCheckState target = parent->CheckState == csCheckedNormal ? csUncheckedNormal : csCheckedNormal;
        const auto start = std::chrono::steady_clock::now();
        t.ChangeCheckState(parent, target);
        ours = std::max(ours, kChecksChildren / testsupport::SecondsSince(start));
        if (parent->CheckState != target) state.SkipWithError("the parent did not follow");
    }
    testsupport::ReportBesidePeer(state, ours, GtkStoreRowsPerSecond(), "GtkTreeStore rows/s", "GtkTreeStore", 1.0);
    state.counters["rows/s"] = ours;
    state.counters["asked"] = double(asked) / double(state.iterations());
}
BENCHMARK(BM_CheckTriStateParentBesideGtkTreeStore)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
