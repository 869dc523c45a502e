// The cairo canvas's gradients: linear, radial and conic fills of boxes, and paths filled or
// stroked with a linear or radial gradient.

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.Geometry.h"
#include "html/canvas/Glimmet.Canvas.Cairo.PathCut.h"
#include "html/canvas/Glimmet.Canvas.Cairo.h"

namespace quenvail::html {
namespace {

struct TPatternFree {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
using TPattern = std::unique_ptr<cairo_pattern_t, TPatternFree>;

bool Finite(double v) { return std::isfinite(v); }

using cairogeometry::DeviceSafe;
using cairogeometry::MatrixFinite;

// A colour stop with premultiplied channels 0..1.
struct TStop {
    double offset, red, green, blue, alpha;
};

TStop Premultiplied(double offset, const TGlimmetWebColor& c) {
    const double a = c.alpha / 255.0;
    return {offset, c.red / 255.0 * a, c.green / 255.0 * a, c.blue / 255.0 * a, a};
}

TStop Mix(const TStop& from, const TStop& to, double f) {
    const auto mix = [f](double a, double b) { return a + (b - a) * f; };
    return {mix(from.offset, to.offset), mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue),
            mix(from.alpha, to.alpha)};
}

// The premultiplied colour of the sorted stops at t (0 or 1), from the pair around it.
TStop ColourAt(const std::vector<TStop>& stops, double t) {
    if (t <= stops.front().offset) return {t, stops.front().red, stops.front().green, stops.front().blue,
                                           stops.front().alpha};
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].offset) {
            const double span = stops[i].offset - stops[i - 1].offset;
            TStop s = span > 0 ? Mix(stops[i - 1], stops[i], (t - stops[i - 1].offset) / span) : stops[i];
            s.offset = t;
            return s;
        }
    }
    TStop s = stops.back();
    s.offset = t;
    return s;
}

// The stops over 0..1: cairo clamps offsets into that range, so points outside it are
// replaced by the colours the gradient has at its ends.
std::vector<TStop> StopsWithinUnit(const std::vector<TStop>& sorted) {
    std::vector<TStop> stops;
    const bool before = sorted.front().offset < 0, after = sorted.back().offset > 1;
    if (before) stops.push_back(ColourAt(sorted, 0));
    for (const TStop& s : sorted)
        if (s.offset >= 0 && s.offset <= 1) stops.push_back(s);
    if (after) stops.push_back(ColourAt(sorted, 1));
    if (stops.size() == 1) stops.push_back(stops.front());
    return stops;
}

// How many steps an interval between two partly transparent colours is cut into: enough to
// keep the stepwise straight interpolation within a fraction of a colour level.
constexpr int kAlphaSteps = 16;

void AddStraightStop(cairo_pattern_t* pattern, const TStop& s, const TStop& colourIfClear) {
    // A clear stop takes its colour from its neighbour: towards it the colour does not change.
    const TStop& c = s.alpha > 0 ? s : colourIfClear;
    const double a = c.alpha > 0 ? c.alpha : 1;
    cairo_pattern_add_color_stop_rgba(pattern, s.offset, std::clamp(c.red / a, 0.0, 1.0),
                                      std::clamp(c.green / a, 0.0, 1.0), std::clamp(c.blue / a, 0.0, 1.0), s.alpha);
}

// cairo inserts each stop in time linear in the stops it already has, so a million of them
// would take minutes. Beyond this many the gradient is sampled into a strip of evenly spaced
// stops instead, in one pass; neighbouring samples are close enough to need no steps between.
constexpr size_t kMaxDirectStops = 256;
constexpr int kStripSamples = 1024;

// The premultiplied interpolation of the sorted stops at evenly spaced offsets over 0..1.
void AddStripStops(cairo_pattern_t* pattern, const std::vector<TStop>& stops) {
    size_t i = 1;  // the first stop at or beyond the sample, stops[i - 1] the one before
    for (int k = 0; k < kStripSamples; ++k) {
        const double t = double(k) / (kStripSamples - 1);
        while (i + 1 < stops.size() && stops[i].offset < t) ++i;
        const TStop& from = stops[i - 1];
        const TStop& to = stops[i];
        const double span = to.offset - from.offset;
        TStop sample = span > 0 ? Mix(from, to, std::clamp((t - from.offset) / span, 0.0, 1.0))
                                : (t < to.offset ? from : to);
        sample.offset = t;
        AddStraightStop(pattern, sample, sample);
    }
}

