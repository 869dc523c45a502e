#pragma once
// Drawing through the cairo canvas beside the same picture drawn with cairo directly, in the
// same run (the loop of CairoBenchSurface.h); "ratio" is ours / direct in paints per second
// (the direct time over ours).

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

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

// The cairo source colour of a web colour, for the direct drawings.
inline void SetColour(cairo_t* cr, const TGlimmetWebColor& c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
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

// The direct side's own Pango font map, context and font, set up as the canvas sets up its
// own: unhinted metrics, unrounded glyph positions, 96 dots per inch.
class TPangoPeer {
public:
    TPangoPeer(const char* family, double size)
        : fontMap_(pango_cairo_font_map_new()), context_(pango_font_map_create_context(fontMap_)) {
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context_, options);
        pango_cairo_context_set_resolution(context_, 96);
        pango_context_set_round_glyph_positions(context_, FALSE);
        cairo_font_options_destroy(options);
        font_ = pango_font_description_from_string(family);
        pango_font_description_set_absolute_size(font_, size * PANGO_SCALE);
    }
    ~TPangoPeer() {
        pango_font_description_free(font_);
        g_object_unref(context_);
        g_object_unref(fontMap_);
    }
    TPangoPeer(const TPangoPeer&) = delete;
    TPangoPeer& operator=(const TPangoPeer&) = delete;

    // A new layout in the font; the caller unrefs it.
    PangoLayout* NewLayout() const {
        PangoLayout* layout = pango_layout_new(context_);
        pango_layout_set_font_description(layout, font_);
        return layout;
    }

private:
    PangoFontMap* fontMap_;
    PangoContext* context_;
    PangoFontDescription* font_;
};

}  // namespace quenvail::html::benchsupport
