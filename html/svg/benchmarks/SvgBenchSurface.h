#pragma once
// Clearing a benchmark's surface before each drawing, so that every drawing starts alike.

#include <cairo.h>

namespace quenvail::html::bench {

inline void ClearSurface(cairo_t* cr) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace quenvail::html::bench