// Adds the colour points as the pattern's stops, padded at both ends; false (nothing added)
// with fewer than 2 usable points. cairo interpolates straight colours, which makes a fade
// from a transparent colour pass through dark tones; intervals whose alphas differ get
// intermediate stops computed in premultiplied form so the result is the premultiplied
// interpolation.
bool AddGradientStops(cairo_pattern_t* pattern, const std::vector<TGlimmetColorPoint>& points) {
    if (points.size() < 2) return false;
    std::vector<TStop> sorted;
    sorted.reserve(points.size());
    for (const TGlimmetColorPoint& p : points)
        if (Finite(p.offset)) sorted.push_back(Premultiplied(p.offset, p.color));
    if (sorted.size() < 2) return false;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TStop& a, const TStop& b) { return a.offset < b.offset; });
    const std::vector<TStop> stops = StopsWithinUnit(sorted);
    if (stops.size() > kMaxDirectStops) {
        AddStripStops(pattern, stops);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        return true;
    }
    for (size_t i = 0; i + 1 < stops.size(); ++i) {
        const TStop& from = stops[i];
        const TStop& to = stops[i + 1];
        // Equal alphas interpolate alike either way; a clear end keeps the other end's colour
        // throughout; otherwise the straight colour curves and is followed in steps.
        const bool sameColour = from.red * to.alpha == to.red * from.alpha &&
                                from.green * to.alpha == to.green * from.alpha &&
                                from.blue * to.alpha == to.blue * from.alpha;
        const int steps = from.alpha == to.alpha || from.alpha == 0 || to.alpha == 0 || sameColour ? 1 : kAlphaSteps;
        if (i == 0) AddStraightStop(pattern, from, to);
        for (int k = 1; k < steps; ++k) AddStraightStop(pattern, Mix(from, to, double(k) / steps), to);
        AddStraightStop(pattern, to, from);
        // The next interval starts at this stop again, with the colour seen from that side.
        if (i + 2 < stops.size() && to.alpha == 0) AddStraightStop(pattern, to, stops[i + 2]);
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    return true;
}

// The space a pattern is made in. cairo hands the map from device pixels to the pattern to
// pixman in 16.16 fixed point, and a map it cannot hold puts the context and its surface
// into a lasting error; so the pattern space is the gradient's own space moved by `shift`
// and scaled by `scale` such that the map from the device has no translation and entries
// of at most 1. The gradient's geometry is moved into it with Place, where cairo keeps
// large values in range itself.
struct TPatternSpace {
    cairo_matrix_t userToPattern;
    double scale = 1;
    double shiftX = 0, shiftY = 0;

    TPathPoint Place(double x, double y) const { return {scale * (x - shiftX), scale * (y - shiftY)}; }
};

