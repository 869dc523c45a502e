#pragma once
// The layout harness's paint form: one page shown by a view core in a window of the
// viewport's size at a scale, painted into a picture and written as PNG, with the hit test
// asked at a grid of points.

#include <cstdint>
#include <string>

#include "html/canvas/Glimmet.Canvas.Cairo.h"

namespace quenvail::html::harness {

struct TPaintSettings {
    float width = 0, height = 0;  // the viewport at zoom 1, CSS pixels
    float scale = 1;              // device pixels per CSS pixel of the window (its DPI scale)
    float scrollY = 0;            // how far the document is scrolled down (limited as a view does)
    float step = 10;              // the distance of the hit-test points
    double zoom = 1;              // the view's zoom: the viewport becomes width / zoom CSS pixels
    bool showScrollbar = false;   // the overlay bar always shown (else it is faded out)
};

// The cairo canvas that notes the layer depth a paint leaves before its end unwinds it.
class THarnessCanvas : public TGlimmetCairoCanvas {
public:
    int32_t depthAtEnd = 0;
    void EndPaint() override;
};

// The page's JSON value: {"hits": [[x, y, "id" | "" | null], ...], "depth": D}, where D is
// the layer depth the paint left on the canvas beyond the one it found.
std::string PaintPage(THarnessCanvas& canvas, const std::string& html, const TPaintSettings& settings,
                      const std::string& pngFile);

}  // namespace quenvail::html::harness
