// Background layers painted through GetLayer and DrawLayer (the tests' canvas container on
// the cairo canvas) into 256 x 256 surfaces, beside the same gradients drawn with cairo
// patterns directly, in the same run: linear and radial, plain and repeating. Each
// iteration paints both ways, one after the other, so that both see the same machine
// state; "ratio" is ours / direct in paints per second, the goal of at least 0.77 being at
// most 1.3 times the direct time. A conic layer and a gradient of 1,048,576 colour points
// are reported alone (cairo has no conic pattern to set beside them).

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <numbers>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/css/Glimmet.CssParser.h"
#include "html/media/Glimmet.Background.h"
#include "html/media/tests/CanvasBackgroundContainer.h"
#include "html/canvas/benchmarks/CairoBenchSurface.h"

namespace {

using namespace quenvail;
using namespace quenvail::html;

constexpr int kSize = 256;
constexpr double kBackgroundGoal = 1 / 1.3;

// A surface of the benchmark's size.
class TImage : public html::bench::TBenchImage {
public:
    TImage() : TBenchImage(kSize, kSize) {}
};

// One element's background of the CSS image on the whole surface.
struct TBackgroundPaint {
    TGlimmetBackground background;
    TGlimmetCairoCanvas canvas;
    TCanvasBackgroundContainer container{canvas};

    explicit TBackgroundPaint(std::string_view image) {
        const TGlimmetCssTokenList values =
            ParseCssComponentValues(image, kCssBuildComponentValues | kCssRemoveWhitespace);
        background.AddImage(values[0].get());
        canvas.SetSize(kSize, kSize);
    }
    void Paint(cairo_t* cr) {
        canvas.BeginPaint(cr);
        PaintBackground(background, {}, MakePosition(0, 0, kSize, kSize), container, BlackColor);
        canvas.EndPaint();
    }
};

template <class Direct>
void PaintBeside(benchmark::State& state, std::string_view image, Direct&& direct) {
    TBackgroundPaint ours(image);
    html::bench::PaintBothWays(
        state, kSize, kSize, kBackgroundGoal, [&](cairo_t* cr) { ours.Paint(cr); }, direct);
}

void FillWith(cairo_t* cr, cairo_pattern_t* pattern) {
    cairo_rectangle(cr, 0, 0, kSize, kSize);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

void BM_LinearLayer(benchmark::State& state) {
    PaintBeside(state, "linear-gradient(135deg, red, yellow 40%, blue)", [](cairo_t* cr) {
        // 135deg on a square runs corner to corner.
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, kSize, kSize);
        cairo_pattern_add_color_stop_rgb(p, 0, 1, 0, 0);
        cairo_pattern_add_color_stop_rgb(p, 0.4, 1, 1, 0);
        cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 1);
        FillWith(cr, p);
    });
}
BENCHMARK(BM_LinearLayer)->Unit(benchmark::kMicrosecond);

void BM_RepeatingLinearLayer(benchmark::State& state) {
    PaintBeside(state, "repeating-linear-gradient(to right, red 0px, blue 16px)", [](cairo_t* cr) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 16, 0);
        cairo_pattern_add_color_stop_rgb(p, 0, 1, 0, 0);
        cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 1);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        FillWith(cr, p);
    });
}
BENCHMARK(BM_RepeatingLinearLayer)->Unit(benchmark::kMicrosecond);

void BM_RadialLayer(benchmark::State& state) {
    PaintBeside(state, "radial-gradient(circle, red, lime, blue)", [](cairo_t* cr) {
        const double r = kSize / std::numbers::sqrt2;  // the farthest corner
        cairo_pattern_t* p = cairo_pattern_create_radial(kSize / 2.0, kSize / 2.0, 0, kSize / 2.0, kSize / 2.0, r);
        cairo_pattern_add_color_stop_rgb(p, 0, 1, 0, 0);
        cairo_pattern_add_color_stop_rgb(p, 0.5, 0, 1, 0);
        cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 1);
        FillWith(cr, p);
    });
}
BENCHMARK(BM_RadialLayer)->Unit(benchmark::kMicrosecond);

void BM_RepeatingRadialLayer(benchmark::State& state) {
    PaintBeside(state, "repeating-radial-gradient(circle, red 0px, blue 12px)", [](cairo_t* cr) {
        cairo_pattern_t* p = cairo_pattern_create_radial(kSize / 2.0, kSize / 2.0, 0, kSize / 2.0, kSize / 2.0, 12);
        cairo_pattern_add_color_stop_rgb(p, 0, 1, 0, 0);
        cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 1);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        FillWith(cr, p);
    });
}
BENCHMARK(BM_RepeatingRadialLayer)->Unit(benchmark::kMicrosecond);

void PaintAlone(benchmark::State& state, std::string_view image) {
    TBackgroundPaint ours(image);
    TImage surface;
    for (auto _ : state) {
        surface.Clear();
        ours.Paint(surface.Context());
    }
}

void BM_ConicLayer(benchmark::State& state) {
    PaintAlone(state, "conic-gradient(from 30deg, red, yellow, lime, blue, red)");
}
BENCHMARK(BM_ConicLayer)->Unit(benchmark::kMicrosecond);

// A period of 0.125 px over a 65,536 px wide tile: 524,288 copies of two points, the whole
// point budget.
void BM_MillionPointLayer(benchmark::State& state) {
    TBackgroundPaint ours("repeating-linear-gradient(90deg, red 0px, blue 0.125px)");
    ours.background.size = {MakeCssSize(MakeCssLength(TGlimmetCssUnits::cssUnitsPx, 65536),
                                        MakeCssLength(TGlimmetCssUnits::cssUnitsPx, kSize))};
    TImage surface;
    for (auto _ : state) {
        surface.Clear();
        ours.Paint(surface.Context());
    }
}
BENCHMARK(BM_MillionPointLayer)->Unit(benchmark::kMillisecond);

}  // namespace
