#pragma once
// Drawing through the cairo canvas beside the same picture drawn with cairo directly, in the
// same run: each iteration paints both, one after the other on image surfaces of their own,
// so that both see the same machine state. The figures are paints per second of the thread's
// processor time; "ratio" is ours / direct in paints per second (the direct time over ours).

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <ctime>
#include <numbers>

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "tests/support/BenchmarkPeer.h"

namespace quenvail::html::benchsupport {

// An ARGB32 image surface with its context.
class TImage {
public:
    TImage(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_)) {}
    ~TImage() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    TImage(const TImage&) = delete;
    TImage& operator=(const TImage&) = delete;
    cairo_t* Context() const { return cr_; }
    void Clear() const {
        cairo_save(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr_);
        cairo_restore(cr_);
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// The processor time of the calling thread: a paint on an image surface runs on this thread
// alone, and time the machine gives to other work does not count.
inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Paints the scene through the canvas and directly in every iteration, on surfaces of the
// size, and reports both against the goal (the least ratio).
template <class Ours, class Direct>
void PaintBeside(benchmark::State& state, TGlimmetCairoCanvas& canvas, int width, int height, double goal,
                 Ours&& ours, Direct&& direct) {
    TImage oursImage(width, height), directImage(width, height);
    double oursSeconds = 0, directSeconds = 0;
    for (auto _ : state) {
        oursImage.Clear();
        directImage.Clear();
        const double started = ThreadSeconds();
        canvas.BeginPaint(oursImage.Context());
        ours();
        canvas.EndPaint();
        const double between = ThreadSeconds();
        cairo_save(directImage.Context());
        direct(directImage.Context());
        cairo_restore(directImage.Context());
        const double ended = ThreadSeconds();
        oursSeconds += between - started;
        directSeconds += ended - between;
    }
    const double paints = static_cast<double>(state.iterations());
    const double oursRate = paints / oursSeconds;
    const double directRate = paints / directSeconds;
    state.counters["ours paints/s"] = oursRate;
    testsupport::ReportBesidePeer(state, oursRate, directRate, "direct paints/s", "direct", goal);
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
