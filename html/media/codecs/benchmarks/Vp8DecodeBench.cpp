// Lossy WebP decoding: DecodeVp8Image (RGBA) beside libwebp's WebPDecodeRGBA on the same
// files in the same run. The files are made once per run by cwebp from photo-like and
// drawing-like pictures of 1 and 4 megapixels (make_test_pictures.py, fixed seeds) at
// quality 50 and 90. Figures are megapixels per second, medians of the iterations, and the
// ratio ours / libwebp (goal: at least 1). libwebp is given the whole file, we the "VP8 "
// payload; finding the chunk costs nothing beside the decoding.

#include <benchmark/benchmark.h>
#include <webp/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/media/codecs/Glimmet.WebP.Decoder.h"
#include "html/media/codecs/tests/WebPTools.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

using Clock = std::chrono::steady_clock;

struct TBenchFile {
    std::string name;  // "photo_2000x2000 q90"
    std::string file;
    std::string payload;
    int width = 0;
    int height = 0;
};

const std::vector<std::string> kPictures = {"photo_1000x1000", "drawing_1000x1000", "photo_2000x2000",
                                            "drawing_2000x2000"};
const std::vector<int> kQualities = {50, 90};

const std::vector<TBenchFile>& Files() {
    static const std::vector<TBenchFile> files = [] {
        if (auto missing = webptest::MissingTools({"cwebp"})) throw std::runtime_error(*missing);
        testsupport::TempFolder folder("qv-vp8bench");
        webptest::MakeTestPictures(folder.Path(), {"bench"});
        std::vector<TBenchFile> result(kPictures.size() * kQualities.size());
        std::vector<std::function<void()>> jobs;
        for (size_t p = 0; p < kPictures.size(); ++p) {
            for (size_t q = 0; q < kQualities.size(); ++q) {
                jobs.push_back([&, p, q] {
                    TBenchFile& f = result[p * kQualities.size() + q];
                    const std::string quality = std::to_string(kQualities[q]);
                    f.name = kPictures[p] + " q" + quality;
                    f.file = webptest::RunCwebp(folder / (kPictures[p] + ".pam"), {"-q", quality},
                                                folder / (kPictures[p] + "_q" + quality + ".webp"));
                    const auto payload = webptest::Vp8PayloadOfRiff(f.file);
                    if (!payload) throw std::runtime_error(f.name + ": not a simple lossy file");
                    f.payload = *payload;
                    if (!WebPGetInfo(reinterpret_cast<const uint8_t*>(f.file.data()), f.file.size(), &f.width,
                                     &f.height))
                        throw std::runtime_error(f.name + ": libwebp does not read it");
                });
            }
        }
        webptest::RunInParallel(jobs);
        return result;
    }();
    return files;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Argument: the file's index. Each iteration decodes the file with both decoders.
void BM_Vp8Decode(benchmark::State& state) {
    const TBenchFile& f = Files()[state.range(0)];
    const auto* payload = reinterpret_cast<const uint8_t*>(f.payload.data());
    const auto* file = reinterpret_cast<const uint8_t*>(f.file.data());
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        int32_t width = 0, height = 0;
        auto pixels = DecodeVp8Image(payload, f.payload.size(), 0, width, height);
        if (!pixels) {
            state.SkipWithError("DecodeVp8Image failed");
            return;
        }
        benchmark::DoNotOptimize(pixels.get());
        pixels.reset();
        ours.push_back(Seconds(start));
        state.SetIterationTime(ours.back());

        start = Clock::now();
        int w = 0, h = 0;
        uint8_t* peer = WebPDecodeRGBA(file, f.file.size(), &w, &h);
        if (peer == nullptr) {
            state.SkipWithError("WebPDecodeRGBA failed");
            return;
        }
        benchmark::DoNotOptimize(peer);
        WebPFree(peer);
        theirs.push_back(Seconds(start));
    }
    const double megapixels = double(f.width) * f.height / 1e6;
    const double oursRate = megapixels / Median(ours);
    state.counters["ours MP/s"] = oursRate;
    testsupport::ReportBesidePeer(state, oursRate, megapixels / Median(theirs), "libwebp MP/s", "libwebp", 1.0,
                                  f.name + " (" + std::to_string(f.payload.size() / 1024) + " KiB): ");
}
BENCHMARK(BM_Vp8Decode)
    ->DenseRange(0, int(kPictures.size() * kQualities.size()) - 1)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
