#pragma once
// The used borders of a box as painting sees them: one record per side and the eight
// corner radii, all in pixels.

#include <cstdint>
#include <initializer_list>

#include "html/base/Glimmet.WebColor.h"

namespace quenvail::html {

struct TGlimmetBorderSide {
    float width = 0;
    // Index in "none;hidden;dotted;dashed;solid;double;groove;ridge;inset;outset".
    uint8_t style = 0;
    TGlimmetWebColor color;
};

// The horizontal and vertical radius of each corner, clockwise from the top left.
struct TGlimmetBorderRadii {
    float topLeftX = 0, topLeftY = 0;
    float topRightX = 0, topRightY = 0;
    float bottomRightX = 0, bottomRightY = 0;
    float bottomLeftX = 0, bottomLeftY = 0;
};

// All eight radii 0: a plain rectangle.
inline TGlimmetBorderRadii ZeroBorderRadii() { return {}; }

// True when any radius is above 0.
inline bool BorderRadiiNonZero(const TGlimmetBorderRadii& radii) {
    for (const float r : {radii.topLeftX, radii.topLeftY, radii.topRightX, radii.topRightY, radii.bottomRightX,
                          radii.bottomRightY, radii.bottomLeftX, radii.bottomLeftY})
        if (r > 0) return true;
    return false;
}

// The sides in the order left, top, right, bottom, then the corners.
struct TGlimmetBorders {
    TGlimmetBorderSide left, top, right, bottom;
    TGlimmetBorderRadii radii;
};

}  // namespace quenvail::html
