#pragma once
// The drawable form of a gradient, made for one paint: its geometry in pixels and its colour
// points, whose offsets are fractions of the gradient length.

#include <cstdint>
#include <vector>

#include "html/base/Glimmet.Types.h"
#include "html/base/Glimmet.WebColor.h"
#include "html/media/Glimmet.Matrix.h"

namespace quenvail::html {

struct TGlimmetColorPoint {
    float offset = 0;  // 0 at the start, 1 at the end; may lie outside 0..1
    TGlimmetWebColor color;
    float hint = 0;    // colour-hint position between this point and the next
    bool hasHint = false;
};

inline TGlimmetColorPoint MakeColorPoint(const TGlimmetWebColor& color, float offset) {
    return TGlimmetColorPoint{offset, color, 0, false};
}

class TGlimmetGradientBase {
public:
    std::vector<TGlimmetColorPoint> colorPoints;  // in non-decreasing offset order once built
    uint8_t colorSpace = 0;  // interpolation colour space code; 0 none given
    uint8_t hueMethod = 0;   // hue interpolation method code; 0 none given
    bool hasTransform = false;
    TGlimmetMatrix transform;  // gradient coordinates to canvas coordinates
};

// Offset 0 at the start point, 1 at the end point.
class TGlimmetLinearGradientLayer : public TGlimmetGradientBase {
public:
    TGlimmetPoint startPoint;
    TGlimmetPoint endPoint;
};

// Offset 1 lies on the ending ellipse.
class TGlimmetRadialGradientLayer : public TGlimmetGradientBase {
public:
    TGlimmetPoint center;
    float radiusX = 0, radiusY = 0;
};

// Offset 0 at the start angle (degrees clockwise from straight up), 1 after a full turn;
// the radius reaches the farthest corner of the box.
class TGlimmetConicGradientLayer : public TGlimmetGradientBase {
public:
    TGlimmetPoint center;
    float startAngle = 0;
    float radius = 0;
};

}  // namespace quenvail::html