bool MakePatternSpace(cairo_t* cr, const cairo_matrix_t& gradientToUser, TPatternSpace& space) {
    cairo_matrix_t userToGradient = gradientToUser;
    if (!MatrixFinite(userToGradient) || cairo_matrix_invert(&userToGradient) != CAIRO_STATUS_SUCCESS ||
        !MatrixFinite(userToGradient))
        return false;
    // The device's map to user space, its linear part, with the surface's device scale.
    double ax = 1, ay = 0, bx = 0, by = 1;
    cairo_user_to_device_distance(cr, &ax, &ay);
    cairo_user_to_device_distance(cr, &bx, &by);
    cairo_matrix_t deviceToUser;
    cairo_matrix_init(&deviceToUser, ax, ay, bx, by, 0, 0);
    if (!MatrixFinite(deviceToUser) || cairo_matrix_invert(&deviceToUser) != CAIRO_STATUS_SUCCESS) return false;
    cairo_matrix_t linear = userToGradient;
    linear.x0 = linear.y0 = 0;
    cairo_matrix_t deviceToGradient;
    cairo_matrix_multiply(&deviceToGradient, &deviceToUser, &linear);
    const double largest = std::max({std::abs(deviceToGradient.xx), std::abs(deviceToGradient.yx),
                                     std::abs(deviceToGradient.xy), std::abs(deviceToGradient.yy)});
    if (!Finite(largest) || !(largest > 0)) return false;
    space.scale = 1 / largest;
    // The device's origin is the pattern's: the gradient's point there becomes 0, 0.
    double originX = 0, originY = 0;
    cairo_device_to_user(cr, &originX, &originY);
    double shiftX = originX, shiftY = originY;
    cairo_matrix_transform_point(&userToGradient, &shiftX, &shiftY);
    space.shiftX = shiftX;
    space.shiftY = shiftY;
    cairo_matrix_init(&space.userToPattern, space.scale * linear.xx, space.scale * linear.yx,
                      space.scale * linear.xy, space.scale * linear.yy, 0, 0);
    cairo_matrix_transform_distance(&space.userToPattern, &originX, &originY);
    space.userToPattern.x0 = -originX;
    space.userToPattern.y0 = -originY;
    cairo_matrix_t check = space.userToPattern;
    return MatrixFinite(check) && Finite(space.scale) && Finite(shiftX) && Finite(shiftY) &&
           cairo_matrix_invert(&check) == CAIRO_STATUS_SUCCESS;
}

cairo_matrix_t GradientTransform(const TGlimmetGradientBase& gradient, bool useTransform) {
    cairo_matrix_t m;
    if (useTransform && gradient.hasTransform) {
        const TGlimmetMatrix& t = gradient.transform;
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.e, t.f);
    } else {
        cairo_matrix_init_identity(&m);
    }
    return m;
}

// The finished pattern, or nullptr when cairo refused part of it.
TPattern Finish(TPattern pattern, const TPatternSpace& space, const std::vector<TGlimmetColorPoint>& points) {
    if (cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS || !AddGradientStops(pattern.get(), points))
        return nullptr;
    cairo_pattern_set_matrix(pattern.get(), &space.userToPattern);
    if (cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return pattern;
}

// The gradient's pattern for the context's current matrix, with the gradient's own
// transform when asked; nullptr when it cannot be drawn.
TPattern LinearPattern(cairo_t* cr, const TGlimmetLinearGradientLayer& gradient, bool useTransform) {
    const TGlimmetPoint& a = gradient.startPoint;
    const TGlimmetPoint& b = gradient.endPoint;
    TPatternSpace space;
    if (!Finite(a.x) || !Finite(a.y) || !Finite(b.x) || !Finite(b.y) ||
        !MakePatternSpace(cr, GradientTransform(gradient, useTransform), space))
        return nullptr;
    const TPathPoint start = space.Place(a.x, a.y), end = space.Place(b.x, b.y);
    if (!Finite(start.x) || !Finite(start.y) || !Finite(end.x) || !Finite(end.y)) return nullptr;
    return Finish(TPattern(cairo_pattern_create_linear(start.x, start.y, end.x, end.y)), space,
                  gradient.colorPoints);
}

// The radial gradient is the unit circle of a space stretched to its radii, so elliptic
// gradients come out as well.
TPattern RadialPattern(cairo_t* cr, const TGlimmetRadialGradientLayer& gradient, bool useTransform) {
    const TGlimmetPoint& c = gradient.center;
    if (!Finite(c.x) || !Finite(c.y) || !Finite(gradient.radiusX) || !Finite(gradient.radiusY) ||
        gradient.radiusX <= 0 || gradient.radiusY <= 0)
        return nullptr;
    cairo_matrix_t ellipse, move, placed, circleToUser;
    cairo_matrix_init_scale(&ellipse, gradient.radiusX, gradient.radiusY);
    cairo_matrix_init_translate(&move, c.x, c.y);
    cairo_matrix_multiply(&placed, &ellipse, &move);
    const cairo_matrix_t transform = GradientTransform(gradient, useTransform);
    cairo_matrix_multiply(&circleToUser, &placed, &transform);
    TPatternSpace space;
    if (!MakePatternSpace(cr, circleToUser, space)) return nullptr;
    const TPathPoint centre = space.Place(0, 0);
    if (!Finite(centre.x) || !Finite(centre.y)) return nullptr;
    return Finish(TPattern(cairo_pattern_create_radial(centre.x, centre.y, 0, centre.x, centre.y, space.scale)),
                  space, gradient.colorPoints);
}

// The conic colour at t (0..1 of the turn): interpolated between the first pair of points
// around t and rounded half to even, else the first or last point's colour.
TGlimmetWebColor ConicColourAt(const std::vector<TGlimmetColorPoint>& points, float t) {
    for (size_t j = 0; j + 1 < points.size(); ++j) {
        const float p0 = points[j].offset, p1 = points[j + 1].offset;
        if (!(p0 <= t && t <= p1)) continue;
        if (p1 - p0 <= 0.0001f) return points[j].color;
        const float f = (t - p0) / (p1 - p0);
        const auto mix = [f](uint8_t a, uint8_t b) {
            const float v = std::nearbyint(static_cast<float>(a) + (static_cast<float>(b) - a) * f);
            // An infinite offset makes the fraction NaN.
            return static_cast<uint8_t>(v >= 0 ? std::min(v, 255.0f) : 0.0f);
        };
        const TGlimmetWebColor& a = points[j].color;
        const TGlimmetWebColor& b = points[j + 1].color;
        return MakeWebColor(mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue), mix(a.alpha, b.alpha));
    }
    return t < points.front().offset ? points.front().color : points.back().color;
}

}  // namespace

