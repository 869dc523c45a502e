// The cairo canvas's CSS borders: alike sides as one ring, others each in its own wedge or
// trapezoid meeting its neighbours on the corner diagonals, groove and ridge as two
// half-width passes, dotted and dashed sides as strokes.

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "html/base/Glimmet.ScopeExit.h"
#include "html/canvas/Glimmet.Canvas.Cairo.BorderDashes.h"
#include "html/canvas/Glimmet.Canvas.Cairo.Geometry.h"
#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/css/Glimmet.CssProperties.h"

namespace quenvail::html {
namespace {

using cairogeometry::AllFinite;

enum class TBorderStyle : uint8_t {
    bsNone = 0, bsHidden = 1, bsDotted = 2, bsDashed = 3, bsSolid = 4,
    bsDouble = 5, bsGroove = 6, bsRidge = 7, bsInset = 8, bsOutset = 9
};

TBorderStyle StyleOf(const TGlimmetBorderSide& side) { return static_cast<TBorderStyle>(side.style); }

// The width a side paints: 0 for none, hidden and a width that is no finite size above 0.
double SideWidth(const TGlimmetBorderSide& side) {
    const TBorderStyle style = StyleOf(side);
    if (style == TBorderStyle::bsNone || style == TBorderStyle::bsHidden) return 0;
    return std::isfinite(side.width) && side.width > 0 ? side.width : 0;
}

bool DottedOrDashed(const TGlimmetBorderSide& side) {
    return StyleOf(side) == TBorderStyle::bsDotted || StyleOf(side) == TBorderStyle::bsDashed;
}

// A radius that is no finite size above 0 is a square corner; none reaches past the box's
// width or height (fitted radii never do, and cairo would spend its time on a far arc).
void SanitiseRadii(TGlimmetBorderRadii& r, float width, float height) {
    for (float* v : {&r.topLeftX, &r.topRightX, &r.bottomRightX, &r.bottomLeftX})
        *v = std::isfinite(*v) && *v > 0 ? std::min(*v, width) : 0;
    for (float* v : {&r.topLeftY, &r.topRightY, &r.bottomRightY, &r.bottomLeftY})
        *v = std::isfinite(*v) && *v > 0 ? std::min(*v, height) : 0;
}

struct TPoint {
    double x = 0, y = 0;
};

// Groove and ridge paint as inset and outset halves: a groove's outer half inset and inner
// half outset, a ridge the reverse.
void ToPassStyle(TGlimmetBorderSide& side, int32_t pass) {
    const bool groove = StyleOf(side) == TBorderStyle::bsGroove;
    if (!groove && StyleOf(side) != TBorderStyle::bsRidge) return;
    const bool inset = (pass == 1) == groove;
    side.style = static_cast<uint8_t>(inset ? TBorderStyle::bsInset : TBorderStyle::bsOutset);
}

}  // namespace

void TGlimmetCairoCanvas::AddBorderRingPath(const TGlimmetBorders& borders, const TGlimmetPosition& box, double t1,
                                            double t2) {
    cairo_new_path(cr_);
    for (const double t : {t1, t2}) {
        if (t < 0) break;
        const double l = t * SideWidth(borders.left), top = t * SideWidth(borders.top);
        const double r = t * SideWidth(borders.right), b = t * SideWidth(borders.bottom);
        const double w = box.width - l - r, h = box.height - top - b;
        if (!(w > 0) || !(h > 0)) continue;
        const TGlimmetBorderRadii& k = borders.radii;
        const auto inner = [](float radius, double inset) { return static_cast<float>(std::max(0.0, radius - inset)); };
        const TGlimmetBorderRadii radii{inner(k.topLeftX, l),     inner(k.topLeftY, top),
                                        inner(k.topRightX, r),    inner(k.topRightY, top),
                                        inner(k.bottomRightX, r), inner(k.bottomRightY, b),
                                        inner(k.bottomLeftX, l),  inner(k.bottomLeftY, b)};
        AddRoundedRectPath(radii, static_cast<float>(box.x + l), static_cast<float>(box.y + top),
                           static_cast<float>(w), static_cast<float>(h));
    }
}

void TGlimmetCairoCanvas::FillBorderRing(const TGlimmetBorders& borders, const TGlimmetBorderSide& side,
                                         const TGlimmetPosition& box) {
    if (!CanDraw(side.color)) return;
    const auto fill = [&](double t1, double t2) {
        AddBorderRingPath(borders, box, t1, t2);
        SetSourceColour(cr_, side.color);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr_);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    };
    if (StyleOf(side) == TBorderStyle::bsDouble && SideWidth(side) >= 3 && borderPass_ == 0) {
        fill(0, 1.0 / 3);
        fill(2.0 / 3, 1);
    } else if (borderPass_ == 1 || borderPass_ == 2) {
        fill((borderPass_ - 1) * 0.5, borderPass_ * 0.5);
    } else {
        fill(0, 1);
    }
}

