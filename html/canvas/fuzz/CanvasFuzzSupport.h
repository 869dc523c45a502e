#pragma once
// Shared by the canvas's image and border fuzz targets: sizes chosen by the input, with the
// special values (not a number, infinities, negative, zero, huge) among them, and the check
// that a drawing left the layer stack where it found it.

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "html/canvas/Glimmet.Canvas.Cairo.h"

namespace quenvail::html::canvasfuzz {

// A size from one byte: below 240 in quarter pixels, else one of the special values.
inline float FuzzSize(uint8_t code) {
    constexpr float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), -5, 0, 1e-6f, 1e7f, 3e38f,
                                  0.3f, 1e5f, -0.5f, 65536, 12345.5f, 0.01f, 2e9f, -1e30f};
    return code < 240 ? code / 4.0f : kSpecial[code - 240];
}

inline float FuzzScale(uint8_t code) {
    constexpr float kScales[] = {1, 1.25f, 1.5f, 2};
    return kScales[code & 3];
}

inline void Require(bool condition, const char* rule) {
    if (condition) return;
    std::fprintf(stderr, "rule broken: %s\n", rule);
    std::abort();
}

// Runs the drawing inside a saved state with a clip to the top-left pixel (of the canvas), checking that the
// clip is still in force afterwards and gone after the restore: the layer stack came back to
// the depth it had, and the caller's context has no error.
template <typename TDraw>
void DrawBalanced(TGlimmetCairoCanvas& canvas, TDraw draw) {
    const auto clipWidth = [&canvas] {
        double x1, y1, x2, y2;
        cairo_t* cr = canvas.Context();
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        cairo_restore(cr);
        return x2 - x1;
    };
    const double whole = clipWidth();
    canvas.SaveState();
    canvas.PushClip({0, 0, 1, 1}, {});
    draw();
    Require(clipWidth() <= 2, "an outer clip was popped");  // one pixel at scales up to 2
    canvas.RestoreState();
    Require(clipWidth() == whole, "a pushed entry was left on the stack");
    Require(cairo_status(canvas.Context()) == CAIRO_STATUS_SUCCESS, "the context is in error");
}

}  // namespace quenvail::html::canvasfuzz
