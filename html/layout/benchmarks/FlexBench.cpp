// Flex layout of a wrapping row container of 10,000 fixed-size items, beside taffy-layout's
// computeLayout of the same tree timed by taffy_flex_bench.mjs under node in the same run
// (the script also writes the page both sides lay out). Each round lays the parsed page out
// at a width no round used before, on both sides, so that neither reuses an earlier result.

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/dom/Glimmet.Document.h"
#include "html/layout/Glimmet.LayoutClasses.h"
#include "html/layout/tests/LayoutOracle.h"
#include "html/view/Glimmet.NativeContainer.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

const std::string kScript = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/benchmarks/taffy_flex_bench.mjs";

// The same widths as the script's rounds.
float WidthOfRound(int round) { return 600 + static_cast<float>(round % 800) * 0.25f; }

struct TFlexPeer {
    std::string page;     // the page's text, empty when the script could not run
    double seconds = 0;   // taffy-layout's median seconds per layout
    std::string problem;  // why there is no page
};

const TFlexPeer& FlexPeer() {
    static testsupport::TempFolder folder("qv-flexbench");
    static const TFlexPeer peer = [] {
        TFlexPeer result;
        if (const std::string missing = layouttest::LayoutOracleMissing(); !missing.empty()) {
            result.problem = missing;
            return result;
        }
        const std::string path = folder / "flex.html";
        const auto run = testsupport::RunProcess({layouttest::NodeProgram(), kScript, path, "30"},
                                                 std::chrono::seconds(300));
        if (!run.Ok()) {
            result.problem = "taffy_flex_bench.mjs failed: " + run.Describe();
            return result;
        }
        result.seconds = std::stod(run.out);
        std::ifstream file(path, std::ios::binary);
        result.page.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return result;
    }();
    return peer;
}

void BM_FlexWrapTenThousandItems(benchmark::State& state) {
    const TFlexPeer& peer = FlexPeer();
    if (peer.page.empty()) {
        state.SkipWithError(peer.problem.c_str());
        return;
    }
    RegisterLayoutClasses();
    TGlimmetCairoCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    container.ViewportWidth = WidthOfRound(0);
    auto document = TGlimmetDocument::CreateFromString(peer.page, &container, "", "");
    document->Render(WidthOfRound(800 - 1) + 1);
    std::vector<double> times;
    int round = 0;
    for (auto _ : state) {
        const float width = WidthOfRound(round++);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(document->Render(width));
        times.push_back(testsupport::SecondsSince(start));
    }
    testsupport::ReportBesidePeer(state, 1 / testsupport::Median(times), 1 / peer.seconds, "taffy layouts/s", "taffy",
                                  0.5);
}
BENCHMARK(BM_FlexWrapTenThousandItems)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quenvail::html
