#pragma once
// Drawing through the cairo canvas beside the same picture drawn with cairo directly, in the
// same run (the loop of CairoBenchSurface.h); "ratio" is ours / direct in paints per second
// (the direct time over ours).

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <numbers>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/canvas/benchmarks/CairoBenchSurface.h"

namespace quenvail::html::benchsupport {

// Paints the scene through the canvas and directly in every iteration, on surfaces of the
// size, and reports both against the goal (the least ratio).
template <class Ours, class Direct>
void PaintBeside(benchmark::State& state, TGlimmetCairoCanvas& canvas, int width, int height, double goal,
                 Ours&& ours, Direct&& direct) {
    bench::PaintBothWays(
        state, width, height, goal,
        [&](cairo_t* cr) {
            canvas.BeginPaint(cr);
            ours();
            canvas.EndPaint();
        },
        direct);
}

// A rectangle with four round corners of radius r added to the context's path, as one
// draws it with cairo directly.
inline void DirectRoundedBox(cairo_t* cr, double x, double y, double w, double h, double r) {
    constexpr double kPi = std::numbers::pi;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

}  // namespace quenvail::html::benchsupport
