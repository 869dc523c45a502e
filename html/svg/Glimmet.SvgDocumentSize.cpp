/*
 * Fills missing sizes in a fixed order: the viewBox ratio, the viewBox side itself, the other
 * side, then the defaults, and finally gives a missing viewBox side the completed size.
 */
#include "html/svg/Glimmet.SvgDocumentSize.h"

#include <algorithm>

namespace quenvail::html {

namespace {

// a x b / c for a positive c, narrowed to float within the size limit.
float ScaledSize(float a, float b, float c) {
    const double value = static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c);
    return static_cast<float>(std::min(value, kSvgDocumentSizeLimit));
}

}  // namespace

TGlimmetSvgDocumentSize CompleteSvgDocumentSize(TGlimmetSvgDocumentSize size) {
    float& w = size.Width;
    float& h = size.Height;
    const float vw = size.ViewBoxWidth;
    const float vh = size.ViewBoxHeight;
    // A height of 50 with a 200 x 100 viewBox gives a width of 100.
    if (w <= 0 && h > 0 && vw > 0 && vh > 0) w = ScaledSize(h, vw, vh);
    if (h <= 0 && w > 0 && vw > 0 && vh > 0) h = ScaledSize(w, vh, vw);
    if (w <= 0 && vw > 0) w = vw;
    if (h <= 0 && vh > 0) h = vh;
    // A lone width of 400 without a viewBox becomes 400 x 400.
    if (w <= 0 && h > 0) w = h;
    if (h <= 0 && w > 0) h = w;
    if (w <= 0) w = 300;
    if (h <= 0) h = 150;
    if (vw <= 0) size.ViewBoxWidth = w;
    if (vh <= 0) size.ViewBoxHeight = h;
    return size;
}

}  // namespace quenvail::html
