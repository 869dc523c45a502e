// Width-cache hits of the canvas (a short and a 200-byte text, side by side) and the PNG
// export of a 512 x 512 picture beside PIL saving the same picture at the same compression
// level, in the same run. Figures are calls per second and images per second.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.PixelExport.h"
#include "html/canvas/tests/RecordingCanvas.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"

namespace {

using namespace quenvail;

void BM_TextWidthHit(benchmark::State& state) {
    html::testing::TRecordingCanvas canvas;
    const std::string text = state.range(0) == 0 ? std::string("Hello") : std::string(200, 'w');
    // A realistic cache: a page's worth of other texts in the same font.
    for (int i = 0; i < 2000; ++i) canvas.TextWidth("word " + std::to_string(i), 1);
    canvas.TextWidth(text, 1);
    for (auto _ : state) benchmark::DoNotOptimize(canvas.TextWidth(text, 1));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(text.size() == 5 ? "5-byte text" : "200-byte text");
}
BENCHMARK(BM_TextWidthHit)->Arg(0)->Arg(1);

constexpr int kSide = 512;

// A soft picture with every alpha: colour ramps, alpha rising along the rows. Premultiplied.
std::vector<uint8_t> Picture() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * kSide + x) * 4];
            const int a = y / 2;
            p[3] = static_cast<uint8_t>(a);
            p[2] = static_cast<uint8_t>((x / 2) * a / 255);
            p[1] = static_cast<uint8_t>(((x + y) / 4) * a / 255);
            p[0] = static_cast<uint8_t>(((x ^ y) & 255) * a / 255);
        }
    return pixels;
}

// Images per second of PIL saving the straight-alpha form of the same ramps.
double PilImagesPerSecond() {
    static const double rate = [] {
        const char* script = R"(
import io, time
from PIL import Image
n = 512
im = Image.new('RGBA', (n, n))
im.putdata([(x // 2, (x + y) // 4, (x ^ y) & 255, y // 2) for y in range(n) for x in range(n)])
rounds = 20
t = time.perf_counter()
for _ in range(rounds):
    im.save(io.BytesIO(), 'PNG', compress_level=6)
print(rounds / (time.perf_counter() - t))
)";
        const auto result = testsupport::RunProcess({testsupport::kPython3, "-c", script}, std::chrono::seconds(60));
        return result.Ok() ? std::stod(result.out) : 0.0;
    }();
    return rate;
}

void BM_WritePixelsAsPng512(benchmark::State& state) {
    const std::vector<uint8_t> pixels = Picture();
    size_t bytes = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rtl::TMemoryStream stream;
        benchmark::DoNotOptimize(html::WritePixelsAsPng(stream, pixels.data(), kSide, kSide, kSide * 4));
        bytes = stream.Bytes().size();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    state.SetItemsProcessed(state.iterations());
    state.counters["png bytes"] = static_cast<double>(bytes);
    const double ours = static_cast<double>(state.iterations()) / elapsed.count();
    state.counters["ours images/s"] = ours;
    const double theirs = PilImagesPerSecond();
    if (theirs > 0) testsupport::ReportBesidePeer(state, ours, theirs, "PIL images/s", "PIL", 0);
}
BENCHMARK(BM_WritePixelsAsPng512)->Unit(benchmark::kMillisecond);

}  // namespace
