#pragma once
// What the WebP decoding benchmarks share: the files they decode, made once per run by
// cwebp from make_test_pictures.py pictures (fixed seeds), and the loop that decodes one
// file with our decoder and with libwebp's WebPDecodeRGBA in the same iteration and shows
// the two rates side by side. Figures are megapixels per second, medians of the
// iterations, and the ratio ours / libwebp.

#include <benchmark/benchmark.h>
#include <webp/decode.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/media/codecs/tests/WebPTools.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html::webpbench {

using Clock = std::chrono::steady_clock;

// The photo-like and drawing-like pictures of the "bench" set the decoders are timed on.
inline const std::vector<std::string> kBenchPictures = {"photo_1000x1000", "drawing_1000x1000",
                                                        "photo_2000x2000", "drawing_2000x2000"};

struct TBenchFile {
    std::string name;     // "photo_2000x2000 q90"
    std::string file;     // the whole WebP file, as libwebp is given it
    std::string payload;  // what our decoder is given when it is not the whole file
    int width = 0;
    int height = 0;

    const std::string& OursInput() const { return payload.empty() ? file : payload; }
};

// One way of encoding every picture: the name's suffix ("q90") and cwebp's options.
struct TEncoding {
    std::string suffix;
    std::vector<std::string> options;
};

// Encodes each picture (a name written by make_test_pictures.py for `sets`, without
// ".pam") with each encoding, all in parallel; the files come picture by picture, encodings
// inner. payloadOf, when given, picks what our decoder is given out of the file.
inline std::vector<TBenchFile> MakeBenchFiles(
    const std::vector<std::string>& sets, const std::vector<std::string>& pictures,
    const std::vector<TEncoding>& encodings,
    const std::function<std::optional<std::string>(const std::string&)>& payloadOf = {}) {
    if (auto missing = webptest::MissingTools({"cwebp"})) throw std::runtime_error(*missing);
    testsupport::TempFolder folder("qv-webpbench");
    webptest::MakeTestPictures(folder.Path(), sets);
    std::vector<TBenchFile> result(pictures.size() * encodings.size());
    std::vector<std::function<void()>> jobs;
    for (size_t p = 0; p < pictures.size(); ++p) {
        for (size_t e = 0; e < encodings.size(); ++e) {
            jobs.push_back([&, p, e] {
                TBenchFile& f = result[p * encodings.size() + e];
                f.name = pictures[p] + " " + encodings[e].suffix;
                f.file = webptest::RunCwebp(folder / (pictures[p] + ".pam"), encodings[e].options,
                                            folder / (pictures[p] + "_" + encodings[e].suffix + ".webp"));
                if (payloadOf) {
                    const auto payload = payloadOf(f.file);
                    if (!payload) throw std::runtime_error(f.name + ": not the kind of file expected");
                    f.payload = *payload;
                }
                if (!WebPGetInfo(reinterpret_cast<const uint8_t*>(f.file.data()), f.file.size(), &f.width,
                                 &f.height))
                    throw std::runtime_error(f.name + ": libwebp does not read it");
            });
        }
    }
    webptest::RunInParallel(jobs);
    return result;
}

// Our decoder for one file: decodes f.OursInput() into a new buffer, frees it, and says
// whether it succeeded.
using TOurDecode = std::function<bool(const TBenchFile& f)>;

// Each iteration decodes the file with ours, then with WebPDecodeRGBA; the manual time of
// the iteration is ours. ourName names ours in a failure.
inline void DecodeBesideLibwebp(benchmark::State& state, const TBenchFile& f, const std::string& ourName,
                                const TOurDecode& decodeOurs) {
    const auto* file = reinterpret_cast<const uint8_t*>(f.file.data());
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        if (!decodeOurs(f)) {
            state.SkipWithError((ourName + " failed").c_str());
            return;
        }
        ours.push_back(testsupport::SecondsSince(start));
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
        theirs.push_back(testsupport::SecondsSince(start));
    }
    const double megapixels = double(f.width) * f.height / 1e6;
    const double oursRate = megapixels / testsupport::Median(ours);
    state.counters["ours MP/s"] = oursRate;
    testsupport::ReportBesidePeer(state, oursRate, megapixels / testsupport::Median(theirs), "libwebp MP/s", "libwebp", 1.0,
                                  f.name + " (" + std::to_string(f.OursInput().size() / 1024) + " KiB): ");
}

}  // namespace quenvail::html::webpbench
