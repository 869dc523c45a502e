#pragma once
// The drawable form of a gradient, made for one paint: its geometry in pixels and its colour
// points, whose offsets are fractions of the gradient length.

#include <cstdint>
#include <span>
#include <vector>

#include "html/base/Glimmet.CssLength.h"
#include "html/base/Glimmet.Matrix.h"
#include "html/base/Glimmet.Types.h"
#include "html/base/Glimmet.WebColor.h"

namespace quenvail::html {

struct TGlimmetGradientColorStop;

// No gradient expands to more colour points than this.
inline constexpr int64_t kMaxGradientColorPoints = 1048576;
// The gradient length that a repeating conic gradient (built with length 0) is judged by.
inline constexpr double kConicRepeatLength = 6283;

struct TGlimmetColorPoint {
    float offset = 0;  // 0 at the start, 1 at the end; may lie outside 0..1
    TGlimmetWebColor color;
    float hint = 0;    // colour-hint position between this point and the next
    bool hasHint = false;
};

inline TGlimmetColorPoint MakeColorPoint(const TGlimmetWebColor& color, float offset) {
    return TGlimmetColorPoint{offset, color, 0, false};
}

// A stop position (pixels, a percentage or calc()) as a fraction of the gradient length;
// calc() and the math functions give 0 for a length of 0.
float LengthToGradientFraction(const TGlimmetCssLength& length, float gradientLength);

class TGlimmetGradientBase {
public:
    // Appends the colour points of a CSS gradient's stops and hints (kind: the gradient
    // function's id) for a gradient of that length: default positions spread, positions
    // kept from going backwards, hints held between their points, the ends extended to
    // 0 and 1 (or the period repeated over 0..1), transparent stops faded into each
    // neighbour. False when the kind is no gradient or there are no stops.
    // A repeating gradient's periods cover 0..coverEnd (a radial tile shows offsets past 1
    // in its corners when the ending shape lies inside it).
    [[nodiscard]] bool SetColorStops(int32_t kind, std::span<const TGlimmetGradientColorStop> stops,
                                     const TGlimmetWebColor& currentColor, float gradientLength,
                                     double coverEnd = 1);
    // A fully transparent point becomes the transparent form of each neighbour.
    void SplitTransparentPoints();
    // Repeats the points' period over 0..coverEnd. A period too short to see, or one that would
    // need more than kMaxGradientColorPoints points, paints in the average colour.
    void ExpandRepeating(float gradientLength, double coverEnd = 1);
    // The alpha-weighted mean colour of the points over one period (a fraction).
    TGlimmetWebColor AverageColor(double period) const;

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
