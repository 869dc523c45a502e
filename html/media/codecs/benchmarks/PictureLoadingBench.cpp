// Still pictures through LoadImagePixels beside bare libpng and libjpeg-turbo decoding the
// same files to RGBA, and animated WebP beside libwebp's WebPAnimDecoder. The 4-megapixel
// photo-like and drawing-like pictures of make_test_pictures.py (fixed seeds) are written
// once per run as PNG by pamtopng (RGB and RGBA) and as JPEG by cjpeg; the animation is
// webp_animations.py's bench file (60 lossy frames of 320 x 240). Each iteration decodes
// with ours, then with the peer; figures are megapixels (or frames) per second, medians of
// the iterations. Ours also premultiplies, which the peers do not.

#include <benchmark/benchmark.h>
#include <png.h>
#include <webp/demux.h>

// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.ImageDecoders.h"
#include "html/media/codecs/Glimmet.DecoderRegistration.h"
#include "html/media/codecs/Glimmet.WebP.Animation.h"
#include "html/media/codecs/benchmarks/WebPBenchSupport.h"
#include "html/media/codecs/tests/WebPTools.h"
#include "platform/rtl/Rtl.Streams.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

using namespace quenvail;
using namespace quenvail::html;
using webpbench::Clock;

namespace {

// Ratio of our rate to the peer's that BesidePeer hands to the report, shared by the PNG, JPEG and
// animation benchmarks.
constexpr double kPictureLoadingGoal = 0.8;

// Runs a tool and returns its captured output, which for pamtopng and cjpeg is the picture file
// itself. A failed run throws, so a missing tool stops the benchmark instead of giving it an empty
// file. argv must not be empty.
std::string Run(const std::vector<std::string>& argv) {
    const auto result = testsupport::RunProcess(argv, std::chrono::seconds(300));
    if (!result.Ok()) throw std::runtime_error(argv[0] + ": " + result.Describe());
    return result.out;
}

// Whole encoded files held in memory, so that no disk reading falls inside the timed part.
struct TStillFiles {
    std::string photoPng, drawingPng, alphaPng, photoJpeg, drawingJpeg;
};

const TStillFiles& StillFiles() {
    // Built on the first call and shared by the PNG and JPEG benchmarks. If a tool throws, the
    // static stays uninitialised and the next call tries again.
    static const TStillFiles files = [] {
        testsupport::TempFolder folder("qv-picbench");
        webptest::MakeTestPictures(folder.Path(), {"bench", "benchalpha"});
        TStillFiles f;
        f.photoPng = Run({"pamtopng", folder / "photo_2000x2000.pam"});
        f.drawingPng = Run({"pamtopng", folder / "drawing_2000x2000.pam"});
        f.alphaPng = Run({"pamtopng", folder / "alpha_photo_2000x2000.pam"});
        for (const char* kind : {"photo", "drawing"}) {
            const std::string ppm = folder / (std::string(kind) + ".ppm");
            // cjpeg reads PPM but not PAM, hence the detour through pamtopnm and a file in the
            // folder.
            webptest::WriteWholeFile(ppm, Run({"pamtopnm", folder / (std::string(kind) + "_2000x2000.pam")}));
            (kind == std::string("photo") ? f.photoJpeg : f.drawingJpeg) = Run({"cjpeg", "-quality", "90", ppm});
        }
        return f;
    }();
    return files;
}

bool LoadOurs(const std::string& file) {
    // The decoders are registered once, on the first call. That call is inside BesidePeer's
    // timing, so the cost lands in one early iteration, where the median largely hides it.
    static const bool registered = (RegisterEngineDecoders(), true);
    (void)registered;
    rtl::TReadOnlyStream stream(file.data(), file.size());
    TGlimmetDecodedPixels out;
    const bool ok = LoadImagePixels(stream, out);
    // Keeps the optimiser from treating the decoded pixels as unused; the peers' functions do the
    // same.
    benchmark::DoNotOptimize(out.pixels.data());
    return ok;
}

// libpng's simplified reading to 8-bit RGBA.
bool DecodeLibpng(const std::string& file) {
    png_image image{};
    // libpng checks the version field when reading begins, so it has to be set on the zeroed
    // struct first.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) return false;
    // The format must be chosen before PNG_IMAGE_SIZE, which derives the byte count from it: 2000
    // x 2000 RGBA needs 16,000,000 bytes. RGB files get an opaque alpha.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // Stride 0 means tightly packed rows. No background colour is needed because the output keeps
    // its alpha, and no colour map because the format has none.
    const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    benchmark::DoNotOptimize(pixels.data());
    return ok;
}

// libjpeg-turbo straight to RGBA, with the library's default error handling (the files are
// known to be good).
bool DecodeLibjpeg(const std::string& file) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    // The error manager goes in before jpeg_create_decompress, which may already report through
    // it. Its default handler exits the process on a fatal error, so this function has no failure
    // path and returns true.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.data()), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header sets a default output colour space, so the override has to follow it and
    // precede jpeg_start_decompress. JCS_EXT_RGBA is a libjpeg-turbo extension.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    // output_width and output_height are final only once decompression has started.
    std::vector<uint8_t> pixels(size_t{info.output_width} * info.output_height * 4);
    while (info.output_scanline < info.output_height) {
        // output_scanline is advanced by jpeg_read_scanlines, so it serves both as loop counter
        // and as the index of the next row. All rows must be read before jpeg_finish_decompress.
        unsigned char* row = pixels.data() + size_t{info.output_scanline} * info.output_width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.data());
    return true;
}

