// Lossy WebP decoding: DecodeVp8Image (RGBA) beside libwebp's WebPDecodeRGBA on the same
// files in the same run. The files are made once per run by cwebp from photo-like and
// drawing-like pictures of 1 and 4 megapixels (make_test_pictures.py, fixed seeds) at
// quality 50 and 90. Figures are megapixels per second, medians of the iterations, and the
// ratio ours / libwebp (goal: at least 1). libwebp is given the whole file, we the "VP8 "
// payload; finding the chunk costs nothing beside the decoding.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "html/media/codecs/Glimmet.WebP.Decoder.h"
#include "html/media/codecs/benchmarks/WebPBenchSupport.h"
#include "html/media/codecs/tests/WebPTools.h"

using namespace quenvail;
using namespace quenvail::html;
using namespace quenvail::html::webpbench;

namespace {

const std::vector<TEncoding> kQualities = {{"q50", {"-q", "50"}}, {"q90", {"-q", "90"}}};

const std::vector<TBenchFile>& Files() {
    static const std::vector<TBenchFile> files =
        MakeBenchFiles({"bench"}, kBenchPictures, kQualities, webptest::Vp8PayloadOfRiff);
    return files;
}

// Argument: the file's index. Each iteration decodes the file with both decoders.
void BM_Vp8Decode(benchmark::State& state) {
    DecodeBesideLibwebp(state, Files()[state.range(0)], "DecodeVp8Image", [](const TBenchFile& f) {
        int32_t width = 0, height = 0;
        auto pixels =
            DecodeVp8Image(reinterpret_cast<const uint8_t*>(f.payload.data()), f.payload.size(), 0, width, height);
        benchmark::DoNotOptimize(pixels.get());
        return pixels != nullptr;
    });
}
BENCHMARK(BM_Vp8Decode)
    ->DenseRange(0, int(kBenchPictures.size() * kQualities.size()) - 1)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
