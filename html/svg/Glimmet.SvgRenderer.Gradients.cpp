// Gradient paint of the canvas back end: a gradient definition becomes a linear or radial
// layer for one fill or stroke. Bounding-box fills keep the geometry in unit-box coordinates
// under the layer transform; strokes map it into user space first. Repeat and reflect are
// written out as colour points over the periods the shape covers.
#include <algorithm>
#include <cmath>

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

// Neither rotation nor shear: the radii scaling maps the circle exactly.
bool AxisAligned(const TGlimmetMatrix& m) { return std::fabs(m.b) < 1e-6f && std::fabs(m.c) < 1e-6f; }

}  // namespace

void TGlimmetSvgCanvasRenderer::AddGradientStops(const TGlimmetSvgGradient& gradient, float opacity,
                                                 TGlimmetGradientBase& layer) const {
    // The canvas orders colour points by offset; an offset below an earlier one is raised to
    // it, as SVG stops are, so that list order stays the paint order.
    float previous = 0;
    for (const TGlimmetSvgGradientStop& stop : gradient.Stops) {
        previous = std::max(previous, stop.Offset);
        layer.colorPoints.push_back(MakeColorPoint(SvgColorWithOpacity(stop.Color, opacity), previous));
    }
}

void TGlimmetSvgCanvasRenderer::AddSpreadStops(const TGlimmetSvgGradient& gradient, TGlimmetPoint p0,
                                               TGlimmetPoint p1, bool unitBox, float opacity,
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
    const double left = unitBox ? 0 : BoundsMinX, right = unitBox ? 1 : BoundsMaxX;
    const double top = unitBox ? 0 : BoundsMinY, bottom = unitBox ? 1 : BoundsMaxY;
    for (const double x : {left, right})
        for (const double y : {top, bottom}) {
            const double t = ((x - p0.x) * dx + (y - p0.y) * dy) / length2;
            tMin = std::min(tMin, t);
            tMax = std::max(tMax, t);
        }
    double k0 = std::floor(tMin), k1 = std::ceil(tMax);
    if (k1 <= k0) k1 = k0 + 1;
    // Periods around the middle of the shape: at most 256, and never more colour points than
    // a layer holds.
    const double maxPeriods =
        std::max(1.0, std::min(kMaxSpreadPeriods, std::floor(double(kMaxGradientColorPoints) / double(stopCount))));
    if (k1 - k0 > maxPeriods) {
        const double middle = std::floor((tMin + tMax) / 2);
        k0 = middle - std::floor(maxPeriods / 2);
        k1 = k0 + maxPeriods;
    }
    const int periods = static_cast<int>(k1 - k0);
    layer.startPoint = {float(p0.x + k0 * dx), float(p0.y + k0 * dy)};
    layer.endPoint = {float(p0.x + k1 * dx), float(p0.y + k1 * dy)};

    TGlimmetGradientBase period;
    AddGradientStops(gradient, opacity, period);
    layer.colorPoints.reserve(size_t(periods) * stopCount);
    for (int i = 0; i < periods; ++i) {
        const bool reversed = gradient.Spread == TGlimmetSvgSpread::Reflect && std::fmod(k0 + i, 2.0) != 0;
        for (size_t s = 0; s < stopCount; ++s) {
            const TGlimmetColorPoint& point = period.colorPoints[reversed ? stopCount - 1 - s : s];
            const double offset = reversed ? (i + 1 - double(point.offset)) : (i + double(point.offset));
            layer.colorPoints.push_back(MakeColorPoint(point.color, float(offset / periods)));
        }
    }
}

void TGlimmetSvgCanvasRenderer::FillGradient(const TGlimmetSvgState& state, bool evenOdd) {
    const TGlimmetSvgGradient* g = ResolveGradient(state.FillServerId);
    if (g == nullptr) {
        Canvas.EndPath();
        return;
    }
    if (g->Stops.size() == 1) {
        Canvas.FillPath(SvgColorWithOpacity(g->Stops.front().Color, state.FillOpacity), evenOdd);
        return;
    }
    const float bx = BoundsMinX, by = BoundsMinY, bw = BoundsMaxX - BoundsMinX, bh = BoundsMaxY - BoundsMinY;
    if (!g->UserSpaceUnits && (!hasBounds_ || bw < kMinGradientBox || bh < kMinGradientBox)) {
        Canvas.EndPath();
        return;
    }
    const bool transformed = !g->TransformText.empty();
    const TGlimmetMatrix m = transformed ? ParseTransformList(g->TransformText) : MatrixIdentity();
    // Bounding-box units through the layer transform: the geometry stays in the unit box.
    const auto setBoxTransform = [&](TGlimmetGradientBase& layer) {
        layer.hasTransform = !g->UserSpaceUnits;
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
        AddGradientStops(*g, state.FillOpacity, layer);
        Canvas.FillPathRadialGradient(layer, evenOdd);
        return;
    }
    TGlimmetLinearGradientLayer layer;
    setBoxTransform(layer);
    AddSpreadStops(*g, MapPoint(m, g->X1, g->Y1), MapPoint(m, g->X2, g->Y2), !g->UserSpaceUnits, state.FillOpacity,
                   layer);
    Canvas.FillPathLinearGradient(layer, evenOdd);
}

void TGlimmetSvgCanvasRenderer::StrokeGradient(const TGlimmetSvgState& state) {
    const TGlimmetSvgGradient* g = ResolveGradient(state.StrokeServerId);
    if (g == nullptr) {
        Canvas.EndPath();
        return;
    }
    if (g->Stops.size() == 1) {
        Canvas.StrokePath(SvgColorWithOpacity(g->Stops.front().Color, state.StrokeOpacity), state.StrokeWidth);
        return;
    }
    const float bx = BoundsMinX, by = BoundsMinY, bw = BoundsMaxX - BoundsMinX, bh = BoundsMaxY - BoundsMinY;
    const bool box = !g->UserSpaceUnits;
    if (box && (!hasBounds_ || bw < kMinGradientBox || bh < kMinGradientBox)) {
        Canvas.EndPath();
        return;
    }
    const bool transformed = !g->TransformText.empty();
    const TGlimmetMatrix m = transformed ? ParseTransformList(g->TransformText) : MatrixIdentity();
    // A stroke layer has no transform: bounding-box geometry is mapped into user space.
    const auto user = [&](float x, float y) -> TGlimmetPoint {
        return box ? TGlimmetPoint{bx + x * bw, by + y * bh} : TGlimmetPoint{x, y};
    };
    if (g->IsRadial) {
        TGlimmetRadialGradientLayer layer;
        layer.center = user(g->Cx, g->Cy);
        layer.radiusX = box ? g->R * bw : g->R;
        layer.radiusY = box ? g->R * bh : g->R;
        if (transformed) TransformRadial(m, layer);
        AddGradientStops(*g, state.StrokeOpacity, layer);
        Canvas.StrokePathRadialGradient(layer, state.StrokeWidth);
        return;
    }
    TGlimmetLinearGradientLayer layer;
    const TGlimmetPoint p0 = user(g->X1, g->Y1), p1 = user(g->X2, g->Y2);
    AddSpreadStops(*g, MapPoint(m, p0.x, p0.y), MapPoint(m, p1.x, p1.y), false, state.StrokeOpacity, layer);
    Canvas.StrokePathLinearGradient(layer, state.StrokeWidth);
}

}  // namespace quenvail::html