// Times ours and then theirs in each iteration, so both meet similar machine conditions. units is
// the work in one call: 4.0 megapixels with a median of 0.05 s gives 80 MP/s. Files must be
// prepared before this call to stay out of the times.
void BesidePeer(benchmark::State& state, const std::string& name, double units, const std::string& unit,
                const std::string& peer, const std::function<bool()>& ours, const std::function<bool()>& theirs) {
    std::vector<double> oursTimes, theirTimes;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        if (!ours()) {
            // After SkipWithError the function returns at once, so no rate is reported from a
            // failed or partial run.
            state.SkipWithError("ours failed");
            return;
        }
        oursTimes.push_back(testsupport::SecondsSince(start));
        // Only our time is given to the library as the iteration's time, which is why the
        // benchmarks register with UseManualTime. The peer's time appears just in the report.
        state.SetIterationTime(oursTimes.back());
        // The clock is read again so that the bookkeeping above is not charged to the peer.
        start = Clock::now();
        if (!theirs()) {
            state.SkipWithError((peer + " failed").c_str());
            return;
        }
        theirTimes.push_back(testsupport::SecondsSince(start));
    }
    const double oursRate = units / testsupport::Median(oursTimes);
    state.counters["ours " + unit] = oursRate;
    testsupport::ReportBesidePeer(state, oursRate, units / testsupport::Median(theirTimes), peer + " " + unit, peer, kPictureLoadingGoal,
                                  name + ": ");
}

void BM_LoadPngBesideLibpng(benchmark::State& state) {
    // Fetched before BesidePeer starts timing; the first benchmark to get here pays for making the
    // pictures.
    const TStillFiles& f = StillFiles();
    const std::string* files[] = {&f.photoPng, &f.drawingPng, &f.alphaPng};
    const char* names[] = {"photo 4 MP RGB", "drawing 4 MP RGB", "photo 4 MP RGBA"};
    // The argument indexes files and names alike, so both arrays and the DenseRange below must
    // grow together.
    const auto i = static_cast<size_t>(state.range(0));
    const std::string& file = *files[i];
    BesidePeer(state, names[i], 4.0, "MP/s", "libpng", [&] { return LoadOurs(file); },
               [&] { return DecodeLibpng(file); });
}
BENCHMARK(BM_LoadPngBesideLibpng)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadJpegBesideLibjpeg(benchmark::State& state) {
    const TStillFiles& f = StillFiles();
    // Argument 0 is the photo, 1 the drawing.
    const bool photo = state.range(0) == 0;
    const std::string& file = photo ? f.photoJpeg : f.drawingJpeg;
    BesidePeer(state, photo ? "photo 4 MP q90" : "drawing 4 MP q90", 4.0, "MP/s", "libjpeg-turbo",
               [&] { return LoadOurs(file); }, [&] { return DecodeLibjpeg(file); });
}
BENCHMARK(BM_LoadJpegBesideLibjpeg)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond);

// libwebp's animation decoder: every frame composed to RGBA.
int DecodeWebPAnimDecoder(const std::string& file) {
    // WebPData only points at the file's bytes, so file must outlive the decoder.
    WebPData data{reinterpret_cast<const uint8_t*>(file.data()), file.size()};
    WebPAnimDecoderOptions options;
    // The initialiser fills in every option, so it has to run before the two settings below.
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    // Keeps libwebp's decoding on the calling thread.
    options.use_threads = 0;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) return 0;
    int frames = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        // GetNext points this at a canvas the decoder owns and reuses, so it is neither freed here
        // nor kept past the next call.
        uint8_t* pixels = nullptr;
        int timestamp = 0;
        // A frame that fails ends the loop with a smaller count, which the caller's comparison
        // with 60 turns into a failure.
        if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) break;
        benchmark::DoNotOptimize(pixels);
        ++frames;
    }
    WebPAnimDecoderDelete(decoder);
    return frames;
}

void BM_AnimatedWebPBesideWebPAnimDecoder(benchmark::State& state) {
    // Made once and kept for the whole process, so the span below stays valid.
    static const std::string file = [] {
        testsupport::TempFolder folder("qv-animwebpbench");
        Run({testsupport::kPython3, std::string(QUENVAIL_SOURCE_DIR) + "/html/media/codecs/tests/webp_animations.py",
             "make", folder.Path(), "bench"});
        return webptest::ReadWholeFile(folder / "bench_320x240x60.webp");
    }();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    BesidePeer(
        state, "320 x 240 x 60 lossy", 60.0, "frames/s", "WebPAnimDecoder",
        [&] {
            TGlimmetRawAnimation raw;
            // The count is checked because the rate assumes 60.0 frames per call; an animation cut
            // short would otherwise look faster.
            return DecodeWebPAnimationBytes(bytes, raw) && raw.frames.size() == 60;
        },
        [&] { return DecodeWebPAnimDecoder(file) == 60; });
}
BENCHMARK(BM_AnimatedWebPBesideWebPAnimDecoder)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
