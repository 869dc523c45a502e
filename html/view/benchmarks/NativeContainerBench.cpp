// The native container's key resolution: 10,000 relative references resolved against an
// http page URL, beside libcurl's URL API on the same list (curl_url_set of the base, then
// of the reference, on one handle), both timed in the same run; the goal is at least
// libcurl's rate. And the picture cache: hits per second for a registered name and for a
// relative URL that resolves to a cached key.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/canvas/tests/RecordingCanvas.h"
#include "html/media/codecs/Glimmet.DecoderRegistration.h"
#include "html/view/Glimmet.NativeContainer.h"
#include "tests/support/BenchmarkPeer.h"

using namespace quenvail;
using namespace quenvail::html;

namespace {

constexpr const char* kBase = "http://device.lan/status/pages/index.html?tab=2";
constexpr size_t kReferences = 10000;
constexpr double kNativeContainerGoal = 1.0;

// Relative references of the shapes pages use, the same in every build.
std::vector<std::string> References() {
    std::mt19937 engine(20261214);
    const char* const shapes[] = {"img/icon%u.png", "../style/theme%u.css?v=3", "/favicon%u.ico",
                                  "./a/b/../../c/d%u.svg", "//cdn.lan/lib/app%u.js", "pics/./x/../y%u.gif",
                                  "?page=%u", "../../../up/%u/z.png"};
    std::vector<std::string> references;
    references.reserve(kReferences);
    for (size_t i = 0; i < kReferences; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, shapes[engine() % std::size(shapes)], unsigned(engine() % 1000));
        references.emplace_back(text);
    }
    return references;
}

void BM_KeyResolutionBesideCurl(benchmark::State& state) {
    const std::vector<std::string> references = References();
    canvastest::TRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    CURLU* url = curl_url();
    if (url == nullptr) throw std::runtime_error("curl_url failed");
    std::vector<double> ours, theirs;
    size_t checksum = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const std::string& reference : references) checksum += container.ImageKey(reference, kBase).size();
        ours.push_back(testsupport::SecondsSince(start));
        start = std::chrono::steady_clock::now();
        for (const std::string& reference : references) {
            if (curl_url_set(url, CURLUPART_URL, kBase, 0) != CURLUE_OK ||
                curl_url_set(url, CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK)
                throw std::runtime_error("curl_url_set failed");
        }
        theirs.push_back(testsupport::SecondsSince(start));
    }
    curl_url_cleanup(url);
    benchmark::DoNotOptimize(checksum);
    const double oursRate = double(kReferences) / testsupport::Median(ours);
    const double theirsRate = double(kReferences) / testsupport::Median(theirs);
    state.counters["ours refs/s"] = oursRate;
    testsupport::ReportBesidePeer(state, oursRate, theirsRate, "libcurl refs/s", "libcurl", kNativeContainerGoal);
}
BENCHMARK(BM_KeyResolutionBesideCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1 x 1 GIF, registered under a name.
const uint8_t kGif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff,
                        ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};

void BM_ImageCacheHits(benchmark::State& state) {
    RegisterEngineDecoders();
    canvastest::TRecordingCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    rtl::TReadOnlyStream gif(kGif, sizeof kGif);
    container.AddImage("logo", gif);
    container.OnFetchUrl = [](TGlimmetNativeContainer&, const std::string&, rtl::TStream& stream, bool& ok) {
        stream.Write(kGif, sizeof kGif);
        ok = true;
    };
    const bool byUrl = state.range(0) != 0;
    const char* name = byUrl ? "../img/logo.gif" : "#logo";
    if (container.LoadImage(name, kBase) == 0) throw std::runtime_error("the picture did not load");
    for (auto _ : state) benchmark::DoNotOptimize(container.LoadImage(name, kBase));
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetLabel(byUrl ? "relative URL" : "registered name");
}
BENCHMARK(BM_ImageCacheHits)->Arg(0)->Arg(1);

}  // namespace
