#pragma once
// What the benchmarks that set the canvas beside cairo share: an ARGB32 image surface with
// its context, cleared before each paint, and the calling thread's processor time (a paint
// on an image surface runs on this thread alone, and time the machine gives to other work
// does not count).

#include <cairo.h>

#include <ctime>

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

}  // namespace quenvail::html::bench
