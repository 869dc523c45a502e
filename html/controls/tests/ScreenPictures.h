#pragma once
// Pictures that the controls' desktop tests compare: PNG files read into cairo image
// surfaces, pixels as 0xRRGGBB, and counts of pixels that differ beyond a tolerance.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

namespace quenvail::html::screentest {

struct TPngFree {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using TPng = std::unique_ptr<cairo_surface_t, TPngFree>;

// Nullptr when the file is missing or no PNG.
inline TPng LoadPng(const std::string& path) {
    TPng png(cairo_image_surface_create_from_png(path.c_str()));
    if (cairo_surface_status(png.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(png.get());
    return png;
}

inline int Width(cairo_surface_t* png) { return cairo_image_surface_get_width(png); }
inline int Height(cairo_surface_t* png) { return cairo_image_surface_get_height(png); }

inline uint32_t Pixel(cairo_surface_t* png, int x, int y) {
    const unsigned char* row = cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu;
}

// Whether two colours differ by at most the tolerance in each channel.
inline bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

// How many pixels of the part's first width x height pixels, placed at x, y in the whole,
// differ by more than the tolerance (all of them when the part does not fit).
inline int64_t Mismatches(cairo_surface_t* whole, cairo_surface_t* part, int x, int y, int tolerance, int width,
                          int height) {
    if (width > Width(part) || height > Height(part) || x + width > Width(whole) || y + height > Height(whole))
        return int64_t{width} * height;
    int64_t count = 0;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) count += Near(Pixel(whole, x + px, y + py), Pixel(part, px, py), tolerance) ? 0 : 1;
    return count;
}

inline int64_t Mismatches(cairo_surface_t* whole, cairo_surface_t* part, int x, int y, int tolerance) {
    return Mismatches(whole, part, x, y, tolerance, Width(part), Height(part));
}

}  // namespace quenvail::html::screentest
