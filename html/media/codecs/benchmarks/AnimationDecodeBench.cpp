// GIF and animated PNG decoding of one animation each, 320 x 240 pixels and 100 frames,
// written once per run by the tests' scripts through python's imaging library (fixed
// seeds). Each iteration decodes the whole file: every frame composed and snapshotted.
// Figures are frames per second.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

#include "html/media/codecs/Glimmet.ApngDecode.h"
#include "html/media/codecs/Glimmet.GifDecode.h"
#include "html/media/codecs/tests/WebPTools.h"
#include "tests/netns/Process.h"
#include "tests/support/TempFolder.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

std::string MakeBenchFile(const std::string& script, const std::string& name) {
    static testsupport::TempFolder folder("qv-animbench");
    const std::string path = std::string(QUENVAIL_SOURCE_DIR) + "/html/media/codecs/tests/" + script;
    const auto made = testsupport::RunProcess({testsupport::kPython3, path, "make", folder.Path(), "bench"},
                                              std::chrono::seconds(300));
    if (!made.Ok()) throw std::runtime_error(script + ": " + made.Describe());
    return webptest::ReadWholeFile(folder.File(name));
}

void DecodeAnimation(benchmark::State& state, const std::string& file,
                     const std::function<bool(std::span<const uint8_t>, TGlimmetRawAnimation&)>& decode) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    uint64_t frames = 0;
    for (auto _ : state) {
        TGlimmetRawAnimation raw;
        if (!decode(bytes, raw)) {
            state.SkipWithError("the animation did not decode");
            return;
        }
        frames += raw.frames.size();
        benchmark::DoNotOptimize(raw.frames.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_GifAnimationDecode(benchmark::State& state) {
    static const std::string file = MakeBenchFile("gif_pictures.py", "bench_320x240x100.gif");
    DecodeAnimation(state, file, [](std::span<const uint8_t> bytes, TGlimmetRawAnimation& raw) {
        uint64_t used = 0;
        return DecodeGifBytes(bytes, raw, used);
    });
}
BENCHMARK(BM_GifAnimationDecode)->Unit(benchmark::kMillisecond);

void BM_ApngAnimationDecode(benchmark::State& state) {
    static const std::string file = MakeBenchFile("apng_pictures.py", "bench_320x240x100.png");
    DecodeAnimation(state, file, [](std::span<const uint8_t> bytes, TGlimmetRawAnimation& raw) {
        return DecodeApngBytes(bytes, raw);
    });
}
BENCHMARK(BM_ApngAnimationDecode)->Unit(benchmark::kMillisecond);

}  // namespace
