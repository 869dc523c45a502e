// Drawing icons into ARGB32 surfaces beside librsvg's rsvg_handle_render_document on the same
// files in the same run: the symbolic icons of the installed Adwaita theme at 64 px, and the
// Tango icons without filter elements (gradients throughout) at 48 px, and the committed clip,
// mask, marker and text pictures at 128 px. Both load every file
// once before timing; each draw clears the surface first. Figures are icons per second,
// medians of the iterations, with the ratio ours/librsvg (goal: at least 1).

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/svg/Glimmet.SvgRenderer.Canvas.h"
#include "html/svg/benchmarks/SvgBenchSurface.h"
#include "tests/support/BenchmarkPeer.h"
#include "html/svg/tests/IconThemeSvgFiles.h"

using namespace quenvail::html;

namespace {

// Gathers SVG texts for three picture sets and measures how fast each set is drawn by this
// renderer and by librsvg. Each benchmark function collects its texts and passes them with a pixel
// size to DrawIconsBesideLibrsvg, which parses them with both libraries. It then draws our whole
// set and the librsvg set in turn within every iteration. Both sides share one cairo context and
// surface, so the drawings follow one another and never overlap.
constexpr double kSvgDrawGoal = 1.0;

using bench::ClearSurface;
using Clock = std::chrono::steady_clock;
using quenvail::testsupport::Median;
using quenvail::testsupport::SecondsSince;

// Both substrings must occur in the path. With no match the list is empty, which the caller
// reports as a skipped benchmark.
std::vector<std::string> SymbolicIconTexts() {
    std::vector<std::string> texts;
    for (const std::string& path : test::IconThemeSvgPaths())
        if (path.find("/Adwaita/") != std::string::npos && path.find("-symbolic") != std::string::npos)
            texts.push_back(test::ReadWholeFile(path));
    return texts;
}

std::vector<std::string> TangoIconTexts() {
    std::vector<std::string> texts;
    for (const std::string& path : test::IconThemeSvgPaths()) {
        if (path.find("/Tango/") == std::string::npos) continue;
        std::string text = test::ReadWholeFile(path);
        // A plain substring test on the file text, so a file that only mentions "<filter" in a
        // comment is left out too.
        if (text.find("<filter") == std::string::npos) texts.push_back(std::move(text));
    }
    return texts;
}

void DrawIconsBesideLibrsvg(benchmark::State& state, const std::vector<std::string>& texts, int iconSize,
                            const char* missing, const char* note) {
    // Returns before the state loop, since an empty set would leave no icons to form a rate from.
    if (texts.empty()) {
        state.SkipWithError(missing);
        return;
    }
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iconSize, iconSize), &cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);

    TGlimmetCairoCanvas canvas;
    canvas.SetSize(iconSize, iconSize);
    // Declared after the canvas they are built on, so the renderers are destroyed before it.
    std::vector<std::unique_ptr<TGlimmetSvgCanvasRenderer>> ours;
    std::vector<RsvgHandle*> theirs;
    for (const std::string& text : texts) {
        auto renderer = std::make_unique<TGlimmetSvgCanvasRenderer>(canvas);
        float width = 0, height = 0;
        // A text that one library refuses is dropped from that library's list only, so the two
        // lists can differ in length.
        if (renderer->LoadFromString(text, width, height)) ours.push_back(std::move(renderer));
        GError* error = nullptr;
        RsvgHandle* handle =
            rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), gsize(text.size()), &error);
        if (error != nullptr) g_error_free(error);
        if (handle != nullptr) theirs.push_back(handle);
    }

    std::vector<double> oursSeconds, theirSeconds;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (const auto& renderer : ours) {
            // The clear falls inside the timed span on both sides, which adds the same work to
            // each and pulls the ratio slightly towards 1.
            ClearSurface(cr.get());
            canvas.BeginPaint(cr.get());
            renderer->Render(0, 0, iconSize, iconSize);
            canvas.EndPaint();
        }
        // Flushed before the clock is read, so drawing that cairo still has pending counts towards
        // this side.
        cairo_surface_flush(surface.get());
        oursSeconds.push_back(SecondsSince(start));
        // Only our time becomes the benchmark's reported time; the librsvg time shows up in the
        // counters and the label.
        state.SetIterationTime(oursSeconds.back());

        start = Clock::now();
        const RsvgRectangle viewport{0, 0, double(iconSize), double(iconSize)};
        for (RsvgHandle* handle : theirs) {
            ClearSurface(cr.get());
            // Starts as null for every icon because GLib expects an unset error on entry. An icon
            // that fails to draw still counts in the time and the rate.
            GError* error = nullptr;
            rsvg_handle_render_document(handle, cr.get(), &viewport, &error);
            if (error != nullptr) g_error_free(error);
        }
        cairo_surface_flush(surface.get());
        theirSeconds.push_back(SecondsSince(start));
    }
    // The handles are raw pointers holding one reference each, so they are released by hand once
    // the last iteration has drawn them.
    for (RsvgHandle* handle : theirs) g_object_unref(handle);

    // Each rate divides by the icons that side loaded, not by the texts given. For example, 100
    // icons in a median of 0.02 s give 5000 icons/s, and against 4000 for librsvg the ratio is
    // 1.25.
    const double oursRate = double(ours.size()) / Median(oursSeconds);
    const double theirRate = double(theirs.size()) / Median(theirSeconds);
    state.counters["icons"] = double(texts.size());
    state.counters["ours icons/s"] = oursRate;
    state.counters["librsvg icons/s"] = theirRate;
    state.counters["ours/librsvg"] = oursRate / theirRate;
    state.counters["goal"] = kSvgDrawGoal;
    state.counters["ours loaded"] = double(ours.size());
    state.counters["librsvg loaded"] = double(theirs.size());
    std::ostringstream label;
    // Three significant digits for the printed figures only. The goal is compared unrounded, so a
    // ratio of 0.9996 prints as 1 and is still "NOT met".
    label.precision(3);
    label << "ours/librsvg " << oursRate / theirRate << ", goal >= " << kSvgDrawGoal
          << (oursRate / theirRate >= kSvgDrawGoal ? ": met" : ": NOT met") << note;
    state.SetLabel(label.str());
}

