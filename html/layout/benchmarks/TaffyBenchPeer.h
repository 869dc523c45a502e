#pragma once
// The layout benchmarks beside taffy-layout: taffy_bench.mjs writes the page both sides lay
// out and times taffy-layout's computeLayout of it under node in the same run; the rounds of
// our side use the same widths, each one no round used before, so that neither side reuses
// an earlier result.

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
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

namespace quenvail::html::layoutbench {

inline const std::string kTaffyScript = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/benchmarks/taffy_bench.mjs";

// The same widths as the script's rounds.
inline float WidthOfRound(int round) { return 600 + static_cast<float>(round % 800) * 0.25f; }

struct TTaffyPeer {
    std::string page;     // the page's text, empty when the script could not run
    double seconds = 0;   // taffy-layout's median seconds per layout
    std::string problem;  // why there is no page
};

// The script's page and figure for one kind of tree ("flex", "grid"), run once per process.
inline const TTaffyPeer& TaffyPeer(const std::string& kind) {
    static testsupport::TempFolder folder("qv-layoutbench");
    static std::map<std::string, TTaffyPeer> peers;
    if (const auto found = peers.find(kind); found != peers.end()) return found->second;
    TTaffyPeer& result = peers[kind];
    if (std::string missing = layouttest::LayoutOracleMissing() + layouttest::LayoutOracleNotInstalled();
        !missing.empty()) {
        result.problem = missing;
        return result;
    }
    const std::string path = folder / (kind + ".html");
    const auto run = testsupport::RunProcess({layouttest::NodeProgram(), kTaffyScript, kind, path, "30"},
                                             std::chrono::seconds(300));
    if (!run.Ok()) {
        result.problem = "taffy_bench.mjs failed: " + run.Describe();
        return result;
    }
    result.seconds = std::stod(run.out);
    std::ifstream file(path, std::ios::binary);
    result.page.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return result;
}

// Times our layout of the peer's page, a round at each width, beside the peer's figure.
inline void LayOutBesideTaffy(benchmark::State& state, const std::string& kind, double goal) {
    const TTaffyPeer& peer = TaffyPeer(kind);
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
                                  goal);
}

}  // namespace quenvail::html::layoutbench
