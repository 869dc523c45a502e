// GIF and animated PNG decoding of one animation each, 320 x 240 pixels and 100 frames,
// written once per run by the tests' scripts through python's imaging library (fixed
// seeds), each beside a peer in the same iteration: the GIF file through giflib's
// DGifSlurp (which reads every image's indices but does not compose them), the animated
// PNG's frames through libpng as still pictures that hold each frame's own compressed data
// (the same filters, the same deflate stream; libpng neither composes nor snapshots). Ours
// composes every frame and keeps a snapshot of the canvas per frame. Figures are frames per
// second, medians of the iterations, and the ratio ours / peer.

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/media/codecs/Glimmet.ApngDecode.h"
#include "html/media/codecs/Glimmet.GifDecode.h"
#include "html/media/codecs/tests/WebPTools.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kAnimationDecodeGoal = 0.8;

// Runs "<script> make FOLDER bench" and reads every file it names, in its order.
std::vector<std::string> MakeAnimationFiles(const std::string& script) {
    testsupport::TempFolder folder("qv-animbench");
    const std::string path = std::string(QUENVAIL_SOURCE_DIR) + "/html/media/codecs/tests/" + script;
    const auto made = testsupport::RunProcess({testsupport::kPython3, path, "make", folder.Path(), "bench"},
                                              std::chrono::seconds(300));
    if (!made.Ok()) throw std::runtime_error(script + ": " + made.Describe());
    std::vector<std::string> files;
    std::istringstream names(made.out);
    for (std::string name; std::getline(names, name);)
        if (!name.empty()) files.push_back(webptest::ReadWholeFile(folder.File(name)));
    if (files.empty()) throw std::runtime_error(script + " wrote no benchmark file");
    return files;
}

std::span<const uint8_t> Bytes(const std::string& file) {
    return {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
}

// Each iteration runs ours, then the peer; both answer the number of frames they read.
// The manual time of an iteration is ours.
void DecodeBesidePeer(benchmark::State& state, const std::function<size_t()>& ours,
                      const std::function<size_t()>& theirs, const std::string& peer) {
    std::vector<double> ourTimes, theirTimes;
    size_t frames = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        frames = ours();
        ourTimes.push_back(testsupport::SecondsSince(start));
        state.SetIterationTime(ourTimes.back());
        start = Clock::now();
        const size_t peerFrames = theirs();
        theirTimes.push_back(testsupport::SecondsSince(start));
        if (frames == 0 || peerFrames != frames) {
            state.SkipWithError(("frames: ours " + std::to_string(frames) + ", " + peer + " " +
                                 std::to_string(peerFrames)).c_str());
            return;
        }
    }
    const double oursRate = double(frames) / testsupport::Median(ourTimes);
    state.counters["ours frames/s"] = oursRate;
    testsupport::ReportBesidePeer(state, oursRate, double(frames) / testsupport::Median(theirTimes), peer + " frames/s", peer,
                                  kAnimationDecodeGoal);
}

// --- GIF beside giflib ------------------------------------------------------------------

struct TMemoryInput {
    std::span<const uint8_t> bytes;
    size_t at = 0;
};

int ReadGifMemory(GifFileType* gif, GifByteType* out, int wanted) {
    auto* input = static_cast<TMemoryInput*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(std::max(wanted, 0)), input->bytes.size() - input->at);
    std::memcpy(out, input->bytes.data() + input->at, n);
    input->at += n;
    return static_cast<int>(n);
}

size_t SlurpWithGiflib(std::span<const uint8_t> file) {
    TMemoryInput input{file};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, ReadGifMemory, &error);
    if (gif == nullptr) return 0;
    const size_t frames = DGifSlurp(gif) == GIF_OK ? static_cast<size_t>(gif->ImageCount) : 0;
    benchmark::DoNotOptimize(gif->SavedImages);
    DGifCloseFile(gif, &error);
    return frames;
}

void BM_GifAnimationDecode(benchmark::State& state) {
    static const std::string file = MakeAnimationFiles("gif_pictures.py").front();
    DecodeBesidePeer(
        state,
        [] {
            TGlimmetRawAnimation raw;
            uint64_t used = 0;
            if (!DecodeGifBytes(Bytes(file), raw, used)) return size_t{0};
            benchmark::DoNotOptimize(raw.frames.data());
            return raw.frames.size();
        },
        [] { return SlurpWithGiflib(Bytes(file)); }, "giflib");
}
BENCHMARK(BM_GifAnimationDecode)->Unit(benchmark::kMillisecond)->UseManualTime();

// --- Animated PNG beside libpng ---------------------------------------------------------

struct TPngMemory {
    std::span<const uint8_t> bytes;
    size_t at = 0;
};

void ReadPngMemory(png_structp png, png_bytep out, png_size_t wanted) {
    auto* input = static_cast<TPngMemory*>(png_get_io_ptr(png));
    if (wanted > input->bytes.size() - input->at) png_error(png, "short file");
    std::memcpy(out, input->bytes.data() + input->at, wanted);
    input->at += wanted;
}

// One still RGBA picture into blue, green, red, alpha rows; false on any error. Nothing
// with a destructor lives between the setjmp and a longjmp back to it.
bool ReadPngWithLibpng(std::span<const uint8_t> file, std::vector<uint8_t>& pixels, std::vector<png_bytep>& rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    TPngMemory input{file};
    volatile bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &input, ReadPngMemory);
        png_read_info(png, info);
        const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGBA && png_get_bit_depth(png, info) == 8) {
            png_set_bgr(png);
            png_read_update_info(png, info);
            pixels.resize(size_t{width} * height * 4);
            rows.resize(height);
            for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + size_t{y} * width * 4;
            png_read_image(png, rows.data());
            png_read_end(png, nullptr);
            ok = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

void BM_ApngAnimationDecode(benchmark::State& state) {
    // The animation first, then its frames as stills.
    static const std::vector<std::string> files = MakeAnimationFiles("apng_pictures.py");
    DecodeBesidePeer(
        state,
        [] {
            TGlimmetRawAnimation raw;
            if (!DecodeApngBytes(Bytes(files.front()), raw)) return size_t{0};
            benchmark::DoNotOptimize(raw.frames.data());
            return raw.frames.size();
        },
        [] {
            std::vector<uint8_t> pixels;
            std::vector<png_bytep> rows;
            size_t frames = 0;
            for (size_t i = 1; i < files.size(); ++i) {
                if (!ReadPngWithLibpng(Bytes(files[i]), pixels, rows)) return size_t{0};
                benchmark::DoNotOptimize(pixels.data());
                ++frames;
            }
            return frames;
        },
        "libpng");
}
BENCHMARK(BM_ApngAnimationDecode)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
