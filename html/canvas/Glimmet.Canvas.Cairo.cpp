// The cairo canvas's core: the paint cycle, the layer stack with saved states, pixel snapping,
// the plain fills and shapes and the transform.

#include "html/canvas/Glimmet.Canvas.Cairo.h"
#include "html/canvas/Glimmet.Canvas.Cairo.Geometry.h"
#include "html/canvas/Glimmet.Canvas.Cairo.Images.h"
#include "html/canvas/Glimmet.Canvas.Cairo.Text.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>


namespace quenvail::html {
namespace {

using cairogeometry::AllFinite;
using cairogeometry::BoxDeviceSafe;
using cairogeometry::ClipSegment;
using cairogeometry::DeviceSafe;
using cairogeometry::MatrixFinite;
using cairogeometry::MatrixInvertible;
using cairogeometry::TUserBox;
using cairogeometry::VisibleBox;

// Where drawing under a matrix cairo cannot invert goes: shrunk to nothing and moved far
// past any surface's edge (cairo surfaces are at most 32767 pixels wide).
constexpr double kParkedScale = 1e-9;
constexpr double kParkedOffset = -4e6;

// A stroke width worth drawing: finite and above 0.
bool DrawableWidth(float width) { return std::isfinite(width) && width > 0; }

// Adds a quarter of the ellipse centred at (cx, cy) from angle `from` to `to` (radians,
// increasing clockwise on screen) to the path; the radii are above 0.
void AddEllipseArc(cairo_t* cr, double cx, double cy, double rx, double ry, double from, double to) {
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, to);
    cairo_set_matrix(cr, &saved);
}

}  // namespace


TGlimmetCairoCanvas::TGlimmetCairoCanvas() {
    cairo_matrix_init_identity(&transform_);
    cairo_matrix_init_identity(&baseMatrix_);
}

TGlimmetCairoCanvas::~TGlimmetCairoCanvas() {
    // The shared fonts go while DeleteFont can still reach this class.
    ReleaseSharedFonts();
    EndPaint();
    EndBitmapDraw();
    // SVG images draw through this canvas; they go while it is whole.
    images_.clear();
    FreeText();
}

// ---- Paint cycle.

