// Layout of generated pages from parsing to layout with the native container on the cairo
// canvas, beside WeasyPrint's HTML(...).render() of the same page timed by
// weasyprint_render.py in the same run, and each page laid out again at a new width: a
// 500-row report page (nested blocks, floats and lists sized by CSS, no text) and a device
// table of 1,000 rows and 8 text columns.

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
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
constexpr float kLayoutWidth = 800;

struct TBenchPage {
    std::string path;
    std::string text;
    double weasyPrintSeconds = -1;  // not yet timed
};

// The page a generator script of this folder writes, made once per run.
TBenchPage& GeneratedPage(const std::string& script, const std::string& fileName) {
    static testsupport::TempFolder folder("qv-layoutbench");
    static std::map<std::string, TBenchPage> pages;
    auto found = pages.find(script);
    if (found != pages.end()) return found->second;
    const std::string path = folder / fileName;
    const auto run = testsupport::RunProcess({testsupport::kPython3, kScripts + script, path},
                                             std::chrono::seconds(60));
    if (!run.Ok()) throw std::runtime_error(script + " failed: " + run.Describe());
    std::ifstream file(path, std::ios::binary);
    TBenchPage page{path, std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())};
    return pages.emplace(script, std::move(page)).first->second;
}

TBenchPage& ReportPage() { return GeneratedPage("make_report_page.py", "report.html"); }
TBenchPage& TablePage() { return GeneratedPage("make_table_page.py", "table.html"); }

// WeasyPrint's median seconds for one render of the page; 0 when it cannot run.
double WeasyPrintSeconds(TBenchPage& page) {
    if (page.weasyPrintSeconds < 0) {
        const auto run = testsupport::RunProcess(
            {testsupport::kPython3, kScripts + "weasyprint_render.py", page.path, "800", "1"},
            std::chrono::seconds(300));
        page.weasyPrintSeconds = run.Ok() ? std::stod(run.out) : 0.0;
    }
    return page.weasyPrintSeconds;
}

void ParseToLayout(benchmark::State& state, TBenchPage& page) {
    RegisterLayoutClasses();
    TGlimmetCairoCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    container.ViewportWidth = kLayoutWidth;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto document = TGlimmetDocument::CreateFromString(page.text, &container, "", "");
        benchmark::DoNotOptimize(document->Render(kLayoutWidth));
        times.push_back(testsupport::SecondsSince(start));
    }
    const double theirs = WeasyPrintSeconds(page);
    if (theirs > 0)
        testsupport::ReportBesidePeer(state, 1 / testsupport::Median(times), 1 / theirs, "weasyprint pages/s",
                                      "weasyprint", 50);
}

void RelayoutAtANewWidth(benchmark::State& state, const TBenchPage& page) {
    RegisterLayoutClasses();
    TGlimmetCairoCanvas canvas;
    TGlimmetNativeContainer container(&canvas);
    container.ViewportWidth = kLayoutWidth;
    auto document = TGlimmetDocument::CreateFromString(page.text, &container, "", "");
    document->Render(kLayoutWidth);
    float width = kLayoutWidth;
    for (auto _ : state) {
        width = width == kLayoutWidth ? 600 : kLayoutWidth;
        benchmark::DoNotOptimize(document->Render(width));
    }
}

void BM_ReportPageParseToLayout(benchmark::State& state) { ParseToLayout(state, ReportPage()); }
BENCHMARK(BM_ReportPageParseToLayout)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReportPageRelayoutAtANewWidth(benchmark::State& state) { RelayoutAtANewWidth(state, ReportPage()); }
BENCHMARK(BM_ReportPageRelayoutAtANewWidth)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1,000-row, 8-column device table of text in automatic layout.
void BM_TablePageParseToLayout(benchmark::State& state) { ParseToLayout(state, TablePage()); }
BENCHMARK(BM_TablePageParseToLayout)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TablePageRelayoutAtANewWidth(benchmark::State& state) { RelayoutAtANewWidth(state, TablePage()); }
BENCHMARK(BM_TablePageRelayoutAtANewWidth)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quenvail::html
