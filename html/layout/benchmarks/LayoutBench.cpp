// Layout of a generated 500-row report page (nested blocks, floats and lists sized by CSS,
// no text): from parsing to layout with the native container on the cairo canvas, beside
// WeasyPrint's HTML(...).render() of the same page timed by weasyprint_render.py in the
// same run; and the page laid out again at a new width.

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/dom/Glimmet.Document.h"
#include "html/layout/Glimmet.LayoutClasses.h"
#include "html/view/Glimmet.NativeContainer.h"
#include "tests/netns/Process.h"
#include "tests/support/BenchmarkPeer.h"
#include "tests/support/TempFolder.h"

namespace quenvail::html {
namespace {

const std::string kScripts = std::string(QUENVAIL_SOURCE_DIR) + "/html/layout/benchmarks/";
constexpr float kWidth = 800;

struct TReportPage {
    std::string path;
    std::string text;
};

const TReportPage& ReportPage() {
    static testsupport::TempFolder folder("qv-layoutbench");
    static const TReportPage page = [] {
        const std::string path = folder / "report.html";
        const auto run = testsupport::RunProcess({testsupport::kPython3, kScripts + "make_report_page.py", path},
                                                 std::chrono::seconds(60));
        if (!run.Ok()) throw std::runtime_error("make_report_page.py failed: " + run.Describe());
        std::ifstream file(path, std::ios::binary);
        return TReportPage{path, std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())};
    }();
    return page;
}

// WeasyPrint's median seconds for one render of the page; 0 when it cannot run.
double WeasyPrintSeconds() {
    static const double seconds = [] {
        const auto run = testsupport::RunProcess(
            {testsupport::kPython3, kScripts + "weasyprint_render.py", ReportPage().path, "800", "1"},
            std::chrono::seconds(300));
        return run.Ok() ? std::stod(run.out) : 0.0;
    }();
    return seconds;
}

void BM_ReportPageParseToLayout(benchmark::State& state) {
    RegisterLayoutClasses();
    const std::string& text = ReportPage().text;
    TGlimmetCairoCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    container.ViewportWidth = kWidth;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto document = TGlimmetDocument::CreateFromString(text, &container, "", "");
        benchmark::DoNotOptimize(document->Render(kWidth));
        times.push_back(testsupport::SecondsSince(start));
    }
    const double theirs = WeasyPrintSeconds();
    if (theirs > 0)
        testsupport::ReportBesidePeer(state, 1 / testsupport::Median(times), 1 / theirs, "weasyprint pages/s",
                                      "weasyprint", 50);
}
BENCHMARK(BM_ReportPageParseToLayout)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReportPageRelayoutAtANewWidth(benchmark::State& state) {
    RegisterLayoutClasses();
    TGlimmetCairoCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    container.ViewportWidth = kWidth;
    auto document = TGlimmetDocument::CreateFromString(ReportPage().text, &container, "", "");
    document->Render(kWidth);
    float width = kWidth;
    for (auto _ : state) {
        width = width == kWidth ? 600 : kWidth;
        benchmark::DoNotOptimize(document->Render(width));
    }
}
BENCHMARK(BM_ReportPageRelayoutAtANewWidth)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quenvail::html
