#pragma once
// Painting a tree headless: onto a cairo image surface of the tree's window size at a device
// scale, as a HiDPI window's surface is, and reading its pixels back.

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "html/base/Glimmet.WebColor.h"
#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree::render {

struct TSurfaceFree {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

class TRenderSurface {
public:
    // A transparent surface of width x height logical pixels at the scale.
    TRenderSurface(int32_t width, int32_t height, double scale)
        : width_(width), height_(height), scale_(scale),
          surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::lround(width * scale)),
                                              static_cast<int>(std::lround(height * scale)))) {
        cairo_surface_set_device_scale(surface_.get(), scale, scale);
    }

    // One paint of the whole window (the tree's update rectangle), as a window paint runs.
    void Paint(TBaseRamulTree& tree) { Paint(tree, {0, 0, width_, height_}); }
    void Paint(TBaseRamulTree& tree, const TTreeRect& update) {
        cairo_t* cr = cairo_create(surface_.get());
        struct TDestroy {
            cairo_t* cr;
            ~TDestroy() { cairo_destroy(cr); }
        } destroy{cr};
        tree.Paint(cr, update);
        cairo_surface_flush(surface_.get());
    }

    // The pixel under a logical point, straight (not premultiplied).
    html::TGlimmetWebColor At(double x, double y) const {
        cairo_surface_t* s = surface_.get();
        const int px = static_cast<int>(std::floor((x + 0.5) * scale_));
        const int py = static_cast<int>(std::floor((y + 0.5) * scale_));
        const uint8_t* p = cairo_image_surface_get_data(s) + py * cairo_image_surface_get_stride(s) + px * 4;
        const uint8_t a = p[3];
        const auto straight = [a](uint8_t c) { return a == 0 ? uint8_t{0} : static_cast<uint8_t>(c * 255 / a); };
        return {straight(p[2]), straight(p[1]), straight(p[0]), a};
    }

    bool WritePng(const std::string& path) const {
        return cairo_surface_write_to_png(surface_.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
    }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

private:
    int32_t width_, height_;
    double scale_;
    std::unique_ptr<cairo_surface_t, TSurfaceFree> surface_;
};

}  // namespace quenvail::tree::render
