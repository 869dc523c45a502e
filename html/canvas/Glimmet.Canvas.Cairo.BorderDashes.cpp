// Dash fitting of straight border sides.

#include "html/canvas/Glimmet.Canvas.Cairo.BorderDashes.h"

#include <algorithm>
#include <cmath>

namespace quenvail::html {

TBorderDashes FitBorderDashes(uint8_t style, double width, double length) {
    constexpr uint8_t kDotted = 2;
    TBorderDashes dashes;
    dashes.roundCaps = style == kDotted;
    if (!(length > 0) || !(width > 0) || !std::isfinite(length) || !std::isfinite(width)) return dashes;
    // nearbyint rounds halves to even in the default rounding mode.
    const double per = dashes.roundCaps ? 2 * width : 3 * width;
    const double period = length / std::max(1.0, std::nearbyint(length / per));
    if (dashes.roundCaps) {
        dashes.off = period;
    } else {
        dashes.on = period * 2 / 3;
        dashes.off = period / 3;
        dashes.offset = period / 3;
    }
    return dashes;
}

}  // namespace quenvail::html
