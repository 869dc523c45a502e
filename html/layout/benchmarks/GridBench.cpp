// Grid layout of 10,000 auto-placed fixed-size items in 12 auto columns, beside
// taffy-layout's computeLayout of the same tree timed by taffy_bench.mjs under node in the
// same run.

#include <benchmark/benchmark.h>

#include "html/layout/benchmarks/TaffyBenchPeer.h"

namespace quenvail::html {
namespace {

void BM_GridTwelveColumnsTenThousandItems(benchmark::State& state) {
    layoutbench::LayOutBesideTaffy(state, "grid", 0.5);
}
BENCHMARK(BM_GridTwelveColumnsTenThousandItems)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quenvail::html