// ---- Box fills.

void TGlimmetCairoCanvas::FillLinearGradient(const TGlimmetBorderRadii& radii,
                                             const TGlimmetLinearGradientLayer& gradient, float x, float y,
                                             float width, float height) {
    if (cr_ == nullptr) return;
    const TPattern pattern = LinearPattern(cr_, gradient, false);
    if (pattern == nullptr) return;
    FillBoxWithPattern(pattern.get(), radii, x, y, width, height);
}

void TGlimmetCairoCanvas::FillRadialGradient(const TGlimmetBorderRadii& radii,
                                             const TGlimmetRadialGradientLayer& gradient, float x, float y,
                                             float width, float height) {
    if (cr_ == nullptr) return;
    const TPattern pattern = RadialPattern(cr_, gradient, false);
    if (pattern == nullptr) return;
    // The snapped rectangle of a plain box is also its clip: nothing reaches past it.
    FillBoxWithPattern(pattern.get(), radii, x, y, width, height);
}

void TGlimmetCairoCanvas::FillBoxWithPattern(cairo_pattern_t* pattern, const TGlimmetBorderRadii& radii, float x,
                                             float y, float width, float height) {
    if (transformParked_ || !Finite(x) || !Finite(y) || !Finite(width) || !Finite(height)) return;
    cairo_new_path(cr_);
    if (BorderRadiiNonZero(radii)) {
        AddRoundedRectPath(radii, x, y, width, height);
    } else {
        const TCairoSnappedRect r = SnapRect(x, y, width, height);
        if (!AddSafeRectangle(r.left, r.top, r.right, r.bottom, 1)) return;
    }
    cairo_set_source(cr_, pattern);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
}