void TGlimmetCairoCanvas::BeginPaint(TGlimmetPaintTarget target) {
    if (cr_ != nullptr) EndPaint();
    auto* cr = static_cast<cairo_t*>(target);
    // A context already in error would swallow the paint; nothing of it begins.
    if (cr == nullptr || cairo_status(cr) != CAIRO_STATUS_SUCCESS) return;
    MaskFloatExceptions();
    cr_ = cr;
    cairo_save(cr_);
    // The caller's context may carry any state; the canvas starts from cairo's defaults
    // inside the caller's matrix and clip.
    cairo_new_path(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    SetPlainStroke(cr_, 1);
    cairo_get_matrix(cr_, &baseMatrix_);
    layerDepth_ = 0;
    baseDepth_ = 0;
    savedStateCount_ = 0;
    SetSavedStateDepth(0);
    cairo_matrix_t scale;
    cairo_matrix_init_scale(&scale, Scale(), Scale());
    SetTransform(scale);
}

void TGlimmetCairoCanvas::EndPaint() {
    EndAllNested();
    if (bitmapActive_) {
        EndBitmapTarget();
        return;
    }
    if (cr_ == nullptr) return;
    PopToBase();
    savedStateCount_ = 0;
    SetSavedStateDepth(0);
    cairo_restore(cr_);
    // cairo's errors stick to the context: a paint that failed part way shows what it drew
    // until then, and the canvas keeps nothing of it for the next paint.
    (void)cairo_status(cr_);
    cr_ = nullptr;
    transformParked_ = false;
    layerDepth_ = 0;
    baseDepth_ = 0;
    RestoreFloatExceptions();
}

float TGlimmetCairoCanvas::GetDeviceScale(TGlimmetPaintTarget target) {
    auto* cr = static_cast<cairo_t*>(target);
    if (cr == nullptr) return 1;
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
    return std::isfinite(sx) && sx > 0 ? static_cast<float>(sx) : 1.0f;
}

void TGlimmetCairoCanvas::MaskFloatExceptions() {
    if (floatMaskNesting_ == 0) feholdexcept(&savedFloatEnvironment_);
    ++floatMaskNesting_;
}

void TGlimmetCairoCanvas::RestoreFloatExceptions() {
    if (floatMaskNesting_ <= 0) return;
    --floatMaskNesting_;
    // The flags raised meanwhile are dropped, not raised.
    if (floatMaskNesting_ == 0) fesetenv(&savedFloatEnvironment_);
}

// ---- Layer stack and saved states.

bool TGlimmetCairoCanvas::CanPushLayer() const { return cr_ != nullptr && layerDepth_ < kMaxLayerEntries; }

void TGlimmetCairoCanvas::RecordLayer(const TLayerEntry& entry) {
    if (layerDepth_ < kMaxLayerEntries) layers_[static_cast<size_t>(layerDepth_)] = entry;
    ++layerDepth_;
}

void TGlimmetCairoCanvas::UndoLayer(const TLayerEntry& entry) {
    switch (entry.kind) {
        case TLayerKind::lkNothing:
            return;
        case TLayerKind::lkClip:
            cairo_restore(cr_);
            break;
        case TLayerKind::lkLayer:
            if (entry.group) {
                // The pop brings back the matrix of the push, which the mask was placed in.
                cairo_pop_group_to_source(cr_);
                cairo_set_operator(cr_, entry.blend);
                if (entry.mask != nullptr) {
                    cairo_mask(cr_, entry.mask);
                    cairo_pattern_destroy(entry.mask);
                } else {
                    cairo_paint_with_alpha(cr_, entry.opacity);
                }
                cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
            } else {
                cairo_restore(cr_);
            }
            break;
    }
    // The restore brought back the matrix of the push; the canvas's own one stays.
    ApplyTransformToContext();
}

void TGlimmetCairoCanvas::PopLayerEntry() {
    if (layerDepth_ <= baseDepth_) return;
    --layerDepth_;
    if (cr_ != nullptr && layerDepth_ < kMaxLayerEntries) {
        const TLayerEntry entry = layers_[static_cast<size_t>(layerDepth_)];
        layers_[static_cast<size_t>(layerDepth_)] = {};
        UndoLayer(entry);
    }
}

void TGlimmetCairoCanvas::PopToBase() {
    while (layerDepth_ > baseDepth_) PopLayerEntry();
}

void TGlimmetCairoCanvas::DoSaveState() {
    if (cr_ == nullptr || savedStateCount_ >= kMaxSavedStates) return;
    savedStates_[static_cast<size_t>(savedStateCount_)] = {transform_, layerDepth_};
    ++savedStateCount_;
}

void TGlimmetCairoCanvas::DoRestoreState() {
    if (cr_ == nullptr || savedStateCount_ <= 0) return;
    --savedStateCount_;
    const TSavedState& state = savedStates_[static_cast<size_t>(savedStateCount_)];
    const int32_t target = std::max(state.layerDepth, baseDepth_);
    while (layerDepth_ > target) PopLayerEntry();
    SetTransform(state.transform);
}

// ---- Clips and opacity.

void TGlimmetCairoCanvas::PushPathClip(cairo_fill_rule_t rule) {
    if (!CanPushLayer()) {
        if (cr_ != nullptr) cairo_new_path(cr_);
        RecordLayer({});
        return;
    }
    cairo_save(cr_);
    cairo_set_fill_rule(cr_, rule);
    cairo_clip(cr_);
    // The rule belongs to this clip only; what is drawn inside it fills by winding.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    RecordLayer({TLayerKind::lkLayer, false, 1});
}

void TGlimmetCairoCanvas::PushOpacity(float opacity) {
    if (!CanPushLayer()) {
        RecordLayer({});
        return;
    }
    cairo_push_group(cr_);
    const float alpha = std::isnan(opacity) ? 1.0f : std::clamp(opacity, 0.0f, 1.0f);
    RecordLayer({TLayerKind::lkLayer, true, alpha});
}

void TGlimmetCairoCanvas::PopOpacity() { PopLayerEntry(); }

namespace {

// cairo's operator for a blend mode code, in the codes' order from multiply to luminosity.
bool BlendOperator(TGlimmetBlendMode mode, cairo_operator_t& op) {
    static constexpr std::array<cairo_operator_t, 15> kOperators = {
        CAIRO_OPERATOR_MULTIPLY,    CAIRO_OPERATOR_SCREEN,      CAIRO_OPERATOR_OVERLAY,
        CAIRO_OPERATOR_DARKEN,      CAIRO_OPERATOR_LIGHTEN,     CAIRO_OPERATOR_COLOR_DODGE,
        CAIRO_OPERATOR_COLOR_BURN,  CAIRO_OPERATOR_HARD_LIGHT,  CAIRO_OPERATOR_SOFT_LIGHT,
        CAIRO_OPERATOR_DIFFERENCE,  CAIRO_OPERATOR_EXCLUSION,   CAIRO_OPERATOR_HSL_HUE,
        CAIRO_OPERATOR_HSL_SATURATION, CAIRO_OPERATOR_HSL_COLOR, CAIRO_OPERATOR_HSL_LUMINOSITY};
    const auto code = static_cast<size_t>(mode);
    if (code < 1 || code > kOperators.size()) return false;
    op = kOperators[code - 1];
    return true;
}

}  // namespace

bool TGlimmetCairoCanvas::PushBlendMode(TGlimmetBlendMode mode) {
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    if (cr_ == nullptr || !BlendOperator(mode, op)) return false;
    // Past the layer limit the entry only keeps the pop matched; the content draws unblended.
    if (!CanPushLayer()) {
        RecordLayer({});
        return true;
    }
    cairo_push_group(cr_);
    RecordLayer({TLayerKind::lkLayer, true, 1, op});
    return true;
}

void TGlimmetCairoCanvas::PopBlendMode() { PopLayerEntry(); }

void TGlimmetCairoCanvas::PopMask() { PopLayerEntry(); }

void TGlimmetCairoCanvas::PushClip(const TGlimmetPosition& box, const TGlimmetBorderRadii& radii) {
    if (cr_ == nullptr) return;
    const bool boxFinite = AllFinite({box.x, box.y, box.width, box.height});
    // Under a transform cairo cannot use, nothing can show inside the clip either.
    const bool hasArea = boxFinite && box.width > 0 && box.height > 0 && !transformParked_;
    // Only the x radii decide whether the clip is rounded.
    const bool rounded = radii.topLeftX > 0 || radii.topRightX > 0 || radii.bottomLeftX > 0 || radii.bottomRightX > 0;
    if (hasArea && rounded) {
        cairo_new_path(cr_);
        AddRoundedRectPath(radii, box.x, box.y, box.width, box.height);
        if (cairo_has_current_point(cr_)) {
            PushPathClip(CAIRO_FILL_RULE_WINDING);
            return;
        }
    }
    if (!CanPushLayer()) {
        RecordLayer({});
        return;
    }
    cairo_save(cr_);
    cairo_new_path(cr_);
    if (hasArea) {
        const TCairoSnappedRect r = SnapRect(box.x, box.y, box.width, box.height);
        AddSafeRectangle(r.left, r.top, r.right, r.bottom, 1);
    }
    // Without a rectangle the clip is empty: nothing shows until it is popped.
    cairo_clip(cr_);
    RecordLayer({TLayerKind::lkClip, false, 1});
}

// ---- Snapping and colours.

double TGlimmetCairoCanvas::DeviceScale() const {
    double sx = 1, sy = 1;
    if (cr_ != nullptr) cairo_surface_get_device_scale(cairo_get_target(cr_), &sx, &sy);
    const double s = static_cast<double>(Scale()) * sx;
    return std::isfinite(s) && s > 0 ? s : 1.0;
}

TCairoSnappedRect TGlimmetCairoCanvas::SnapRect(float x, float y, float width, float height) const {
    const double s = DeviceScale();
    // nearbyint rounds halves to even in the default rounding mode.
    const auto snap = [s](double v) { return std::nearbyint(v * s) / s; };
    const double x0 = x, y0 = y;
    return {snap(x0), snap(y0), snap(x0 + width), snap(y0 + height)};
}

void TGlimmetCairoCanvas::SetSourceColour(cairo_t* cr, const TGlimmetWebColor& colour) {
    cairo_set_source_rgba(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0);
}

bool TGlimmetCairoCanvas::CanDraw(const TGlimmetWebColor& colour) const {
    return cr_ != nullptr && colour.alpha != 0 && !transformParked_;
}

bool TGlimmetCairoCanvas::AddSafeRectangle(double left, double top, double right, double bottom, double margin) {
    if (!BoxDeviceSafe(cr_, left, top, right, bottom)) {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
        const TUserBox visible = VisibleBox(cr_, margin);
        left = std::max(left, visible.left);
        top = std::max(top, visible.top);
        right = std::min(right, visible.right);
        bottom = std::min(bottom, visible.bottom);
        if (left >= right || top >= bottom) return false;
    }
    cairo_rectangle(cr_, left, top, right - left, bottom - top);
    return true;
}

void TGlimmetCairoCanvas::AddRoundedRectPath(const TGlimmetBorderRadii& radii, float x, float y, float width,
                                             float height) {
    if (cr_ == nullptr) return;
    double l = x, t = y, r = static_cast<double>(x) + width, b = static_cast<double>(y) + height;
    TGlimmetBorderRadii k = radii;
    if (!AllFinite({l, t, r, b, k.topLeftX, k.topLeftY, k.topRightX, k.topRightY, k.bottomRightX, k.bottomRightY,
                    k.bottomLeftX, k.bottomLeftY}))
        return;
    if (!BoxDeviceSafe(cr_, l, t, r, b)) {
        // A side beyond the visible area moves to its edge, its corners square: what changes
        // lies outside the area and never shows.
        if (r <= l || b <= t) return;
        const TUserBox visible = VisibleBox(cr_, 1);
        if (l < visible.left) {
            l = visible.left;
            k.topLeftX = k.bottomLeftX = 0;
        }
        if (t < visible.top) {
            t = visible.top;
            k.topLeftY = k.topRightY = 0;
        }
        if (r > visible.right) {
            r = visible.right;
            k.topRightX = k.bottomRightX = 0;
        }
        if (b > visible.bottom) {
            b = visible.bottom;
            k.bottomLeftY = k.bottomRightY = 0;
        }
        if (l >= r || t >= b) return;
    }
    const auto round = [](float rx, float ry) { return rx > 0 && ry > 0; };
    constexpr double pi = std::numbers::pi;
    cairo_new_sub_path(cr_);
    cairo_move_to(cr_, l, t + k.topLeftY);
    if (round(k.topLeftX, k.topLeftY))
        AddEllipseArc(cr_, l + k.topLeftX, t + k.topLeftY, k.topLeftX, k.topLeftY, pi, 1.5 * pi);
    else
        cairo_line_to(cr_, l, t);
    cairo_line_to(cr_, r - k.topRightX, t);
    if (round(k.topRightX, k.topRightY))
        AddEllipseArc(cr_, r - k.topRightX, t + k.topRightY, k.topRightX, k.topRightY, 1.5 * pi, 2 * pi);
    else
        cairo_line_to(cr_, r, t);
    cairo_line_to(cr_, r, b - k.bottomRightY);
    if (round(k.bottomRightX, k.bottomRightY))
        AddEllipseArc(cr_, r - k.bottomRightX, b - k.bottomRightY, k.bottomRightX, k.bottomRightY, 0, 0.5 * pi);
    else
        cairo_line_to(cr_, r, b);
    cairo_line_to(cr_, l + k.bottomLeftX, b);
    if (round(k.bottomLeftX, k.bottomLeftY))
        AddEllipseArc(cr_, l + k.bottomLeftX, b - k.bottomLeftY, k.bottomLeftX, k.bottomLeftY, 0.5 * pi, pi);
    else
        cairo_line_to(cr_, l, b);
    cairo_close_path(cr_);
}

// ---- Fills and shapes.

void TGlimmetCairoCanvas::FillRect(const TGlimmetWebColor& colour, float x, float y, float width, float height) {
    if (!CanDraw(colour) || !AllFinite({x, y, width, height})) return;
    const TCairoSnappedRect r = SnapRect(x, y, width, height);
    cairo_new_path(cr_);
    if (!AddSafeRectangle(r.left, r.top, r.right, r.bottom, 1)) return;
    SetSourceColour(cr_, colour);
    cairo_fill(cr_);
}

void TGlimmetCairoCanvas::FillRoundRect(const TGlimmetBorderRadii& radii, const TGlimmetWebColor& colour, float x,
                                        float y, float width, float height) {
    if (!CanDraw(colour)) return;
    if (!BorderRadiiNonZero(radii)) {
        FillRect(colour, x, y, width, height);
        return;
    }
    cairo_new_path(cr_);
    AddRoundedRectPath(radii, x, y, width, height);
    SetSourceColour(cr_, colour);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
}

float TGlimmetCairoCanvas::PtToPx(float points) {
    return static_cast<float>(std::trunc(static_cast<double>(points) * 96.0 / 72.0));
}

void TGlimmetCairoCanvas::FillEllipse(const TGlimmetWebColor& colour, float x, float y, float width, float height) {
    if (!CanDraw(colour) || !AllFinite({x, y, width, height}) || width == 0 || height == 0 ||
        !BoxDeviceSafe(cr_, x, y, static_cast<double>(x) + width, static_cast<double>(y) + height))
        return;
    cairo_new_path(cr_);
    AddEllipseArc(cr_, x + width / 2.0, y + height / 2.0, std::abs(width / 2.0), std::abs(height / 2.0), 0,
                  2 * std::numbers::pi);
    cairo_close_path(cr_);
    SetSourceColour(cr_, colour);
    cairo_fill(cr_);
}

void TGlimmetCairoCanvas::DrawEllipse(const TGlimmetWebColor& colour, float x, float y, float width, float height,
                                      float lineWidth) {
    if (!CanDraw(colour) || !DrawableWidth(lineWidth) || !AllFinite({x, y, width, height}) || width == 0 ||
        height == 0 || !BoxDeviceSafe(cr_, x, y, static_cast<double>(x) + width, static_cast<double>(y) + height))
        return;
    cairo_new_path(cr_);
    // The path is built under the ellipse's scaling but stroked without it, so the pen stays round.
    AddEllipseArc(cr_, x + width / 2.0, y + height / 2.0, std::abs(width / 2.0), std::abs(height / 2.0), 0,
                  2 * std::numbers::pi);
    cairo_close_path(cr_);
    SetPlainStroke(cr_, lineWidth);
    SetSourceColour(cr_, colour);
    cairo_stroke(cr_);
}

void TGlimmetCairoCanvas::DrawRectangle(const TGlimmetWebColor& colour, float x, float y, float width, float height,
                                        float lineWidth) {
    if (!CanDraw(colour) || !DrawableWidth(lineWidth) || !AllFinite({x, y, width, height})) return;
    const TCairoSnappedRect r = SnapRect(x, y, width, height);
    cairo_new_path(cr_);
    // A side cut away lies beyond the pen's reach of the visible area.
    if (!AddSafeRectangle(r.left, r.top, r.right, r.bottom, lineWidth + 1.0)) return;
    SetPlainStroke(cr_, lineWidth);
    SetSourceColour(cr_, colour);
    cairo_stroke(cr_);
}

void TGlimmetCairoCanvas::DrawLine(const TGlimmetWebColor& colour, uint8_t style, float x1, float y1, float x2,
                                   float y2, float lineWidth) {
    if (!CanDraw(colour) || !DrawableWidth(lineWidth) || !AllFinite({x1, y1, x2, y2})) return;
    double fromX = x1, fromY = y1, toX = x2, toY = y2;
    double dashOffset = 0;
    if (!DeviceSafe(cr_, fromX, fromY) || !DeviceSafe(cr_, toX, toY)) {
        double t0 = 0, t1 = 1;
        if (!ClipSegment(VisibleBox(cr_, lineWidth + 1.0), x1, y1, x2, y2, t0, t1)) return;
        const double dx = toX - fromX, dy = toY - fromY;
        fromX = x1 + t0 * dx;
        fromY = y1 + t0 * dy;
        toX = x1 + t1 * dx;
        toY = y1 + t1 * dy;
        dashOffset = t0 * std::hypot(dx, dy);  // the dashes keep their places along the line
    }
    SetPlainStroke(cr_, lineWidth);
    SetLineDots(cr_, style, lineWidth, dashOffset);
    cairo_new_path(cr_);
    cairo_move_to(cr_, fromX, fromY);
    cairo_line_to(cr_, toX, toY);
    SetSourceColour(cr_, colour);
    cairo_stroke(cr_);
}

// The stroke defaults of shapes: flat caps, mitred joins (a limit of 10 against the half
// width is 5 against the whole width), solid.
void TGlimmetCairoCanvas::SetPlainStroke(cairo_t* cr, double width) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 5);
    cairo_set_dash(cr, nullptr, 0, 0);
}

