// The cairo canvas's paths: built as a list of segments, replayed into the context when an
// operation consumes them, and the stroke style taken from the line state.

#include <cmath>

#include "html/canvas/Glimmet.Canvas.Cairo.h"

namespace quenvail::html {
namespace {

// cairo counts the miter limit against the whole stroke width; the engine's limit of 4
// counts against half of it.
constexpr double kPathMiterLimit = 2;
// The stroke of a dash pattern cairo would refuse: flat caps, mitred joins, solid.
constexpr double kPlainMiterLimit = 5;

bool Finite(float v) { return std::isfinite(v); }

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

bool TGlimmetCairoCanvas::ReplayPath() {
    if (cr_ == nullptr || !pathStarted_) return false;
    cairo_new_path(cr_);
    for (const TPathSegment& s : path_) {
        if (!Finite(s.x1) || !Finite(s.y1) || !Finite(s.x2) || !Finite(s.y2) || !Finite(s.x3) || !Finite(s.y3)) {
            // cairo has no room for such a point; the whole path is left empty rather than
            // drawn as some other shape (a clip of it then clips everything away).
            cairo_new_path(cr_);
            return true;
        }
        switch (s.op) {
            case TPathOp::poMove: cairo_move_to(cr_, s.x1, s.y1); break;
            case TPathOp::poLine: cairo_line_to(cr_, s.x1, s.y1); break;
            case TPathOp::poCurve: cairo_curve_to(cr_, s.x1, s.y1, s.x2, s.y2, s.x3, s.y3); break;
            case TPathOp::poClose: cairo_close_path(cr_); break;
        }
    }
    return true;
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

void TGlimmetCairoCanvas::StrokeReplayedPath(double lineWidth) {
    cairo_save(cr_);
    ApplyPathStroke(lineWidth);
    cairo_stroke_preserve(cr_);
    cairo_restore(cr_);
}

// ---- Consuming.

void TGlimmetCairoCanvas::PaintPath(cairo_pattern_t* fill, bool evenOdd, cairo_pattern_t* stroke, float lineWidth) {
    if (cr_ == nullptr) return;
    if (!Finite(lineWidth) || lineWidth <= 0) stroke = nullptr;
    if ((fill != nullptr || stroke != nullptr) && ReplayPath()) {
        if (fill != nullptr) {
            cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_set_source(cr_, fill);
            cairo_fill_preserve(cr_);
            cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        }
        if (stroke != nullptr) {
            cairo_set_source(cr_, stroke);
            StrokeReplayedPath(lineWidth);
        }
        cairo_new_path(cr_);
    }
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
    // Without a path or room on the stack nothing is recorded: callers bracket the clip
    // with SaveState and RestoreState.
    if (CanPushLayer() && ReplayPath())
        PushPathClip(evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    ReleasePath();
}

}  // namespace quenvail::html
