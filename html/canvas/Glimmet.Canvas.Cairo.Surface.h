#pragma once
// The cairo canvas's surface: one ARGB32 image surface whose memory is both drawn into and
// copied from, without copies in between.
//
// The pixels a caller writes through Pixels() are seen by the next use: Pixels() flushes
// cairo's pending drawing first, and every use through cairo marks the memory dirty before
// reading it.

#include <cairo.h>

#include "html/canvas/Glimmet.Canvas.h"

namespace quenvail::html {

class TGlimmetCairoSurface : public TGlimmetSurface {
public:
    // Without memory (a size cairo refuses, or a stride other than width x 4) Pixels()
    // answers nullptr.
    TGlimmetCairoSurface(int32_t width, int32_t height);
    ~TGlimmetCairoSurface() override;

    uint8_t* Pixels() override;
    // target: a cairo_t*. Blends the pixels over it unless opaque; opaque copies them, with
    // a good filter when stretched.
    void DrawTo(TGlimmetPaintTarget target, int32_t x, int32_t y, int32_t width, int32_t height,
                bool opaque) override;

    // The image surface after the caller's writes (nullptr without memory).
    cairo_surface_t* CairoSurface();

private:
    cairo_surface_t* surface_ = nullptr;
};

}  // namespace quenvail::html
