// The cairo canvas's surface.

#include "html/canvas/Glimmet.Canvas.Cairo.Surface.h"

namespace quenvail::html {

// Owns one cairo image surface and lends it out in two ways: as raw pixel memory for callers, and
// as a cairo surface for drawing or as a source. The constructor leaves surface_ null whenever it
// cannot get usable memory, and each other method tests for that. Flushing on the pixel side and
// marking dirty on the cairo side keep both views of the same memory in step.
TGlimmetCairoSurface::TGlimmetCairoSurface(int32_t width, int32_t height) : TGlimmetSurface(width, height) {
    if (width <= 0 || height <= 0) return;
    // The canvas hands out rows of exactly width x 4 bytes; a cairo that pads them is not used.
    if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) != Stride()) return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_stride(surface) != Stride()) {
        cairo_surface_destroy(surface);
        return;
    }
    surface_ = surface;
}

TGlimmetCairoSurface::~TGlimmetCairoSurface() {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

uint8_t* TGlimmetCairoSurface::Pixels() {
    if (surface_ == nullptr) return nullptr;
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

cairo_surface_t* TGlimmetCairoSurface::CairoSurface() {
    if (surface_ != nullptr) cairo_surface_mark_dirty(surface_);
    return surface_;
}

void TGlimmetCairoSurface::DrawTo(TGlimmetPaintTarget target, int32_t x, int32_t y, int32_t width, int32_t height,
                                  bool opaque) {
    auto* cr = static_cast<cairo_t*>(target);
    cairo_surface_t* surface = CairoSurface();
    if (cr == nullptr || surface == nullptr || width <= 0 || height <= 0 || cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        return;
    const bool sameSize = width == Width() && height == Height();
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    // A 100 x 50 surface drawn at 200 x 50 scales by 2 across and 1 down. Neither divisor is zero
    // here, because a surface with memory has positive sides.
    cairo_scale(cr, static_cast<double>(width) / Width(), static_cast<double>(height) / Height());
    cairo_set_source_surface(cr, surface, 0, 0);
    // Stretched edges keep their pixels instead of fading into what lies outside.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    if (!sameSize) cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // The clip set above keeps the unbounded paint inside the target rectangle, which matters most
    // for SOURCE, since it replaces what it covers.
    cairo_set_operator(cr, opaque ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace quenvail::html
