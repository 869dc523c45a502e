#pragma once
// The layout harness's paint form: one page laid out, painted into the canvas's bitmap
// target and written as PNG, with the hit test asked at a grid of points.

#include <string>

#include "html/canvas/Glimmet.Canvas.Cairo.h"

namespace quenvail::html::harness {

struct TPaintSettings {
    float width = 0, height = 0;  // the viewport, CSS pixels
    float scale = 1;              // device pixels per CSS pixel
    float scrollY = 0;            // how far the document is scrolled down
    float step = 10;              // the distance of the hit-test points
};

// The page's JSON value: {"hits": [[x, y, "id" | "" | null], ...], "depth": D}, where D is
// the layer depth the paint left on the canvas beyond the one it found.
std::string PaintPage(TGlimmetCairoCanvas& canvas, const std::string& html, const TPaintSettings& settings,
                      const std::string& pngFile);

}  // namespace quenvail::html::harness
