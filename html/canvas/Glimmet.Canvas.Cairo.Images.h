#pragma once
// One image of the cairo canvas: a bitmap or an SVG document.

#include <cairo.h>

#include <cstdint>
#include <memory>

#include "html/svg/Glimmet.SvgRenderer.Canvas.h"

namespace quenvail::html {

struct TCairoImage {
    TCairoImage() = default;
    ~TCairoImage() {
        if (bitmap != nullptr) cairo_surface_destroy(bitmap);
    }
    TCairoImage(const TCairoImage&) = delete;
    TCairoImage& operator=(const TCairoImage&) = delete;

    cairo_surface_t* bitmap = nullptr;  // owned; premultiplied ARGB32; nullptr for SVG
    std::unique_ptr<TGlimmetSvgCanvasRenderer> svg;
    int32_t width = 0, height = 0;  // pixels; an SVG's rounded intrinsic size
    bool noIntrinsicSize = false;   // an SVG whose root lacks width or height
    float aspectRatio = 0;          // an SVG's viewBox width / height
};

}  // namespace quenvail::html
