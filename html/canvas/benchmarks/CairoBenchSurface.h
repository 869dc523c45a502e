#pragma once
// What the benchmarks that set the canvas beside cairo share: an ARGB32 image surface with
// its context, cleared before each paint, the calling thread's processor time (a paint on an
// image surface runs on this thread alone, and time the machine gives to other work does
// not count), and the loop that paints a picture both ways.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <ctime>

#include "tests/support/BenchmarkPeer.h"

namespace quenvail::html::bench {

class TBenchImage {
public:
    TBenchImage(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_)) {}
    ~TBenchImage() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    TBenchImage(const TBenchImage&) = delete;
    TBenchImage& operator=(const TBenchImage&) = delete;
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

inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Paints ours and directly in every iteration, one after the other on surfaces of their own
// so that both see the same machine state, and reports paints per second of both with the
// ratio against the goal.
template <class Ours, class Direct>
void PaintBothWays(benchmark::State& state, int width, int height, double goal, Ours&& ours, Direct&& direct) {
    TBenchImage oursImage(width, height), directImage(width, height);
    double oursSeconds = 0, directSeconds = 0;
    for (auto _ : state) {
        oursImage.Clear();
        directImage.Clear();
        const double started = ThreadSeconds();
        ours(oursImage.Context());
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
    state.counters["ours paints/s"] = oursRate;
    testsupport::ReportBesidePeer(state, oursRate, paints / directSeconds, "direct paints/s", "direct", goal);
}

}  // namespace quenvail::html::bench
