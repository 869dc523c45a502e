// Gradient paint of the canvas back end: a gradient definition becomes a linear or radial
// layer for one fill or stroke, built the same way for both. Bounding-box units keep the
// geometry in unit-box coordinates under the layer transform. A linear gradient's
// gradientTransform is taken into its ends exactly (the image of a linear gradient is one); a
// radial one's goes into the layer transform when it turns or shears. Repeat and reflect are
// written out as colour points over the periods the paint covers. Stops of different opacity
// get points between them so that the canvas blends colour and opacity apart, as SVG does.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "html/svg/Glimmet.SvgRenderer.Canvas.h"

namespace quenvail::html {

namespace {

// Smaller boxes cannot carry a bounding-box gradient.
constexpr float kMinGradientBox = 0.001f;
// A spread layer holds at most this many periods.
constexpr double kMaxSpreadPeriods = 256;

TGlimmetPoint MapPoint(const TGlimmetMatrix& m, float x, float y) {
    TGlimmetPoint point;
    MatrixTransformPoint(m, x, y, point.x, point.y);
    return point;
}

// The radial geometry through gradientTransform: the centre mapped, each radius scaled by the
// length of its column.
void TransformRadial(const TGlimmetMatrix& m, TGlimmetRadialGradientLayer& layer) {
    layer.center = MapPoint(m, layer.center.x, layer.center.y);
    layer.radiusX *= std::sqrt(m.a * m.a + m.b * m.b);
    layer.radiusY *= std::sqrt(m.c * m.c + m.d * m.d);
}

// The ends, under `m`, of the linear gradient from p0 to p1. An affine map keeps a linear
// gradient linear, with its bands of one colour on the images of the old bands; an uneven
// stretch or a shear turns those away from the normal of the mapped line p0-p1, so mapping
// both ends would tilt the bands. The start is the image of p0; the end is the point where
// the line from it straight across the mapped bands meets the band through the image of p1.
std::pair<TGlimmetPoint, TGlimmetPoint> TransformLinear(const TGlimmetMatrix& m, TGlimmetPoint p0, TGlimmetPoint p1) {
    const TGlimmetPoint start = MapPoint(m, p0.x, p0.y), end = MapPoint(m, p1.x, p1.y);
    const double dx = double(p1.x) - p0.x, dy = double(p1.y) - p0.y;
    // The image of the band direction (-dy, dx), and the normal to it.
    const double bandX = -double(m.a) * dy + double(m.c) * dx, bandY = -double(m.b) * dy + double(m.d) * dx;
    const double normalX = -bandY, normalY = bandX;
    const double normal2 = normalX * normalX + normalY * normalY;
    // A map that flattens the bands leaves no direction across them.
    if (!(normal2 > 1e-18) || !std::isfinite(normal2)) return {start, end};
    const double along = ((double(end.x) - start.x) * normalX + (double(end.y) - start.y) * normalY) / normal2;
    const TGlimmetPoint across{float(start.x + along * normalX), float(start.y + along * normalY)};
    if (!std::isfinite(across.x) || !std::isfinite(across.y)) return {start, end};
    return {start, across};
}

// Neither rotation nor shear: the radii scaling maps the circle exactly.
bool AxisAligned(const TGlimmetMatrix& m) { return std::fabs(m.b) < 1e-6f && std::fabs(m.c) < 1e-6f; }

// Between two points whose alphas differ the canvas blends premultiplied colours, while SVG
// blends colour and opacity each on its own. Cut into this many even pieces by points of the
// straight blend, the canvas's blend stays within about one level of 255 of it (the error
// shrinks with the square of the piece).
constexpr int kStraightAlphaPieces = 8;

bool SameRgb(const TGlimmetWebColor& a, const TGlimmetWebColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Only there do the two blends part: with one colour, or one alpha, they are the same line.
bool NeedsStraightAlphaPoints(const TGlimmetColorPoint& from, const TGlimmetColorPoint& to) {
    return from.offset < to.offset && from.color.alpha != to.color.alpha && !SameRgb(from.color, to.color);
}

// The points strictly between `from` and `to`, colour and alpha each blended straight.
void AppendStraightAlphaPoints(const TGlimmetColorPoint& from, const TGlimmetColorPoint& to,
                               std::vector<TGlimmetColorPoint>& points) {
    for (int i = 1; i < kStraightAlphaPieces; ++i) {
        const float t = float(i) / kStraightAlphaPieces;
        const float offset = float(from.offset + (double(to.offset) - from.offset) * t);
        const float clamped = std::clamp(offset, from.offset, to.offset);
        points.push_back(MakeColorPoint(MixColors(from.color, to.color, t), clamped));
    }
}

// Appends the stop points with straight-blend points between those whose alphas differ, unless
// that would take the layer past its point limit (then the canvas's blend is left as it is).
void AppendSvgStopPoints(const std::vector<TGlimmetColorPoint>& stops, std::vector<TGlimmetColorPoint>& points) {
    size_t extra = 0;
    for (size_t i = 1; i < stops.size(); ++i)
        if (NeedsStraightAlphaPoints(stops[i - 1], stops[i])) extra += kStraightAlphaPieces - 1;
    const bool straight = int64_t(points.size() + stops.size() + extra) <= kMaxGradientColorPoints;
    points.reserve(points.size() + stops.size() + (straight ? extra : 0));
    for (size_t i = 0; i < stops.size(); ++i) {
        if (straight && i > 0 && NeedsStraightAlphaPoints(stops[i - 1], stops[i]))
            AppendStraightAlphaPoints(stops[i - 1], stops[i], points);
        points.push_back(stops[i]);
    }
}

}  // namespace

void TGlimmetSvgCanvasRenderer::AddGradientStops(const TGlimmetSvgGradient& gradient, float opacity,
                                                 TGlimmetGradientBase& layer) const {
    // The canvas orders colour points by offset; an offset below an earlier one is raised to
    // it, as SVG stops are, so that list order stays the paint order.
    std::vector<TGlimmetColorPoint> stops;
    stops.reserve(gradient.Stops.size());
    float previous = 0;
    for (const TGlimmetSvgGradientStop& stop : gradient.Stops) {
        previous = std::max(previous, stop.Offset);
        stops.push_back(MakeColorPoint(SvgColorWithOpacity(stop.Color, opacity), previous));
    }
    AppendSvgStopPoints(stops, layer.colorPoints);
}

void TGlimmetSvgCanvasRenderer::AddSpreadStops(const TGlimmetSvgGradient& gradient, TGlimmetPoint p0,
                                               TGlimmetPoint p1, const TSpreadBox& box, float opacity,
                                               TGlimmetLinearGradientLayer& layer) const {
    const double dx = double(p1.x) - p0.x, dy = double(p1.y) - p0.y;
    const double length2 = dx * dx + dy * dy;
    const size_t stopCount = gradient.Stops.size();
    if (!gradient.HasSpread || gradient.Spread == TGlimmetSvgSpread::Pad || stopCount < 2 || !(length2 >= 1e-9)) {
        layer.startPoint = p0;
        layer.endPoint = p1;
        AddGradientStops(gradient, opacity, layer);
        return;
    }
    // The gradient positions the shape's corners reach.
    double tMin = 0, tMax = 1;
    for (const double x : {box.Left, box.Right})
        for (const double y : {box.Top, box.Bottom}) {
            const double t = ((x - p0.x) * dx + (y - p0.y) * dy) / length2;
            tMin = std::min(tMin, t);
            tMax = std::max(tMax, t);
        }
    double k0 = std::floor(tMin), k1 = std::ceil(tMax);
    if (k1 <= k0) k1 = k0 + 1;
    TGlimmetGradientBase period;
    AddGradientStops(gradient, opacity, period);
    const size_t pointCount = period.colorPoints.size();
    // Periods around the middle of the shape: at most 256, and never more colour points than
    // a layer holds.
    const double maxPeriods =
        std::max(1.0, std::min(kMaxSpreadPeriods, std::floor(double(kMaxGradientColorPoints) / double(pointCount))));
    if (k1 - k0 > maxPeriods) {
        const double middle = std::floor((tMin + tMax) / 2);
        k0 = middle - std::floor(maxPeriods / 2);
        k1 = k0 + maxPeriods;
    }
    const int periods = static_cast<int>(k1 - k0);
    layer.startPoint = {float(p0.x + k0 * dx), float(p0.y + k0 * dy)};
    layer.endPoint = {float(p0.x + k1 * dx), float(p0.y + k1 * dy)};

    layer.colorPoints.reserve(size_t(periods) * pointCount);
    for (int i = 0; i < periods; ++i) {
        const bool reversed = gradient.Spread == TGlimmetSvgSpread::Reflect && std::fmod(k0 + i, 2.0) != 0;
        for (size_t s = 0; s < pointCount; ++s) {
            const TGlimmetColorPoint& point = period.colorPoints[reversed ? pointCount - 1 - s : s];
            const double offset = reversed ? (i + 1 - double(point.offset)) : (i + double(point.offset));
            layer.colorPoints.push_back(MakeColorPoint(point.color, float(offset / periods)));
        }
    }
}

void TGlimmetSvgCanvasRenderer::FillGradient(const TGlimmetSvgState& state, bool evenOdd) {
    PaintGradient(state.FillServerId, state.FillOpacity, {false, evenOdd, 0});
}

void TGlimmetSvgCanvasRenderer::StrokeGradient(const TGlimmetSvgState& state) {
    PaintGradient(state.StrokeServerId, state.StrokeOpacity, {true, false, state.StrokeWidth});
}

void TGlimmetSvgCanvasRenderer::PaintGradient(std::string_view serverId, float opacity, const TGradientPaint& paint) {
    const TGlimmetSvgGradient* g = ResolveGradient(serverId);
    if (g == nullptr) {
        Canvas.EndPath();
        return;
    }
    if (g->Stops.size() == 1) {
        const TGlimmetWebColor colour = SvgColorWithOpacity(g->Stops.front().Color, opacity);
        if (paint.Stroke)
            Canvas.StrokePath(colour, paint.Width);
        else
            Canvas.FillPath(colour, paint.EvenOdd);
        return;
    }
    const float bx = BoundsMinX, by = BoundsMinY, bw = BoundsMaxX - BoundsMinX, bh = BoundsMaxY - BoundsMinY;
    const bool unitBox = !g->UserSpaceUnits;
    if (unitBox && (!hasBounds_ || bw < kMinGradientBox || bh < kMinGradientBox)) {
        Canvas.EndPath();
        return;
    }
    const bool transformed = !g->TransformText.empty();
    const TGlimmetMatrix m = transformed ? ParseTransformList(g->TransformText) : MatrixIdentity();
    // Bounding-box units through the layer transform: the geometry stays in the unit box, for
    // a stroke as for a fill.
    const auto setBoxTransform = [&](TGlimmetGradientBase& layer) {
        layer.hasTransform = unitBox;
        if (layer.hasTransform) layer.transform = TGlimmetMatrix{bw, 0, 0, bh, bx, by};
    };
    if (g->IsRadial) {
        TGlimmetRadialGradientLayer layer;
        layer.center = {g->Cx, g->Cy};
        layer.radiusX = layer.radiusY = g->R;
        setBoxTransform(layer);
        if (transformed && !AxisAligned(m)) {
            // Scaling the radii cannot turn or shear the circle: the whole transform goes
            // into the layer's.
            layer.transform = layer.hasTransform ? MatrixMultiply(layer.transform, m) : m;
            layer.hasTransform = true;
        } else if (transformed) {
            TransformRadial(m, layer);
        }
        AddGradientStops(*g, opacity, layer);
        if (paint.Stroke)
            Canvas.StrokePathRadialGradient(layer, paint.Width);
        else
            Canvas.FillPathRadialGradient(layer, paint.EvenOdd);
        return;
    }
    TGlimmetLinearGradientLayer layer;
    setBoxTransform(layer);
    const auto [start, end] = TransformLinear(m, {g->X1, g->Y1}, {g->X2, g->Y2});
    // A stroke reaches past the path's box by up to its width (joins included), in the units
    // of the gradient.
    const double reach = paint.Stroke ? double(paint.Width) : 0;
    const TSpreadBox box = unitBox ? TSpreadBox{-reach / bw, -reach / bh, 1 + reach / bw, 1 + reach / bh}
                                   : TSpreadBox{BoundsMinX - reach, BoundsMinY - reach, BoundsMaxX + reach,
                                                BoundsMaxY + reach};
    AddSpreadStops(*g, start, end, box, opacity, layer);
    if (paint.Stroke)
        Canvas.StrokePathLinearGradient(layer, paint.Width);
    else
        Canvas.FillPathLinearGradient(layer, paint.EvenOdd);
}

}  // namespace quenvail::html