void BM_DrawSymbolicIcons(benchmark::State& state) {
    DrawIconsBesideLibrsvg(state, SymbolicIconTexts(), 64, "the Adwaita icon theme is not installed",
                           "");
}
// Manual time is needed for SetIterationTime to take effect; otherwise the librsvg half would be
// counted as ours.
BENCHMARK(BM_DrawSymbolicIcons)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_DrawTangoIcons(benchmark::State& state) {
    DrawIconsBesideLibrsvg(state, TangoIconTexts(), 48, "the Tango icon theme is not installed",
                           "");
}
BENCHMARK(BM_DrawTangoIcons)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// The committed clip, mask, marker and text pictures (the rsvg-convert fixtures) at 128 px.
std::vector<std::string> ClipMaskMarkerTextPictures() {
    const std::string fixtures = std::string(QUENVAIL_SOURCE_DIR) + "/html/svg/tests/fixtures/";
    std::vector<std::string> texts;
    for (const char* name : {"clips-masks-markers/clip-paths.svg", "clips-masks-markers/masks.svg",
                             "clips-masks-markers/markers.svg", "text/layout.svg"})
        texts.push_back(test::ReadWholeFile(fixtures + name));
    return texts;
}

void BM_SvgClipMaskMarkerTextPictures(benchmark::State& state) {
    DrawIconsBesideLibrsvg(state, ClipMaskMarkerTextPictures(), 128, "the pictures are missing", "");
}
BENCHMARK(BM_SvgClipMaskMarkerTextPictures)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
