// Selecting every node of a tree of one million (1,000 top-level nodes with 1,000 children
// each, expanded) with SelectAll, and clearing the selection again. Reported, not compared:
// nodes per second for the selection and for the clearing.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "tree/core/Ramulet.Core.h"
#include "tree/core/tests/FakeTreeHost.h"

namespace {

using namespace quenvail;

constexpr int kSelectTop = 1000;
constexpr int kSelectChildren = 1000;
// The cast comes first so that the product is computed in double; the total is 1000 * 1000 + 1000
// = 1,001,000, parents included.
constexpr double kSelectNodes = double(kSelectTop) * kSelectChildren + kSelectTop;

void BM_SelectAllOfAMillionNodes(benchmark::State& state) {
    tree::testing::FakeTreeHost host;
    tree::TBaseRamulTree t(host);
    auto options = t.TreeOptions().SelectionOptions();
    options.Include(tree::TRTSelectionOption::toMultiSelect);
    t.TreeOptions().SetSelectionOptions(options);
    t.BeginUpdate();
    for (int i = 0; i < kSelectTop; ++i) {
        tree::PRamulNode parent = t.AddChildNode(nullptr);
        for (int j = 0; j < kSelectChildren; ++j) t.AddChildNode(parent);
        // Toggled once per parent, after its children exist; a second toggle would flip the node
        // back.
        t.ToggleNode(parent);
    }
    t.EndUpdate();
    double selectSeconds = 0, clearSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Each round ends with the selection cleared, so the next SelectAll starts again from
        // nothing selected. The count is checked after the middle clock reading, so its cost falls
        // into the clearing time and leaves the selection time alone.
        t.SelectAll(true);
        const auto selected = std::chrono::steady_clock::now();
        if (t.SelectedCount() != kSelectNodes) state.SkipWithError("not every node was selected");
        t.ClearSelection();
        const auto cleared = std::chrono::steady_clock::now();
        selectSeconds += std::chrono::duration<double>(selected - start).count();
        clearSeconds += std::chrono::duration<double>(cleared - selected).count();
    }
    // The counters are means over all rounds, not the best one: three rounds give 3,003,000 nodes
    // divided by the summed seconds.
    const double rounds = double(state.iterations());
    state.counters["SelectAll nodes/s"] = kSelectNodes * rounds / selectSeconds;
    state.counters["ClearSelection nodes/s"] = kSelectNodes * rounds / clearSeconds;
    state.counters["SelectAll ms"] = 1000.0 * selectSeconds / rounds;
}
BENCHMARK(BM_SelectAllOfAMillionNodes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
