// Flex layout of a wrapping row container of 10,000 fixed-size items, beside taffy-layout's
// computeLayout of the same tree timed by taffy_bench.mjs under node in the same run.

#include <benchmark/benchmark.h>

#include "html/layout/benchmarks/TaffyBenchPeer.h"

namespace quenvail::html {
namespace {

void BM_FlexWrapTenThousandItems(benchmark::State& state) { layoutbench::LayOutBesideTaffy(state, "flex", 0.5); }
BENCHMARK(BM_FlexWrapTenThousandItems)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quenvail::html