void TGlimmetCairoCanvas::SetLineDots(cairo_t* cr, uint8_t style, double width, double offset) {
    constexpr uint8_t kDotted = 2, kDashed = 3;
    if (style != kDotted && style != kDashed) return;
    // Dots are zero-length dashes drawn by their round caps, one every two widths.
    const double dashes[2] = {style == kDotted ? 0.0 : 2 * width, 2 * width};
    cairo_set_dash(cr, dashes, 2, offset);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

void TGlimmetCairoCanvas::DrawPolyline(std::span<const float> coordinates, const TGlimmetWebColor& colour,
                                       float lineWidth) {
    const size_t points = coordinates.size() / 2;
    if (!CanDraw(colour) || points < 2 || !DrawableWidth(lineWidth)) return;
    bool safe = true;
    for (size_t i = 0; i < points; ++i) {
        if (!std::isfinite(coordinates[2 * i]) || !std::isfinite(coordinates[2 * i + 1])) return;
        safe = safe && DeviceSafe(cr_, coordinates[2 * i], coordinates[2 * i + 1]);
    }
    cairo_new_path(cr_);
    if (safe) {
        cairo_move_to(cr_, coordinates[0], coordinates[1]);
        for (size_t i = 1; i < points; ++i) cairo_line_to(cr_, coordinates[2 * i], coordinates[2 * i + 1]);
    } else {
        // Each segment cut to the visible area; the pieces join where nothing was cut, and
        // the ends made by a cut lie out of sight.
        const TUserBox visible = VisibleBox(cr_, lineWidth + 1.0);
        bool joined = false;
        for (size_t i = 1; i < points; ++i) {
            const double ax = coordinates[2 * i - 2], ay = coordinates[2 * i - 1];
            const double bx = coordinates[2 * i], by = coordinates[2 * i + 1];
            double t0 = 0, t1 = 1;
            if (!ClipSegment(visible, ax, ay, bx, by, t0, t1)) {
                joined = false;
                continue;
            }
            if (!joined || t0 > 0) cairo_move_to(cr_, ax + t0 * (bx - ax), ay + t0 * (by - ay));
            cairo_line_to(cr_, ax + t1 * (bx - ax), ay + t1 * (by - ay));
            joined = t1 == 1;
        }
    }
    SetPlainStroke(cr_, lineWidth);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    SetSourceColour(cr_, colour);
    cairo_stroke(cr_);
}

// ---- Transforms.

void TGlimmetCairoCanvas::SetTransform(const cairo_matrix_t& matrix) {
    transform_ = matrix;
    ApplyTransformToContext();
}

void TGlimmetCairoCanvas::ApplyTransformToContext() {
    if (cr_ == nullptr) return;
    cairo_matrix_t combined;
    cairo_matrix_multiply(&combined, &transform_, &baseMatrix_);
    transformParked_ = !MatrixInvertible(combined);
    if (transformParked_)
        cairo_matrix_init(&combined, kParkedScale, 0, 0, kParkedScale, kParkedOffset, kParkedOffset);
    cairo_set_matrix(cr_, &combined);
}

bool TGlimmetCairoCanvas::ApplyMatrix(float a, float b, float c, float d, float e, float f) {
    if (cr_ == nullptr || !AllFinite({a, b, c, d, e, f})) return false;
    cairo_matrix_t given, result;
    cairo_matrix_init(&given, a, b, c, d, e, f);
    // The given matrix acts first, then the current one.
    cairo_matrix_multiply(&result, &given, &transform_);
    if (!MatrixFinite(result)) return false;
    SetTransform(result);
    return true;
}

void TGlimmetCairoCanvas::SetMatrix(float a, float b, float c, float d, float e, float f) {
    ApplyMatrix(a, b, c, d, e, f);
}

void TGlimmetCairoCanvas::GetTransformScale(float& scaleX, float& scaleY) {
    if (cr_ == nullptr) {
        scaleX = scaleY = 1;
        return;
    }
    double deviceX = 1, deviceY = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr_), &deviceX, &deviceY);
    scaleX = static_cast<float>(std::hypot(transform_.xx, transform_.yx) * deviceX);
    scaleY = static_cast<float>(std::hypot(transform_.xy, transform_.yy) * deviceY);
}

void TGlimmetCairoCanvas::SetSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
}

}  // namespace quenvail::html