void TGlimmetCairoCanvas::DrawBorderLine(const TGlimmetBorderSide& side, double x1, double y1, double x2,
                                         double y2) {
    if (!CanDraw(side.color)) return;
    const double width = SideWidth(side);
    const TBorderDashes dashes = FitBorderDashes(side.style, width, std::abs(x2 - x1) + std::abs(y2 - y1));
    SetPlainStroke(cr_, width);
    const double pattern[2] = {dashes.on, dashes.off};
    if (dashes.on + dashes.off > 0) cairo_set_dash(cr_, pattern, 2, dashes.offset);
    if (dashes.roundCaps) cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(cr_);
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    SetSourceColour(cr_, side.color);
    cairo_stroke(cr_);
    cairo_set_dash(cr_, nullptr, 0, 0);
}

void TGlimmetCairoCanvas::InQuadClip(const double (&points)[4][2], const std::function<void()>& draw) {
    const bool canPush = CanPushLayer();
    cairo_new_path(cr_);
    cairo_move_to(cr_, points[0][0], points[0][1]);
    for (int i = 1; i < 4; ++i) cairo_line_to(cr_, points[i][0], points[i][1]);
    cairo_close_path(cr_);
    PushPathClip(CAIRO_FILL_RULE_WINDING);  // records one entry, a placeholder when full
    const TOnScopeExit pop([this] { PopLayerEntry(); });
    if (canPush) draw();
}

