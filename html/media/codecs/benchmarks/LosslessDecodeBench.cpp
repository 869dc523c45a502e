// WebP files decoded whole by DecodeWebPWithLayout (layout 0, R, G, B, A) beside libwebp's
// WebPDecodeRGBA on the same files in the same run: lossless files (cwebp -lossless -z 6)
// of photo-like and drawing-like pictures of 1 and 4 megapixels, and lossy files with an
// alpha plane (cwebp -q 75 -alpha_q 100) of the same pictures with a varying alpha channel.
// The pictures come from make_test_pictures.py with fixed seeds. Figures are megapixels per
// second, medians of the iterations, and the ratio ours / libwebp (goal: at least 1).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "html/media/codecs/Glimmet.WebP.Decoder.h"
#include "html/media/codecs/benchmarks/WebPBenchSupport.h"

using namespace quenvail;
using namespace quenvail::html;
using namespace quenvail::html::webpbench;

namespace {

const std::vector<std::string> kAlphaPictures = {"alpha_photo_1000x1000", "alpha_drawing_1000x1000",
                                                 "alpha_photo_2000x2000", "alpha_drawing_2000x2000"};

const std::vector<TBenchFile>& LosslessFiles() {
    static const std::vector<TBenchFile> files =
        MakeBenchFiles({"bench"}, kBenchPictures, {{"lossless z6", {"-lossless", "-z", "6"}}});
    return files;
}

const std::vector<TBenchFile>& AlphaFiles() {
    static const std::vector<TBenchFile> files =
        MakeBenchFiles({"benchalpha"}, kAlphaPictures, {{"q75 alpha_q100", {"-q", "75", "-alpha_q", "100"}}});
    return files;
}

bool DecodeWholeFile(const TBenchFile& f) {
    int32_t width = 0, height = 0;
    auto pixels =
        DecodeWebPWithLayout(reinterpret_cast<const uint8_t*>(f.file.data()), f.file.size(), 0, width, height);
    benchmark::DoNotOptimize(pixels.get());
    return pixels != nullptr;
}

// Argument: the file's index. Each iteration decodes the file with both decoders.
void BM_LosslessDecode(benchmark::State& state) {
    DecodeBesideLibwebp(state, LosslessFiles()[state.range(0)], "DecodeWebPWithLayout", DecodeWholeFile);
}
BENCHMARK(BM_LosslessDecode)
    ->DenseRange(0, int(kBenchPictures.size()) - 1)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_LossyAlphaDecode(benchmark::State& state) {
    DecodeBesideLibwebp(state, AlphaFiles()[state.range(0)], "DecodeWebPWithLayout", DecodeWholeFile);
}
BENCHMARK(BM_LossyAlphaDecode)
    ->DenseRange(0, int(kAlphaPictures.size()) - 1)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
