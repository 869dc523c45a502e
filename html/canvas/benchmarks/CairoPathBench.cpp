// Paths and gradients of the cairo canvas beside the same drawing made with cairo directly, in
// the same run, on a 512 x 512 image surface at scale 1.5: a curved path filled and stroked
// with dashes, a linear gradient box and a radial path fill. Figures are drawings per second;
// the goal is at least 1 / 1.3 of cairo's rate.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "tests/support/BenchmarkPeer.h"

namespace {

using namespace quenvail;
using namespace quenvail::html;

// At scale 1.5 the 512 pixels show 512 / 1.5, about 341, units a side, which is why the drawings
// below are laid out in a square of 340 units (510 pixels).
constexpr int kSide = 512;
constexpr double kScale = 1.5;
// A ratio of rates, not of times: when cairo makes 1300 drawings per second, the canvas needs
// 1000.
constexpr double kCairoPathGoal = 1 / 1.3;

// A closed figure of 24 curves around a circle, each bulging out.
struct TPoint {
    double x, y;
};
std::vector<TPoint> Flower() {
    // Each curve adds three points: its start and its two control points. Its end is the start of
    // the next curve, so 24 curves need 72 points.
    std::vector<TPoint> points;
    for (int i = 0; i < 24; ++i) {
        // Each curve spans 15 degrees. For i = 0 it starts at (320, 170), with control points 0.05
        // radians either side of 7.5 degrees. They lie 190 units from the centre, but the curve
        // itself only reaches about 179.5.
        const double a = i * std::numbers::pi / 12, b = (i + 1) * std::numbers::pi / 12;
        const double m = (a + b) / 2;
        points.push_back({170 + 150 * std::cos(a), 170 + 150 * std::sin(a)});
        points.push_back({170 + 190 * std::cos(m - 0.05), 170 + 190 * std::sin(m - 0.05)});
        points.push_back({170 + 190 * std::cos(m + 0.05), 170 + 190 * std::sin(m + 0.05)});
    }
    return points;
}

// Only builds the path; painting is left to the caller. The list must not be empty and must hold
// whole groups of three.
void CanvasFlower(TGlimmetCanvas& canvas, const std::vector<TPoint>& p) {
    canvas.MoveTo(static_cast<float>(p[0].x), static_cast<float>(p[0].y));
    for (size_t i = 0; i < p.size(); i += 3) {
        // The remainder joins the last curve to the first: at i = 69 the index 72 becomes 0, so
        // the figure ends exactly where it began.
        const TPoint& end = p[(i + 3) % p.size()];
        canvas.CurveTo(static_cast<float>(p[i + 1].x), static_cast<float>(p[i + 1].y),
                       static_cast<float>(p[i + 2].x), static_cast<float>(p[i + 2].y), static_cast<float>(end.x),
                       static_cast<float>(end.y));
    }
    canvas.ClosePath();
}

// Walks the points in the same order as CanvasFlower. Change the two together, or the sides no
// longer draw the same figure.
void CairoFlower(cairo_t* cr, const std::vector<TPoint>& p) {
    cairo_move_to(cr, p[0].x, p[0].y);
    for (size_t i = 0; i < p.size(); i += 3) {
        const TPoint& end = p[(i + 3) % p.size()];
        cairo_curve_to(cr, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y, end.x, end.y);
    }
    cairo_close_path(cr);
}

// Runs the canvas drawing and cairo's in turns, timing each, and reports both rates.
void Compare(benchmark::State& state, const std::function<void(TGlimmetCairoCanvas&)>& ours,
             const std::function<void(cairo_t*)>& theirs) {
    // Both sides draw in turns through this one context onto this one surface, so neither gains
    // from a different target.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    TGlimmetCairoCanvas canvas;
    canvas.SetSize(kSide, kSide);
    canvas.SetScale(static_cast<float>(kScale));
    using clock = std::chrono::steady_clock;
    clock::duration oursTime{}, theirsTime{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        canvas.BeginPaint(cr);
        ours(canvas);
        canvas.EndPaint();
        // Pending drawing is finished before the clock is read, so that its cost counts for the
        // side that asked for it.
        cairo_surface_flush(surface);
        const auto t1 = clock::now();
        // The save and restore keep the scale, source and dashes of one pass out of the next.
        // Without them the scale would grow from 1.5 to 2.25 on the second pass.
        cairo_save(cr);
        cairo_scale(cr, kScale, kScale);
        theirs(cr);
        cairo_restore(cr);
        cairo_surface_flush(surface);
        const auto t2 = clock::now();
        oursTime += t1 - t0;
        theirsTime += t2 - t1;
    }
    // Each pass makes one drawing per side, so one count serves both rates: 2000 passes with 0.5 s
    // spent in one side give 4000 per second.
    const double n = static_cast<double>(state.iterations());
    const double oursRate = n / std::chrono::duration<double>(oursTime).count();
    const double theirsRate = n / std::chrono::duration<double>(theirsTime).count();
    state.counters["canvas per s"] = oursRate;
    testsupport::ReportBesidePeer(state, oursRate, theirsRate, "cairo per s", "cairo", kCairoPathGoal);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void BM_PathFillAndDashedStroke(benchmark::State& state) {
    // Made before the timed loop, so the sines and cosines are in neither side's time.
    const std::vector<TPoint> flower = Flower();
    const float dashes[] = {6, 3};
    Compare(
        state,
        [&](TGlimmetCairoCanvas& canvas) {
            canvas.SetLineStyle(1, 1);
            canvas.SetLineDash(dashes, 0);
            CanvasFlower(canvas, flower);
            canvas.FillAndStrokePath({40, 120, 200, 255}, {20, 20, 20, 255}, true, 3);
        },
        [&](cairo_t* cr) {
            // cairo_save does not cover the current path, so anything left in the context would
            // otherwise be filled along with the flower.
            cairo_new_path(cr);
            CairoFlower(cr, flower);
            // Each curve stays inside its own 15 degree sector, so the figure never crosses itself
            // and both fill rules cover the same area.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_set_source_rgba(cr, 40 / 255.0, 120 / 255.0, 200 / 255.0, 1);
            // Keeps the path for the stroke below; a plain cairo_fill would clear it and leave
            // nothing to stroke.
            cairo_fill_preserve(cr);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            const double lengths[] = {6, 3};
            // Dash lengths are in user units, so at scale 1.5 they come out as 9 pixels on and 4.5
            // off.
            cairo_set_dash(cr, lengths, 2, 0);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_set_line_width(cr, 3);
            cairo_set_source_rgba(cr, 20 / 255.0, 20 / 255.0, 20 / 255.0, 1);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
        });
}
// The unit applies to the framework's own time, which covers both drawings of a pass. The
// comparison is in the counters that Compare sets.
BENCHMARK(BM_PathFillAndDashedStroke)->Unit(benchmark::kMicrosecond);

void BM_LinearGradientBox(benchmark::State& state) {
    TGlimmetLinearGradientLayer gradient;
    // The line runs from corner to corner of the box, so the stops cover all of it: (170, 170) and
    // also the corner (340, 0) lie at 0.5, which is yellow.
    gradient.startPoint = {0, 0};
    gradient.endPoint = {340, 340};
    gradient.colorPoints = {MakeColorPoint({255, 0, 0, 255}, 0), MakeColorPoint({255, 255, 0, 255}, 0.5f),
                            MakeColorPoint({0, 0, 255, 255}, 1)};
    Compare(
        state, [&](TGlimmetCairoCanvas& canvas) { canvas.FillLinearGradient({}, gradient, 0, 0, 340, 340); },
        [&](cairo_t* cr) {
            // The pattern is made and dropped in every drawing, so cairo's time includes setting
            // it up.
            cairo_pattern_t* pattern = cairo_pattern_create_linear(0, 0, 340, 340);
            cairo_pattern_add_color_stop_rgba(pattern, 0, 1, 0, 0, 1);
            cairo_pattern_add_color_stop_rgba(pattern, 0.5, 1, 1, 0, 1);
            cairo_pattern_add_color_stop_rgba(pattern, 1, 0, 0, 1, 1);
            cairo_new_path(cr);
            cairo_rectangle(cr, 0, 0, 340, 340);
            // The context takes its own reference to the pattern, so the destroy after the fill
            // only gives up ours.
            cairo_set_source(cr, pattern);
            cairo_fill(cr);
            cairo_pattern_destroy(pattern);
        });
}
BENCHMARK(BM_LinearGradientBox)->Unit(benchmark::kMicrosecond);

void BM_RadialGradientPath(benchmark::State& state) {
    const std::vector<TPoint> flower = Flower();
    TGlimmetRadialGradientLayer gradient;
    gradient.center = {170, 170};
    // The ellipse is lower than the flower, which reaches well past 120 units above and below the
    // centre. Those parts lie beyond the last stop and get its transparent colour.
    gradient.radiusX = 190;
    gradient.radiusY = 120;
    // A fade to transparent: the stops are split for premultiplied mixing.
    gradient.colorPoints = {MakeColorPoint({255, 255, 255, 255}, 0), MakeColorPoint({0, 128, 0, 0}, 1)};
    Compare(
        state,
        [&](TGlimmetCairoCanvas& canvas) {
            CanvasFlower(canvas, flower);
            canvas.FillPathRadialGradient(gradient, false);
        },
        [&](cairo_t* cr) {
            cairo_pattern_t* pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
            cairo_pattern_add_color_stop_rgba(pattern, 0, 1, 1, 1, 1);
            // White at alpha 0 stands for the canvas's transparent green. Premultiplied, that
            // green is zero in every channel, so halfway the mix is 0.5 in each: white at half
            // alpha, as here.
            cairo_pattern_add_color_stop_rgba(pattern, 1, 1, 1, 1, 0);
            cairo_matrix_t m;
            // A pattern matrix leads from user space to pattern space, hence the inverse radii.
            // The translation, though added second, applies first: (360, 170) becomes (190, 0),
            // then (1, 0), the rim of the unit circle.
            cairo_matrix_init_scale(&m, 1 / 190.0, 1 / 120.0);
            cairo_matrix_translate(&m, -170, -170);
            cairo_pattern_set_matrix(pattern, &m);
            cairo_new_path(cr);
            CairoFlower(cr, flower);
            cairo_set_source(cr, pattern);
            cairo_fill(cr);
            cairo_pattern_destroy(pattern);
        });
}
BENCHMARK(BM_RadialGradientPath)->Unit(benchmark::kMicrosecond);

}  // namespace