void TGlimmetCairoCanvas::DrawBorders(const TGlimmetBorders& borders, const TGlimmetPosition& box, bool root) {
    if (cr_ == nullptr || transformParked_ || !BordersHaveWidth(borders)) return;
    if (!AllFinite({box.x, box.y, box.width, box.height}) || box.width < 0 || box.height < 0) return;
    // The box must lie where cairo's coordinates hold it.
    if (!cairogeometry::BoxDeviceSafe(cr_, box.x, box.y, static_cast<double>(box.x) + box.width,
                                      static_cast<double>(box.y) + box.height))
        return;

    const auto grooveOrRidge = [](const TGlimmetBorderSide& s) {
        return StyleOf(s) == TBorderStyle::bsGroove || StyleOf(s) == TBorderStyle::bsRidge;
    };
    if (borderPass_ == 0 && (grooveOrRidge(borders.left) || grooveOrRidge(borders.top) ||
                             grooveOrRidge(borders.right) || grooveOrRidge(borders.bottom))) {
        const TOnScopeExit resetPass([this] { borderPass_ = 0; });
        for (int32_t pass = 1; pass <= 2; ++pass) {
            TGlimmetBorders halves = borders;
            for (TGlimmetBorderSide* s : {&halves.left, &halves.top, &halves.right, &halves.bottom})
                ToPassStyle(*s, pass);
            borderPass_ = pass;
            DrawBorders(halves, box, root);
        }
        return;
    }

    TGlimmetBorders b = borders;
    SanitiseRadii(b.radii, box.width, box.height);
    AdjustInsetOutsetColors(b);  // changes only inset and outset sides
    // Side order top, right, bottom, left; corner i is where side i starts.
    const TGlimmetBorderSide* sides[4] = {&b.top, &b.right, &b.bottom, &b.left};
    const TGlimmetBorderSide* reference = nullptr;
    bool uniform = true, anyDots = false;
    for (const TGlimmetBorderSide* side : sides) {
        if (SideWidth(*side) <= 0) continue;
        anyDots = anyDots || DottedOrDashed(*side);
        if (reference == nullptr) {
            reference = side;
        } else if (side->style != reference->style || TGlimmetWebColor::NotEquals(side->color, reference->color)) {
            uniform = false;
        }
    }
    if (reference == nullptr) return;
    if (uniform && !anyDots) {
        // One ring: no seams at the corners, and a translucent colour is not laid twice.
        FillBorderRing(b, *reference, box);
        return;
    }

    const double x = box.x, y = box.y, w = box.width, h = box.height;
    const double wl = SideWidth(b.left), wt = SideWidth(b.top), wr = SideWidth(b.right), wb = SideWidth(b.bottom);
    const TPoint outer[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    const TPoint inner[4] = {{x + wl, y + wt}, {x + w - wr, y + wt}, {x + w - wr, y + h - wb}, {x + wl, y + h - wb}};
    // Each corner's diagonal, from the outer through the inner corner on to the middle of the
    // box, so that neighbouring wedges meet on it whatever the radii.
    TPoint extended[4];
    for (int i = 0; i < 4; ++i) {
        const double dx = std::abs(inner[i].x - outer[i].x), dy = std::abs(inner[i].y - outer[i].y);
        double f = 1;
        if (dx > 0.001) f = std::max(1.0, (w * 0.5) / dx);
        if (dy > 0.001 && (f == 1 || (h * 0.5) / dy < f)) f = std::max(1.0, (h * 0.5) / dy);
        extended[i] = {outer[i].x + (inner[i].x - outer[i].x) * f, outer[i].y + (inner[i].y - outer[i].y) * f};
    }
    const bool rounded = BorderRadiiNonZero(b.radii);

    for (int i = 0; i < 4; ++i) {
        const TGlimmetBorderSide& side = *sides[i];
        if (SideWidth(side) <= 0) continue;
        const int n = (i + 1) % 4;
        const TBorderStyle style = StyleOf(side);
        if (!rounded && (style == TBorderStyle::bsDotted || style == TBorderStyle::bsDashed ||
                         (style != TBorderStyle::bsDouble && borderPass_ == 0))) {
            // The ends of the side's centre line.
            TPoint p{(outer[i].x + inner[i].x) / 2, (outer[i].y + inner[i].y) / 2};
            TPoint q{(outer[n].x + inner[n].x) / 2, (outer[n].y + inner[n].y) / 2};
            const double trapezoid[4][2] = {
                {outer[i].x, outer[i].y}, {outer[n].x, outer[n].y}, {inner[n].x, inner[n].y}, {inner[i].x, inner[i].y}};
            if (style == TBorderStyle::bsDotted) {
                DrawBorderLine(side, p.x, p.y, q.x, q.y);
            } else if (style == TBorderStyle::bsDashed) {
                // Stretched to the outer corners along the side.
                if (i % 2 == 0) {
                    p.x = outer[i].x;
                    q.x = outer[n].x;
                } else {
                    p.y = outer[i].y;
                    q.y = outer[n].y;
                }
                if (!uniform || side.color.alpha != 255)
                    InQuadClip(trapezoid, [&] { DrawBorderLine(side, p.x, p.y, q.x, q.y); });
                else
                    DrawBorderLine(side, p.x, p.y, q.x, q.y);
            } else if (CanDraw(side.color)) {
                cairo_new_path(cr_);
                cairo_move_to(cr_, trapezoid[0][0], trapezoid[0][1]);
                for (int k = 1; k < 4; ++k) cairo_line_to(cr_, trapezoid[k][0], trapezoid[k][1]);
                cairo_close_path(cr_);
                SetSourceColour(cr_, side.color);
                cairo_fill(cr_);
            }
            continue;
        }
        const double wedge[4][2] = {{outer[i].x, outer[i].y},
                                    {outer[n].x, outer[n].y},
                                    {extended[n].x, extended[n].y},
                                    {extended[i].x, extended[i].y}};
        InQuadClip(wedge, [&] {
            if (!DottedOrDashed(side)) {
                FillBorderRing(b, side, box);
                return;
            }
            if (!CanDraw(side.color)) return;
            // The rounded path through the middle of the borders, with DrawLine's pattern.
            AddBorderRingPath(b, box, 0.5, -1);
            SetPlainStroke(cr_, SideWidth(side));
            SetLineDots(cr_, side.style, SideWidth(side), 0);
            SetSourceColour(cr_, side.color);
            cairo_stroke(cr_);
            SetPlainStroke(cr_, 1);
        });
    }
}

}  // namespace quenvail::html
