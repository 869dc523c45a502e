// The gradient geometry of a tile: the linear gradient line, the radial ending shape and
// the conic centre, each with its colour points.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "html/media/Glimmet.Background.h"

namespace quenvail::html {

namespace {

// Degrees in one radian: multiplying by it turns radians into degrees, dividing turns degrees into
// radians.
constexpr double kDegrees = 180.0 / std::numbers::pi;
// No radius of a radial gradient is smaller than this.
constexpr float kMinimumRadius = 0.01f;

// Works in double, so squaring large float coordinates does not overflow.
double Distance(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// The four corners of the box in the order top-left, top-right, bottom-right, bottom-left.
std::array<TGlimmetPoint, 4> Corners(const TGlimmetPosition& box) {
    // The order matters to CornerOffset, which settles ties in favour of the earlier entry.
    return {MakePoint(box.x, box.y), MakePoint(box.x + box.width, box.y),
            MakePoint(box.x + box.width, box.y + box.height), MakePoint(box.x, box.y + box.height)};
}

double CornerDistance(const TGlimmetPoint& center, const TGlimmetPoint& corner) {
    // The cast makes the subtraction run in double, so two large, close coordinates are not
    // rounded before they are squared.
    return Distance(static_cast<double>(corner.x) - center.x, static_cast<double>(corner.y) - center.y);
}

double LargestCornerDistance(const TGlimmetPoint& center, const TGlimmetPosition& box) {
    double largest = 0;
    // std::max keeps its first argument when the second is NaN, so a corner with an undefined
    // distance is passed over.
    for (const TGlimmetPoint& corner : Corners(box)) largest = std::max(largest, CornerDistance(center, corner));
    return largest;
}

// Shared last step of the linear and conic builders. It takes ownership of the layer, so when
// SetColorStops fails the half-built layer is destroyed and the caller gets nullptr.
template <typename Layer>
std::unique_ptr<Layer> WithColorPoints(std::unique_ptr<Layer> layer, const TGlimmetGradient& gradient,
                                       const TGlimmetWebColor& currentColor, float gradientLength) {
    layer->colorSpace = gradient.colorSpace;
    layer->hueMethod = gradient.hueMethod;
    if (!layer->SetColorStops(gradient.kind, gradient.colorStops, currentColor, gradientLength)) return nullptr;
    return layer;
}

}  // namespace

// Only the bottom and left flags are tested, so a corner without them counts as top or right. For
// the top-right corner of a 200 x 100 tile, atan2(200, 100) is 63.43 degrees and the result 26.57;
// for top-left it is -26.57. Results may be negative, which LinearGradientLine accepts because it
// wraps the angle itself.
float LinearGradientAngle(const TGlimmetGradient& gradient, float width, float height) {
    if (gradient.flags == 0) return gradient.angle;
    const double a = (gradient.flags & kGradientBottom) != 0 ? -width : width;
    const double b = (gradient.flags & kGradientLeft) != 0 ? -height : height;
    return static_cast<float>(90 - std::atan2(a, b) * kDegrees);
}

void LinearGradientLine(float width, float height, float angle, TGlimmetPoint& start, TGlimmetPoint& end) {
    // Wraps the angle into one turn: -90 gives floor(-0.25) = -1 and so 270, and 450 gives 90. The
    // next test catches a result that rounding has left just below zero.
    double a = angle - std::floor(angle / 360.0) * 360;
    if (a < 0) a += 360;
    const double w = width, h = height;
    // The four axis angles are taken out first, because the general formula needs a finite,
    // non-zero slope: at 90 the slope is 0 and -1 / slope has no finite value. These lines run
    // along an edge of the box instead of through its centre, which paints the same, since the
    // colour of a linear gradient does not change across its line.
    if (a == 0) {
        start = MakePoint(0, height);
        end = MakePoint(0, 0);
        return;
    }
    if (a == 90) {
        start = MakePoint(0, 0);
        end = MakePoint(width, 0);
        return;
    }
    if (a == 180) {
        start = MakePoint(0, 0);
        end = MakePoint(0, height);
        return;
    }
    if (a == 270) {
        start = MakePoint(width, 0);
        end = MakePoint(0, 0);
        return;
    }
    // In a frame centred on the box with y pointing up.
    const double slope = std::tan((90 - a) / kDegrees);
    // The gradient line is y = slope * x, and the end point is where it meets the perpendicular
    // through the corner (cx, cy), y = perpendicular * x + m. For a 200 x 100 box at 26.57
    // degrees: slope 2, perpendicular -0.5, corner (100, 50), m = 100, ix = 100 / 2.5 = 40 and iy
    // = 80.
    const double perpendicular = -1 / slope;
    // Picks the corner in the quadrant the angle points to: right half below 180, top half below
    // 90 or from 270 on.
    const double cx = a < 180 ? w / 2 : -w / 2;
    const double cy = a < 90 || a >= 270 ? h / 2 : -h / 2;
    const double m = cy - perpendicular * cx;
    const double ix = m / (slope - perpendicular);
    const double iy = perpendicular * ix + m;
    // Moves back to the top-left origin with y pointing down, hence the minus on iy. The start is
    // the end mirrored through the centre: in the example the end is (140, -30) and the start (60,
    // 130), both outside the box.
    end = MakePoint(static_cast<float>(w / 2 + ix), static_cast<float>(h / 2 - iy));
    start = MakePoint(static_cast<float>(w / 2 - ix), static_cast<float>(h / 2 + iy));
}

// Each axis is settled on its own: an edge or centre flag wins over a given position, and a
// position counts only when its flag is set. With no flag the axis stays at the middle, so a box
// at x = 10 with width 200 gives 110.
TGlimmetPoint GradientCenter(const TGlimmetGradient& gradient, const TGlimmetPosition& box) {
    const uint32_t f = gradient.flags;
    double x = box.x + static_cast<double>(box.width) / 2;
    if ((f & kGradientLeft) != 0) x = box.x;
    else if ((f & kGradientRight) != 0) x = static_cast<double>(box.x) + box.width;
    else if ((f & kGradientCenterX) != 0) x = box.x + static_cast<double>(box.width) / 2;
    else if ((f & kGradientPositionX) != 0)
        x = static_cast<double>(box.x) + TGlimmetCssLength::CalcPercent(gradient.positionX, box.width);
    double y = box.y + static_cast<double>(box.height) / 2;
    if ((f & kGradientTop) != 0) y = box.y;
    else if ((f & kGradientBottom) != 0) y = static_cast<double>(box.y) + box.height;
    else if ((f & kGradientCenterY) != 0) y = box.y + static_cast<double>(box.height) / 2;
    else if ((f & kGradientPositionY) != 0)
        y = static_cast<double>(box.y) + TGlimmetCssLength::CalcPercent(gradient.positionY, box.height);
    return MakePoint(static_cast<float>(x), static_cast<float>(y));
}

TGlimmetPoint CornerOffset(const TGlimmetPoint& center, const TGlimmetPosition& box, bool farthest) {
    const std::array<TGlimmetPoint, 4> corners = Corners(box);
    size_t chosen = 0;
    double chosenDistance = CornerDistance(center, corners[0]);
    for (size_t k = 1; k < corners.size(); ++k) {
        const double d = CornerDistance(center, corners[k]);
        // Strict comparisons keep the earlier corner on a tie. From the exact middle of a box the
        // top-left corner is chosen and both offsets are negative, which does no harm to the
        // radii, as they use only the squares.
        if (farthest ? d > chosenDistance : d < chosenDistance) {
            chosen = k;
            chosenDistance = d;
        }
    }
    return MakePoint(static_cast<float>(static_cast<double>(corners[chosen].x) - center.x),
                     static_cast<float>(static_cast<double>(corners[chosen].y) - center.y));
}

float EllipseRatio(float a, float b) {
    // Falls back to 1 instead of dividing by a vanishing side; NaN fails the test too and also
    // gives 1.
    if (a > kMinimumRadius && b > kMinimumRadius) return static_cast<float>(static_cast<double>(a) / b);
    return 1;
}

void EllipseRadiiThroughCorner(const TGlimmetPoint& offset, float ratio, float& radiusX, float& radiusY) {
    // A zero ratio would divide by zero below. The radial builder raises the zero radii to
    // kMinimumRadius.
    if (!std::isfinite(ratio) || ratio == 0) {
        radiusX = radiusY = 0;
        return;
    }
    const double dx = offset.x, dy = offset.y, r = ratio;
    // Solves (dx / rx)^2 + (dy / ry)^2 = 1 with ry = rx / r. For offset (100, 50) and ratio 2, rx
    // = sqrt(10000 + 10000) = 141.42 and ry = 70.71.
    const double rx = std::sqrt(dx * dx + dy * dy * r * r);
    radiusX = static_cast<float>(rx);
    radiusY = static_cast<float>(rx / r);
}

std::unique_ptr<TGlimmetLinearGradientLayer> BuildLinearGradientLayer(const TGlimmetGradient& gradient,
                                                                      const TGlimmetPosition& tile,
                                                                      const TGlimmetWebColor& currentColor) {
    if (!gradient.IsLinear()) return nullptr;
    auto layer = std::make_unique<TGlimmetLinearGradientLayer>();
    TGlimmetPoint start, end;
    LinearGradientLine(tile.width, tile.height, LinearGradientAngle(gradient, tile.width, tile.height), start, end);
    // LinearGradientLine works relative to the box, so the tile's origin is added here; the shift
    // leaves the length measured below unchanged apart from rounding.
    layer->startPoint = MakePoint(start.x + tile.x, start.y + tile.y);
    layer->endPoint = MakePoint(end.x + tile.x, end.y + tile.y);
    const auto length = static_cast<float>(
        Distance(static_cast<double>(layer->endPoint.x) - layer->startPoint.x,
                 static_cast<double>(layer->endPoint.y) - layer->startPoint.y));
    return WithColorPoints(std::move(layer), gradient, currentColor, length);
}

std::unique_ptr<TGlimmetRadialGradientLayer> BuildRadialGradientLayer(const TGlimmetGradient& gradient,
                                                                      const TGlimmetPosition& tile,
                                                                      const TGlimmetWebColor& currentColor) {
    if (!gradient.IsRadial()) return nullptr;
    auto layer = std::make_unique<TGlimmetRadialGradientLayer>();
    const TGlimmetPoint center = GradientCenter(gradient, tile);
    layer->center = center;
    // Absolute distances, so a centre outside the tile still gives usable sides: at x = -50 in a
    // tile from 0 to 200 the near side is 50 and the far one 250.
    const double toLeft = std::abs(static_cast<double>(center.x) - tile.x);
    const double toRight = std::abs(static_cast<double>(center.x) - tile.x - tile.width);
    const double toTop = std::abs(static_cast<double>(center.y) - tile.y);
    const double toBottom = std::abs(static_cast<double>(center.y) - tile.y - tile.height);
    const auto dxMin = static_cast<float>(std::min(toLeft, toRight)),
               dxMax = static_cast<float>(std::max(toLeft, toRight));
    const auto dyMin = static_cast<float>(std::min(toTop, toBottom)),
               dyMax = static_cast<float>(std::max(toTop, toBottom));
    const bool circle = gradient.shape == TGlimmetGradientShape::Circle;
    const auto cornerRadius = [&](bool farthest) {
        const TGlimmetPoint offset = CornerOffset(center, tile, farthest);
        return static_cast<float>(Distance(offset.x, offset.y));
    };
    float rx = 0, ry = 0;
    // An extent without a case leaves both radii at 0, to be replaced by given radii or by the
    // minimum.
    switch (gradient.extent) {
        case TGlimmetGradientExtent::ClosestCorner:
        case TGlimmetGradientExtent::FarthestCorner: {
            const bool farthest = gradient.extent == TGlimmetGradientExtent::FarthestCorner;
            if (circle) {
                rx = ry = cornerRadius(farthest);
            } else {
                // A corner ellipse takes its proportions from the matching side distances and is
                // then sized to pass through the corner. Centred in a 200 x 100 tile, the ratio is
                // 100 / 50 = 2 and the radii become 141.42 and 70.71.
                const float ratio = farthest ? EllipseRatio(dxMax, dyMax) : EllipseRatio(dxMin, dyMin);
                EllipseRadiiThroughCorner(CornerOffset(center, tile, farthest), ratio, rx, ry);
            }
            break;
        }
        case TGlimmetGradientExtent::ClosestSide:
            if (circle) rx = ry = std::min(dxMin, dyMin);
            else rx = dxMin, ry = dyMin;
            break;
        case TGlimmetGradientExtent::FarthestSide:
            if (circle) rx = ry = std::max(dxMax, dyMax);
            else rx = dxMax, ry = dyMax;
            break;
        default: break;
    }
    // Given radii override the extent axis by axis. A lone x radius also sets y, which makes a
    // circle; a lone y radius leaves x as the extent set it.
    const bool hasX = !gradient.radiusX.IsPredefined(), hasY = !gradient.radiusY.IsPredefined();
    if (hasX) rx = TGlimmetCssLength::CalcPercent(gradient.radiusX, tile.width);
    if (hasY) ry = TGlimmetCssLength::CalcPercent(gradient.radiusY, tile.height);
    if (hasX && !hasY) ry = rx;
    // Not above 0.01 also catches NaN.
    layer->radiusX = rx > kMinimumRadius ? rx : kMinimumRadius;
    // The lower bound also keeps the divisions in RadialReach defined, so both radii must be final
    // before that call.
    layer->radiusY = ry > kMinimumRadius ? ry : kMinimumRadius;
    const float ray = layer->radiusX;  // the gradient ray
    // The tile's corners may lie outside the ending shape, at offsets past 1 that the
    // painter pads with the colour at 1: the points are laid out to that reach (repeating
    // ones repeated that far), then the shape is grown to it and the offsets scaled into
    // 0..1, which paints the same gradient.
    const double reach = RadialReach(*layer, tile);
    // Repeats the steps of WithColorPoints, because only this builder passes a reach to
    // SetColorStops.
    layer->colorSpace = gradient.colorSpace;
    layer->hueMethod = gradient.hueMethod;
    if (!layer->SetColorStops(gradient.kind, gradient.colorStops, currentColor, ray, reach)) return nullptr;
    // Radii and offsets change by opposite factors, so each colour stays at its distance from the
    // centre. A centred farthest-side ellipse in a 200 x 100 tile has radii 100 and 50 and reach
    // 1.414: they grow to 141.42 and 70.71, and offset 1 becomes 0.707.
    if (reach > 1) {
        layer->radiusX = static_cast<float>(layer->radiusX * reach);
        layer->radiusY = static_cast<float>(layer->radiusY * reach);
        for (TGlimmetColorPoint& point : layer->colorPoints) {
            point.offset = static_cast<float>(point.offset / reach);
            point.hint = static_cast<float>(point.hint / reach);
        }
    }
    return layer;
}

double RadialReach(const TGlimmetRadialGradientLayer& layer, const TGlimmetPosition& tile) {
    double reach = 1;
    for (const TGlimmetPoint& corner : Corners(tile)) {
        // Measures the corner in units of the radii, so a corner exactly on the ending shape gives
        // 1. The layer's centre and non-zero radii must be set beforehand.
        const double dx = (static_cast<double>(corner.x) - layer.center.x) / layer.radiusX;
        const double dy = (static_cast<double>(corner.y) - layer.center.y) / layer.radiusY;
        reach = std::max(reach, std::sqrt(dx * dx + dy * dy));
    }
    // An infinite reach falls back to 1, which leaves the shape ungrown.
    return std::isfinite(reach) ? reach : 1;
}

std::unique_ptr<TGlimmetConicGradientLayer> BuildConicGradientLayer(const TGlimmetGradient& gradient,
                                                                    const TGlimmetPosition& tile,
                                                                    const TGlimmetWebColor& currentColor) {
    if (!gradient.IsConic()) return nullptr;
    auto layer = std::make_unique<TGlimmetConicGradientLayer>();
    layer->center = GradientCenter(gradient, tile);
    layer->startAngle = gradient.fromAngle;
    // Reads the centre set just above, so the order matters. The radius reaches the farthest
    // corner: 111.8 for a centre in the middle of a 200 x 100 tile.
    layer->radius = static_cast<float>(LargestCornerDistance(layer->center, tile));
    // Conic stops are angles: the gradient has no length.
    return WithColorPoints(std::move(layer), gradient, currentColor, 0);
}

}  // namespace quenvail::html
