// The cairo canvas's paths: built as a list of segments, replayed into the context when an
// operation consumes them, and the stroke style taken from the line state.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "html/canvas/Glimmet.Canvas.Cairo.Geometry.h"
#include "html/canvas/Glimmet.Canvas.Cairo.PathCut.h"
#include "html/canvas/Glimmet.Canvas.Cairo.h"

namespace quenvail::html {
namespace {

// cairo counts the miter limit against the whole stroke width; the engine's limit of 4
// counts against half of it.
constexpr double kPathMiterLimit = 2;
// The stroke of a dash pattern cairo would refuse: flat caps, mitred joins, solid.
constexpr double kPlainMiterLimit = 5;

bool Finite(float v) { return std::isfinite(v); }

using cairogeometry::DeviceSafe;

// Curves are flattened to within this many pixels when they are cut.
constexpr double kCutFlatness = 0.05;

// The context's current matrix (user space to the surface's space, where cuts are made),
// and the same steps measured in user units, for dashes.
struct TCutView {
    cairo_matrix_t toSurface;
    TLengthMetric userLength;
};

bool MakeCutView(cairo_t* cr, TCutView& view) {
    cairo_get_matrix(cr, &view.toSurface);
    cairo_matrix_t back = view.toSurface;
    if (cairo_matrix_invert(&back) != CAIRO_STATUS_SUCCESS) return false;
    view.userLength = {back.xx, back.yx, back.xy, back.yy};
    return true;
}

// The clip's bounds in the surface's space, widened by the margin: nothing outside shows.
TPathBox VisibleArea(cairo_t* cr, double margin) {
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_identity_matrix(cr);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_set_matrix(cr, &saved);
    return {x1 - margin, y1 - margin, x2 + margin, y2 + margin};
}

// How far beyond the path a stroke can reach: a miter at the limit of 2 widths, a square
// cap, with a pixel to spare.
double StrokeReach(double lineWidth) { return 2 * lineWidth + 1; }

// The widest stroke drawn, in device pixels: wider than any surface, so nothing visible
// changes, while cairo's pens and fixed-point coordinates stay in range.
constexpr double kMaxDeviceLineWidth = 65536;
// The most dashes one stroke draws; a denser pattern is stroked solid.
constexpr double kMaxDashes = 100000;

// The device length of one user unit, the larger over both axes.
double UserStretch(cairo_t* cr) {
    double ax = 1, ay = 0, bx = 0, by = 1;
    cairo_user_to_device_distance(cr, &ax, &ay);
    cairo_user_to_device_distance(cr, &bx, &by);
    return std::max(std::hypot(ax, ay), std::hypot(bx, by));
}

// Whether the context's dash pattern along that length of path stays within kMaxDashes.
bool DashesAffordable(cairo_t* cr, double length) {
    const int count = cairo_get_dash_count(cr);
    if (count == 0) return true;
    std::vector<double> dashes(static_cast<size_t>(count));
    double offset = 0;
    cairo_get_dash(cr, dashes.data(), &offset);
    double period = 0;
    for (const double d : dashes) period += d;
    if (count % 2 == 1) period *= 2;
    return period > 0 && length / period * count <= kMaxDashes;
}

cairo_line_cap_t CapOf(uint8_t cap) {
    switch (cap) {
        case 1: return CAIRO_LINE_CAP_ROUND;
        case 2: return CAIRO_LINE_CAP_SQUARE;
        default: return CAIRO_LINE_CAP_BUTT;
    }
}

cairo_line_join_t JoinOf(uint8_t join) {
    switch (join) {
        case 1: return CAIRO_LINE_JOIN_ROUND;
        case 2: return CAIRO_LINE_JOIN_BEVEL;
        default: return CAIRO_LINE_JOIN_MITER;
    }
}

// cairo puts the whole context into a lasting error for a negative, non-finite or all-zero
// pattern; such a pattern is not drawn as dashes at all.
bool DashesUsable(const std::vector<float>& dashes, float offset) {
    if (!Finite(offset)) return false;
    double total = 0;
    for (const float d : dashes) {
        if (!Finite(d) || d < 0) return false;
        total += d;
    }
    return total > 0 && std::isfinite(total);
}

}  // namespace

// ---- Building.

void TGlimmetCairoCanvas::BeginPath() {
    path_.clear();
    pathStarted_ = true;
    figureOpen_ = false;
    hasStart_ = false;
}

void TGlimmetCairoCanvas::MoveTo(float x, float y) {
    if (!pathStarted_) BeginPath();
    // A figure still open ends open: the next one simply begins.
    path_.push_back({TPathOp::poMove, x, y, 0, 0, 0, 0});
    figureOpen_ = true;
    startX_ = x;
    startY_ = y;
    hasStart_ = true;
}

void TGlimmetCairoCanvas::EnsureFigure() {
    // A segment after a close continues a new figure from the closed one's start; before
    // the first MoveTo there is no start, and the segment is dropped.
    if (!pathStarted_ || figureOpen_ || !hasStart_) return;
    path_.push_back({TPathOp::poMove, startX_, startY_, 0, 0, 0, 0});
    figureOpen_ = true;
}

void TGlimmetCairoCanvas::LineTo(float x, float y) {
    EnsureFigure();
    if (figureOpen_) path_.push_back({TPathOp::poLine, x, y, 0, 0, 0, 0});
}

void TGlimmetCairoCanvas::CurveTo(float x1, float y1, float x2, float y2, float x, float y) {
    EnsureFigure();
    if (figureOpen_) path_.push_back({TPathOp::poCurve, x1, y1, x2, y2, x, y});
}

void TGlimmetCairoCanvas::ClosePath() {
    if (!figureOpen_) return;
    path_.push_back({TPathOp::poClose, 0, 0, 0, 0, 0, 0});
    figureOpen_ = false;
}

TGlimmetCairoCanvas::TPathFit TGlimmetCairoCanvas::FitPath() const {
    if (cr_ == nullptr || !pathStarted_) return TPathFit::pfNone;
    constexpr double far = std::numeric_limits<double>::max();
    double left = far, top = far, right = -far, bottom = -far;
    const auto take = [&](float x, float y) {
        left = std::min<double>(left, x);
        right = std::max<double>(right, x);
        top = std::min<double>(top, y);
        bottom = std::max<double>(bottom, y);
    };
    for (const TPathSegment& s : path_) {
        // cairo has no room for a point that is no number; the whole path is left empty
        // rather than drawn as some other shape (a clip of it then clips everything away).
        if (!Finite(s.x1) || !Finite(s.y1) || !Finite(s.x2) || !Finite(s.y2) || !Finite(s.x3) || !Finite(s.y3))
            return TPathFit::pfEmpty;
        if (s.op == TPathOp::poClose) continue;
        take(s.x1, s.y1);
        if (s.op == TPathOp::poCurve) {
            take(s.x2, s.y2);
            take(s.x3, s.y3);
        }
    }
    if (left > right) return TPathFit::pfWhole;  // no point at all
    // Every point lies inside the device image of the bounding box's corners.
    const bool safe = DeviceSafe(cr_, left, top) && DeviceSafe(cr_, right, top) && DeviceSafe(cr_, left, bottom) &&
                      DeviceSafe(cr_, right, bottom);
    return safe ? TPathFit::pfWhole : TPathFit::pfCut;
}

double TGlimmetCairoCanvas::PathLength() const {
    // Curves count their control polygon, which is never shorter than the curve.
    double length = 0, x = 0, y = 0, startX = 0, startY = 0;
    const auto to = [&](double nx, double ny) {
        length += std::hypot(nx - x, ny - y);
        x = nx;
        y = ny;
    };
    for (const TPathSegment& s : path_) {
        switch (s.op) {
            case TPathOp::poMove:
                x = startX = s.x1;
                y = startY = s.y1;
                break;
            case TPathOp::poLine: to(s.x1, s.y1); break;
            case TPathOp::poCurve:
                to(s.x1, s.y1);
                to(s.x2, s.y2);
                to(s.x3, s.y3);
                break;
            case TPathOp::poClose: to(startX, startY); break;
        }
    }
    return length;
}

void TGlimmetCairoCanvas::AddWholePath() {
    for (const TPathSegment& s : path_) {
        switch (s.op) {
            case TPathOp::poMove: cairo_move_to(cr_, s.x1, s.y1); break;
            case TPathOp::poLine: cairo_line_to(cr_, s.x1, s.y1); break;
            case TPathOp::poCurve: cairo_curve_to(cr_, s.x1, s.y1, s.x2, s.y2, s.x3, s.y3); break;
            case TPathOp::poClose: cairo_close_path(cr_); break;
        }
    }
}

namespace {

// The path's figures in the surface's space, curves flattened where they reach the box.
std::vector<TFlatFigure> Flatten(const auto& path, const TCutView& view, const TPathBox& box) {
    TPathFlattener flattener(box, kCutFlatness, view.userLength);
    const auto at = [&](float x, float y) {
        double sx = x, sy = y;
        cairo_matrix_transform_point(&view.toSurface, &sx, &sy);
        return TPathPoint{sx, sy};
    };
    for (const auto& s : path) {
        switch (s.op) {
            case decltype(s.op)::poMove: flattener.MoveTo(at(s.x1, s.y1)); break;
            case decltype(s.op)::poLine: flattener.LineTo(at(s.x1, s.y1)); break;
            case decltype(s.op)::poCurve:
                flattener.CurveTo(at(s.x1, s.y1), at(s.x2, s.y2), at(s.x3, s.y3));
                break;
            case decltype(s.op)::poClose: flattener.Close(); break;
        }
    }
    return flattener.Figures();
}

// Adds the polyline given in the surface's space to the context's path.
void AddPolyline(cairo_t* cr, const std::vector<TPathPoint>& points, bool closed) {
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_identity_matrix(cr);
    cairo_move_to(cr, points.front().x, points.front().y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
    if (closed) cairo_close_path(cr);
    cairo_set_matrix(cr, &saved);
}

}  // namespace

void TGlimmetCairoCanvas::AddCutArea(double margin) {
    TCutView view;
    if (!MakeCutView(cr_, view)) return;
    const TPathBox box = VisibleArea(cr_, margin);
    for (const TFlatFigure& figure : Flatten(path_, view, box)) {
        const std::vector<TPathPoint> area = CutPolygon(figure.points, box);
        if (!area.empty()) AddPolyline(cr_, area, true);
    }
}

void TGlimmetCairoCanvas::StrokeCutPath(double lineWidth) {
    TCutView view;
    if (!MakeCutView(cr_, view)) return;
    const TPathBox box = VisibleArea(cr_, StrokeReach(lineWidth) * UserStretch(cr_));
    std::vector<TOutlinePart> parts;
    double length = 0;  // in user units
    for (const TFlatFigure& figure : Flatten(path_, view, box)) {
        for (TOutlinePart& part : CutOutline(figure, box, view.userLength)) {
            for (size_t i = 1; i < part.points.size(); ++i)
                length += view.userLength.Length(part.points[i].x - part.points[i - 1].x,
                                                 part.points[i].y - part.points[i - 1].y);
            parts.push_back(std::move(part));
        }
    }
    if (!DashesAffordable(cr_, length)) cairo_set_dash(cr_, nullptr, 0, 0);
    const int dashCount = cairo_get_dash_count(cr_);
    if (dashCount == 0) {
        cairo_new_path(cr_);
        for (const TOutlinePart& part : parts) AddPolyline(cr_, part.points, part.closed);
        cairo_stroke(cr_);
        return;
    }
    // cairo starts the dashes again at every figure: each part is stroked on its own, its
    // dashes moved on by the length of the figure before it.
    std::vector<double> dashes(static_cast<size_t>(dashCount));
    double offset = 0;
    cairo_get_dash(cr_, dashes.data(), &offset);
    for (const TOutlinePart& part : parts) {
        cairo_set_dash(cr_, dashes.data(), dashCount, offset + part.startLength);
        cairo_new_path(cr_);
        AddPolyline(cr_, part.points, part.closed);
        cairo_stroke(cr_);
    }
}

void TGlimmetCairoCanvas::ReleasePath() {
    path_.clear();
    pathStarted_ = false;
    figureOpen_ = false;
    hasStart_ = false;
}

// ---- Stroke style.

void TGlimmetCairoCanvas::ApplyPathStroke(double lineWidth) {
    cairo_set_line_width(cr_, lineWidth);
    const std::vector<float>& dashes = LineDash();
    if (!dashes.empty() && !DashesUsable(dashes, LineDashOffset())) {
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(cr_, kPlainMiterLimit);
        cairo_set_dash(cr_, nullptr, 0, 0);
        return;
    }
    cairo_set_line_cap(cr_, CapOf(LineCap()));
    cairo_set_line_join(cr_, JoinOf(LineJoin()));
    cairo_set_miter_limit(cr_, kPathMiterLimit);
    if (dashes.empty()) {
        cairo_set_dash(cr_, nullptr, 0, 0);
        return;
    }
    // cairo measures dashes in user units, as the line state gives them.
    std::vector<double> lengths(dashes.begin(), dashes.end());
    cairo_set_dash(cr_, lengths.data(), static_cast<int>(lengths.size()), LineDashOffset());
}

// ---- Consuming.

void TGlimmetCairoCanvas::PaintPath(cairo_pattern_t* fill, bool evenOdd, cairo_pattern_t* stroke, float lineWidth) {
    if (cr_ == nullptr) return;
    if (!Finite(lineWidth) || lineWidth <= 0) stroke = nullptr;
    const TPathFit fit = FitPath();
    // Under a transform cairo cannot use nothing shows.
    const bool drawable = (fit == TPathFit::pfWhole || fit == TPathFit::pfCut) && !transformParked_;
    if (drawable && (fill != nullptr || stroke != nullptr)) {
        const bool whole = fit == TPathFit::pfWhole;
        cairo_new_path(cr_);
        // A whole path is added once and kept from the fill for the stroke; a cut one is cut
        // apart for each, areas and outlines being cut differently.
        if (whole) AddWholePath();
        if (fill != nullptr) {
            if (!whole) AddCutArea(1);
            cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_set_source(cr_, fill);
            cairo_fill_preserve(cr_);
            cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        }
        if (stroke != nullptr) {
            cairo_save(cr_);
            cairo_set_source(cr_, stroke);
            const double stretch = UserStretch(cr_);
            const double width = std::min<double>(lineWidth, kMaxDeviceLineWidth / stretch);
            ApplyPathStroke(width);
            // Dashes too many to draw along the whole path may still be few on what shows.
            if (whole && (cairo_get_dash_count(cr_) == 0 || DashesAffordable(cr_, PathLength())))
                cairo_stroke_preserve(cr_);
            else
                StrokeCutPath(width);
            cairo_restore(cr_);
        }
    }
    cairo_new_path(cr_);
    ReleasePath();
}

namespace {

// A solid pattern of the colour, or nullptr for a colour that draws nothing.
cairo_pattern_t* SolidPattern(const TGlimmetWebColor& colour) {
    if (colour.alpha == 0) return nullptr;
    return cairo_pattern_create_rgba(colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                                     colour.alpha / 255.0);
}

}  // namespace

void TGlimmetCairoCanvas::FillPath(const TGlimmetWebColor& colour, bool evenOdd) {
    TGlimmetCairoCanvas::FillAndStrokePath(colour, TransparentColor, evenOdd, 0);
}

void TGlimmetCairoCanvas::StrokePath(const TGlimmetWebColor& colour, float lineWidth) {
    TGlimmetCairoCanvas::FillAndStrokePath(TransparentColor, colour, false, lineWidth);
}

void TGlimmetCairoCanvas::FillAndStrokePath(const TGlimmetWebColor& fill, const TGlimmetWebColor& stroke,
                                            bool evenOdd, float lineWidth) {
    if (cr_ == nullptr) return;
    cairo_pattern_t* fillPattern = SolidPattern(fill);
    cairo_pattern_t* strokePattern = SolidPattern(stroke);
    PaintPath(fillPattern, evenOdd, strokePattern, lineWidth);
    if (fillPattern != nullptr) cairo_pattern_destroy(fillPattern);
    if (strokePattern != nullptr) cairo_pattern_destroy(strokePattern);
}

void TGlimmetCairoCanvas::EndPath() {
    if (cr_ == nullptr) return;
    ReleasePath();
}

void TGlimmetCairoCanvas::ClipToPath(bool evenOdd) {
    if (cr_ == nullptr) return;
    const TPathFit fit = FitPath();
    // Without a path or room on the stack nothing is recorded: callers bracket the clip
    // with SaveState and RestoreState.
    if (fit != TPathFit::pfNone && CanPushLayer()) {
        cairo_new_path(cr_);
        // An empty path, or any path under a transform cairo cannot use, clips everything.
        if (fit == TPathFit::pfWhole && !transformParked_) AddWholePath();
        if (fit == TPathFit::pfCut && !transformParked_) AddCutArea(1);
        PushPathClip(evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    }
    ReleasePath();
}

}  // namespace quenvail::html
