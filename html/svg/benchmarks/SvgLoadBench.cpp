// Document loading over every SVG of the installed Adwaita and Tango icon themes, beside two
// peers on the same bytes in the same run: librsvg's rsvg_handle_new_from_data and unref (it
// parses the document and builds its tree, as our load does), and expat's XML_Parse with
// handlers that do nothing (a bare XML parse, the floor of what a load can cost).
//
// Ours is LoadFromString on a renderer made for the file and destroyed after it, so the
// tree's freeing counts as the handle's unref does. Figures are MB/s of file bytes, medians
// of the iterations, with the ratios ours/librsvg (goal: at least 1) and ours/expat.

#include <benchmark/benchmark.h>
#include <expat.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "html/svg/Glimmet.SvgRenderer.h"
#include "tests/support/BenchmarkPeer.h"
#include "html/svg/tests/IconThemeSvgFiles.h"
#include "html/svg/Glimmet.SvgNullRenderer.h"

using namespace quenvail::html;

namespace {

constexpr double kSvgLoadGoal = 1.0;

using Clock = std::chrono::steady_clock;
using quenvail::testsupport::Median;
using quenvail::testsupport::SecondsSince;

struct TIconFiles {
    std::vector<std::string> texts;
    size_t bytes = 0;
};

// Read once, before any timing.
const TIconFiles& IconFiles() {
    static const TIconFiles files = [] {
        TIconFiles f;
        for (const std::string& path : test::IconThemeSvgPaths()) {
            f.texts.push_back(test::ReadWholeFile(path));
            f.bytes += f.texts.back().size();
        }
        return f;
    }();
    return files;
}

bool OurLoad(std::string_view text) {
    TGlimmetSvgNullRenderer renderer;
    float width = 0, height = 0;
    const bool loaded = renderer.LoadFromString(text, width, height);
    benchmark::DoNotOptimize(renderer.RootElement);
    return loaded;
}

bool LibrsvgLoad(std::string_view text) {
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), gsize(text.size()), &error);
    if (error != nullptr) g_error_free(error);
    if (handle == nullptr) return false;
    benchmark::DoNotOptimize(handle);
    g_object_unref(handle);
    return true;
}

void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL NoText(void*, const XML_Char*, int) {}

bool ExpatParse(std::string_view text) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    // With handlers set expat reports names, attributes and text, the work a tree builder needs.
    XML_SetElementHandler(parser, NoStart, NoEnd);
    XML_SetCharacterDataHandler(parser, NoText);
    const bool wellFormed = XML_Parse(parser, text.data(), int(text.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return wellFormed;
}

// Runs one loader over every file; the seconds it took and how many files it accepted.
template <class Load>
double TimeAll(const TIconFiles& files, Load load, size_t& accepted) {
    accepted = 0;
    const Clock::time_point start = Clock::now();
    for (const std::string& text : files.texts) accepted += load(text) ? 1 : 0;
    return SecondsSince(start);
}

// Each iteration loads every file with ours, then librsvg, then expat; the manual time of the
// iteration is ours.
void BM_LoadIconThemes(benchmark::State& state) {
    const TIconFiles& files = IconFiles();
    if (files.texts.empty()) {
        state.SkipWithError("the Adwaita and Tango icon themes are not installed");
        return;
    }
    std::vector<double> ours, librsvg, expat;
    size_t oursLoaded = 0, librsvgLoaded = 0, expatParsed = 0;
    for (auto _ : state) {
        ours.push_back(TimeAll(files, OurLoad, oursLoaded));
        state.SetIterationTime(ours.back());
        librsvg.push_back(TimeAll(files, LibrsvgLoad, librsvgLoaded));
        expat.push_back(TimeAll(files, ExpatParse, expatParsed));
    }
    const auto rate = [&](const std::vector<double>& seconds) { return double(files.bytes) / Median(seconds) / 1e6; };
    const double oursRate = rate(ours), librsvgRate = rate(librsvg), expatRate = rate(expat);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(files.bytes));
    state.counters["files"] = double(files.texts.size());
    state.counters["MB"] = double(files.bytes) / 1e6;
    state.counters["ours MB/s"] = oursRate;
    state.counters["librsvg MB/s"] = librsvgRate;
    state.counters["expat MB/s"] = expatRate;
    state.counters["ours/librsvg"] = oursRate / librsvgRate;
    state.counters["ours/expat"] = oursRate / expatRate;
    state.counters["goal"] = kSvgLoadGoal;
    // A loader that refuses files does less work; the counts show it beside the figures.
    state.counters["ours loaded"] = double(oursLoaded);
    state.counters["librsvg loaded"] = double(librsvgLoaded);
    state.counters["expat parsed"] = double(expatParsed);
    std::ostringstream label;
    label.precision(3);
    if (oursLoaded < librsvgLoaded) label << "ours loaded " << oursLoaded << " of " << librsvgLoaded << "; ";
    label << "ours/librsvg " << oursRate / librsvgRate << ", goal >= " << kSvgLoadGoal
          << (oursRate / librsvgRate >= kSvgLoadGoal ? ": met" : ": NOT met") << "; ours/expat "
          << oursRate / expatRate;
    state.SetLabel(label.str());
}
BENCHMARK(BM_LoadIconThemes)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
