// Width-cache hits of the canvas (a short and a 200-byte text, side by side) and the PNG
// export of a 512 x 512 picture beside PIL saving the same pixels at the same compression
// level, in the same run. Figures are calls per second and images per second, with the
// size of both files.

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.PixelExport.h"
#include "html/canvas/tests/RecordingCanvas.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quenvail;

void BM_TextWidthHit(benchmark::State& state) {
    html::canvastest::TRecordingCanvas canvas;
    const std::string text = state.range(0) == 0 ? std::string("Hello") : std::string(200, 'w');
    // A realistic cache: a page's worth of other texts in the same font.
    for (int i = 0; i < 2000; ++i) canvas.TextWidth("word " + std::to_string(i), 1);
    canvas.TextWidth(text, 1);
    for (auto _ : state) benchmark::DoNotOptimize(canvas.TextWidth(text, 1));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(text.size() == 5 ? "5-byte text" : "200-byte text");
}
BENCHMARK(BM_TextWidthHit)->Arg(0)->Arg(1);

constexpr int kCanvasSide = 512;
double pilBytes = 0;

// A soft picture with every alpha: colour ramps, alpha rising along the rows. Premultiplied.
std::vector<uint8_t> Picture() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kCanvasSide) * kCanvasSide * 4);
    for (int y = 0; y < kCanvasSide; ++y)
        for (int x = 0; x < kCanvasSide; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * kCanvasSide + x) * 4];
            const int a = y / 2;
            p[3] = static_cast<uint8_t>(a);
            p[2] = static_cast<uint8_t>((x / 2) * a / 255);
            p[1] = static_cast<uint8_t>(((x + y) / 4) * a / 255);
            p[0] = static_cast<uint8_t>(((x ^ y) & 255) * a / 255);
        }
    return pixels;
}

// Images per second of PIL saving the same straight-alpha pixels: it loads them from our
// own PNG of the picture, so both encoders get identical input.
double PilImagesPerSecond(const std::vector<uint8_t>& ourPng) {
    static const double rate = [&ourPng] {
        testsupport::TempFolder folder("qv-canvas-bench");
        const std::string name = folder / "ours.png";
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(ourPng.data()), static_cast<std::streamsize>(ourPng.size()));
        const char* script = R"(
import io, sys, time
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
rounds = 20
t = time.perf_counter()
for _ in range(rounds):
    out = io.BytesIO()
    im.save(out, 'PNG', compress_level=6)
print(rounds / (time.perf_counter() - t), len(out.getvalue()))
)";
        const auto result =
            testsupport::RunProcess({testsupport::kPython3, "-c", script, name}, std::chrono::seconds(60));
        if (!result.Ok()) return 0.0;
        std::istringstream in(result.out);
        double perSecond = 0, bytes = 0;
        in >> perSecond >> bytes;
        pilBytes = bytes;
        return perSecond;
    }();
    return rate;
}

void BM_WritePixelsAsPng512(benchmark::State& state) {
    const std::vector<uint8_t> pixels = Picture();
    size_t bytes = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rtl::TMemoryStream stream;
        benchmark::DoNotOptimize(
            html::WritePixelsAsPng(stream, pixels.data(), kCanvasSide, kCanvasSide, kCanvasSide * 4));
        bytes = stream.Bytes().size();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    state.SetItemsProcessed(state.iterations());
    state.counters["png bytes"] = static_cast<double>(bytes);
    const double ours = static_cast<double>(state.iterations()) / elapsed.count();
    state.counters["ours images/s"] = ours;
    rtl::TMemoryStream ourPng;
    (void)html::WritePixelsAsPng(ourPng, pixels.data(), kCanvasSide, kCanvasSide, kCanvasSide * 4);
    const double theirs = PilImagesPerSecond(ourPng.Bytes());
    if (theirs > 0) {
        state.counters["PIL png bytes"] = pilBytes;
        testsupport::ReportBesidePeer(state, ours, theirs, "PIL images/s", "PIL", 0);
    }
}
BENCHMARK(BM_WritePixelsAsPng512)->Unit(benchmark::kMillisecond);

}  // namespace
