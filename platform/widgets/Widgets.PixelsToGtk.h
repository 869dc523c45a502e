#pragma once
// Handing pictures (Widgets.Pixels.h) to the toolkit: as a cairo image surface for custom
// painting, as a GdkPixbuf for image widgets, window and tray icons, and drawn at a point.
// None of these needs a display.

#include "platform/widgets/Widgets.Pixels.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace quenvail::widgets {

// A new ARGB32 surface holding a copy of the pixels (cairo's own layout, no conversion);
// the caller owns the reference (cairo_surface_destroy). An empty picture raises EWidgetError.
cairo_surface_t* CreateCairoSurface(const TImagePixels& picture);

// A new RGBA pixbuf (straight alpha: each channel c * 255 / alpha, rounded); the caller
// owns the reference (g_object_unref). An empty picture raises EWidgetError.
GdkPixbuf* CreatePixbuf(const TImagePixels& picture);

// Paints the picture with its top-left corner at (x, y) in the context's user space,
// blending over what is there.
void DrawPixels(cairo_t* cr, const TImagePixels& picture, double x, double y);

}  // namespace quenvail::widgets
