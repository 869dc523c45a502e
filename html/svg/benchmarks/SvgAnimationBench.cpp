// Sampling and composing every animation of a picture with 20 animations (numbers, colours,
// transforms, splines, discrete texts and sets), beside drawing that picture once at 64 px on
// the cairo canvas, in one run. Figures are microseconds per sampling and per drawing, medians
// of the iterations, with their ratio (goal: sampling at most 0.1 of the drawing). Sampling
// leaves the attribute texts to the first read; "with texts" also reads every animated value
// once after each sampling, as the next drawing would, to show what that read costs.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/svg/Glimmet.SvgAnimation.h"
#include "html/svg/Glimmet.SvgRenderer.Canvas.h"
#include "html/svg/benchmarks/SvgBenchSurface.h"
#include "tests/support/BenchmarkPeer.h"

using namespace quenvail::html;

namespace {

constexpr double kGoalSamplingShare = 0.1;
constexpr int kPictureSize = 64;
constexpr int kSamplingsPerIteration = 200;
constexpr int kDrawingsPerIteration = 20;

using bench::ClearSurface;
using Clock = std::chrono::steady_clock;
using quenvail::testsupport::Median;
using quenvail::testsupport::SecondsSince;

// Four shapes with five animations each.
std::string AnimatedPicture() {
    std::string text = R"SVG(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">)SVG";
    for (int i = 0; i < 4; ++i) {
        const std::string y = std::to_string(4 + i * 15);
        text += R"SVG(<rect x="4" y=")SVG" + y + R"SVG(" width="20" height="12" fill="#336699" transform="translate(1,1)">)SVG";
        text += R"SVG(<animate attributeName="width" values="10;50;30" keyTimes="0;0.4;1" dur="3s" repeatCount="indefinite"/>)SVG";
        text += R"SVG(<animate attributeName="fill" values="red;#00ff00;blue" dur="2s" additive="sum" repeatCount="indefinite"/>)SVG";
        text += R"SVG(<animateTransform attributeName="transform" type="rotate" values="0 32 32;360 32 32" dur="4s" additive="sum" repeatCount="indefinite"/>)SVG";
        text += R"SVG(<animate attributeName="opacity" values="0.2;1" calcMode="spline" keySplines="0.42 0 0.58 1" dur="1.5s" accumulate="sum" repeatCount="5"/>)SVG";
        text += R"SVG(<set attributeName="visibility" to="visible" begin="0.5s; 2s; 4s" end="9s"/>)SVG";
        text += "</rect>";
    }
    return text + "</svg>";
}

void BM_SampleAnimationsBesideDrawing(benchmark::State& state) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPictureSize, kPictureSize), &cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);
    TGlimmetCairoCanvas canvas;
    canvas.SetSize(kPictureSize, kPictureSize);
    TGlimmetSvgCanvasRenderer renderer(canvas);
    float width = 0, height = 0;
    TGlimmetSvgAnimations* animations = nullptr;
    if (renderer.LoadFromString(AnimatedPicture(), width, height)) animations = renderer.AnimationEngine();
    if (animations == nullptr) {
        state.SkipWithError("the animated picture did not load");
        return;
    }
    size_t grouped = 0;
    for (const auto& group : animations->Groups()) grouped += group->Animations.size();

    std::vector<double> samplingSeconds, drawingSeconds, withTextsSeconds;
    double time = 0;
    for (auto _ : state) {
        const double firstTime = time;
        Clock::time_point start = Clock::now();
        for (int i = 0; i < kSamplingsPerIteration; ++i) {
            time += 0.015;
            animations->Evaluate(time);
        }
        samplingSeconds.push_back(SecondsSince(start) / kSamplingsPerIteration);
        state.SetIterationTime(samplingSeconds.back());

        start = Clock::now();
        for (int i = 0; i < kDrawingsPerIteration; ++i) {
            ClearSurface(cr.get());
            canvas.BeginPaint(cr.get());
            renderer.Render(0, 0, kPictureSize, kPictureSize);
            canvas.EndPaint();
        }
        cairo_surface_flush(surface.get());
        drawingSeconds.push_back(SecondsSince(start) / kDrawingsPerIteration);

        // The same times again, so that both samplings meet the same animations.
        start = Clock::now();
        for (int i = 0; i < kSamplingsPerIteration; ++i) {
            animations->Evaluate(firstTime + 0.015 * (i + 1));
            for (const auto& group : animations->Groups())
                benchmark::DoNotOptimize(animations->GetAnimatedValue(*group->Target, group->AttrName));
        }
        withTextsSeconds.push_back(SecondsSince(start) / kSamplingsPerIteration);
    }
    const double sampling = Median(samplingSeconds);
    const double drawing = Median(drawingSeconds);
    state.counters["animations"] = double(grouped);
    state.counters["sampling us"] = sampling * 1e6;
    state.counters["drawing us"] = drawing * 1e6;
    state.counters["sampling/drawing"] = sampling / drawing;
    state.counters["with texts us"] = Median(withTextsSeconds) * 1e6;
    state.counters["with texts/drawing"] = Median(withTextsSeconds) / drawing;
    state.counters["goal"] = kGoalSamplingShare;
    std::ostringstream label;
    label.precision(3);
    label << "sampling/drawing " << sampling / drawing << ", goal <= " << kGoalSamplingShare
          << (sampling / drawing <= kGoalSamplingShare ? ": met" : ": NOT met");
    state.SetLabel(label.str());
}
BENCHMARK(BM_SampleAnimationsBesideDrawing)->UseManualTime()->Iterations(9)->Unit(benchmark::kMicrosecond);

}  // namespace