void TGlimmetCairoCanvas::FillConicGradient(const TGlimmetBorderRadii& radii,
                                            const TGlimmetConicGradientLayer& gradient, float x, float y,
                                            float width, float height) {
    const std::vector<TGlimmetColorPoint>& points = gradient.colorPoints;
    if (cr_ == nullptr || transformParked_ || points.size() < 2) return;
    const double cx = gradient.center.x, cy = gradient.center.y;
    const double left = x, top = y, right = left + width, bottom = top + height;
    if (!Finite(cx) || !Finite(cy) || !Finite(left) || !Finite(top) || !Finite(right) || !Finite(bottom) ||
        !Finite(gradient.startAngle) || !(width > 0 && height > 0))
        return;
    // Far enough that the wedges cover every corner of the box.
    const double reach = std::max(
        1.0, 1.5 * std::max({std::abs(right - cx), std::abs(left - cx), std::abs(bottom - cy), std::abs(top - cy)}));

    cairo_save(cr_);
    // The box's clip, rounded when an x radius is above 0, as PushClip makes it.
    cairo_new_path(cr_);
    if (radii.topLeftX > 0 || radii.topRightX > 0 || radii.bottomLeftX > 0 || radii.bottomRightX > 0) {
        AddRoundedRectPath(radii, x, y, width, height);
    } else {
        const TCairoSnappedRect r = SnapRect(x, y, width, height);
        AddSafeRectangle(r.left, r.top, r.right, r.bottom, 1);
    }
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
    // Wedges reaching past what cairo's coordinates hold (a far centre) are cut to the area
    // that can show.
    double clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
    cairo_clip_extents(cr_, &clipLeft, &clipTop, &clipRight, &clipBottom);
    const TPathBox visible{clipLeft - 1, clipTop - 1, clipRight + 1, clipBottom + 1};
    const bool cut = !DeviceSafe(cr_, cx - reach, cy - reach) || !DeviceSafe(cr_, cx + reach, cy - reach) ||
                     !DeviceSafe(cr_, cx - reach, cy + reach) || !DeviceSafe(cr_, cx + reach, cy + reach);
    // One-degree wedges of solid colour; aliased, so neighbours leave no seams between them.
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    constexpr double degree = std::numbers::pi / 180;
    // Angle 0 points up and angles grow clockwise, y growing downwards.
    const double first = static_cast<double>(gradient.startAngle) - 90;
    for (int i = 0; i < 360; ++i) {
        const TGlimmetWebColor colour = ConicColourAt(points, static_cast<float>(i + 1) / 360.0f);
        if (colour.alpha == 0) continue;
        const double a1 = (first + i) * degree, a2 = (first + i + 1) * degree;
        std::vector<TPathPoint> wedge = {{cx, cy},
                                         {cx + reach * std::cos(a1), cy + reach * std::sin(a1)},
                                         {cx + reach * std::cos(a2), cy + reach * std::sin(a2)}};
        if (cut) wedge = CutPolygon(wedge, visible);
        if (wedge.empty()) continue;
        cairo_new_path(cr_);
        cairo_move_to(cr_, wedge.front().x, wedge.front().y);
        for (size_t k = 1; k < wedge.size(); ++k) cairo_line_to(cr_, wedge[k].x, wedge[k].y);
        cairo_close_path(cr_);
        SetSourceColour(cr_, colour);
        cairo_fill(cr_);
    }
    cairo_restore(cr_);
}

// ---- Paths with gradients. The gradient's own transform applies to fills and strokes alike.

void TGlimmetCairoCanvas::FillPathLinearGradient(const TGlimmetLinearGradientLayer& gradient, bool evenOdd) {
    if (cr_ == nullptr) return;
    const TPattern pattern = LinearPattern(cr_, gradient, true);
    PaintPath(pattern.get(), evenOdd, nullptr, 0);
}

void TGlimmetCairoCanvas::FillPathRadialGradient(const TGlimmetRadialGradientLayer& gradient, bool evenOdd) {
    if (cr_ == nullptr) return;
    const TPattern pattern = RadialPattern(cr_, gradient, true);
    PaintPath(pattern.get(), evenOdd, nullptr, 0);
}

void TGlimmetCairoCanvas::StrokePathLinearGradient(const TGlimmetLinearGradientLayer& gradient, float lineWidth) {
    if (cr_ == nullptr) return;
    const TPattern pattern = LinearPattern(cr_, gradient, true);
    PaintPath(nullptr, false, pattern.get(), lineWidth);
}

void TGlimmetCairoCanvas::StrokePathRadialGradient(const TGlimmetRadialGradientLayer& gradient, float lineWidth) {
    if (cr_ == nullptr) return;
    const TPattern pattern = RadialPattern(cr_, gradient, true);
    PaintPath(nullptr, false, pattern.get(), lineWidth);
}

}  // namespace quenvail::html
