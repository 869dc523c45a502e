/*
 * Copies premultiplied pictures into objects the toolkit can draw. The cairo surface takes the
 * words unchanged, row by row, while the pixbuf needs the premultiplication undone for each pixel.
 * DrawPixels builds a temporary surface on each call and releases it after painting.
 */
#include "platform/widgets/Widgets.PixelsToGtk.h"

#include "platform/widgets/Widgets.Errors.h"

#include <cstring>

namespace quenvail::widgets {

cairo_surface_t* CreateCairoSurface(const TImagePixels& picture) {
    if (picture.Empty()) throw EWidgetError("Cannot make a surface of an empty picture");
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.Width, picture.Height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw EWidgetError("Cannot make a picture surface");
    }
    // Writing to the surface memory directly has to sit between this flush and the mark_dirty
    // below, which tells cairo to drop anything cached from the old contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const size_t rowBytes = static_cast<size_t>(picture.Width) * sizeof(uint32_t);
    for (int32_t y = 0; y < picture.Height; ++y)
        std::memcpy(data + static_cast<ptrdiff_t>(y) * stride, &picture.Pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.Width)], rowBytes);
    cairo_surface_mark_dirty(surface);
    return surface;
}

GdkPixbuf* CreatePixbuf(const TImagePixels& picture) {
    if (picture.Empty()) throw EWidgetError("Cannot make a pixbuf of an empty picture");
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, picture.Width, picture.Height);
    if (pixbuf == nullptr) throw EWidgetError("Cannot make a pixbuf");
    guchar* data = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    // Undoes the premultiplication, with a / 2 added to round to nearest: c = 64 at a = 128 gives
    // (16320 + 64) / 128 = 128. It needs a above 0, so callers test for that, and c no larger than
    // a for the result to fit a byte.
    auto straight = [](uint8_t c, uint8_t a) { return static_cast<guchar>((c * 255u + a / 2u) / a); };
    for (int32_t y = 0; y < picture.Height; ++y) {
        guchar* out = data + static_cast<ptrdiff_t>(y) * stride;
        for (int32_t x = 0; x < picture.Width; ++x, out += 4) {
            const uint32_t p = picture.At(x, y);
            const uint8_t a = PixelAlpha(p);
            out[0] = a ? straight(PixelRed(p), a) : 0;
            out[1] = a ? straight(PixelGreen(p), a) : 0;
            out[2] = a ? straight(PixelBlue(p), a) : 0;
            out[3] = a;
        }
    }
    return pixbuf;
}

// An empty picture draws nothing here instead of raising. Save and restore give the caller back
// its own source, but the current path isn't part of that state and is cleared by the fill.
void DrawPixels(cairo_t* cr, const TImagePixels& picture, double x, double y) {
    if (picture.Empty()) return;
    cairo_surface_t* surface = CreateCairoSurface(picture);
    cairo_save(cr);
    cairo_set_source_surface(cr, surface, x, y);
    cairo_rectangle(cr, x, y, picture.Width, picture.Height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
}

}  // namespace quenvail::widgets
