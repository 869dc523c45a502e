// Binding, pen, brush and font state, the font cache and the shapes of the drawing canvas.

#include "html/canvas/Glimmet.DrawingCanvas.h"

#include <algorithm>
#include <vector>

#include "html/base/Glimmet.FontDescription.h"

namespace quenvail::html {

namespace {

// Underline and strike-out are drawn by the drawing canvas, not by the font.
constexpr uint8_t kIdentityStyleMask = 0xF3;
// 1 minus the circle constant: the control points of a quarter circle.
constexpr float kCornerCurve = 0.44771525f;

}  // namespace

// The defaults come from the struct itself: word wrap and clipping on, aligned left and top, no
// ellipsis.
TGlimmetTextFormat InitTextFormat() { return TGlimmetTextFormat{}; }

// Unbinding with nullptr leaves the font state alone, so binding the same canvas again still finds
// its fonts in the cache.
void TGlimmetDrawingCanvas::SetTargetEx(TGlimmetCanvas* canvas, float width, float height, float scale) {
    Width = width;
    Height = height;
    Scale = scale;
    // Font handles belong to one canvas: another canvas's cache answers nothing here.
    if (canvas != nullptr && canvas->CanvasNumber() != cacheCanvas_) {
        // A zero handle makes the shortcut in SelectFont fail, so the family, size and style still
        // recorded there cannot match by themselves.
        font_ = 0;
        metrics_ = {};
        cacheCount_ = 0;
        cacheNext_ = 0;
        cacheCanvas_ = canvas->CanvasNumber();
    }
    Target = canvas;
}

// Switches the pen off, so the shapes that follow are filled without an outline; the pen's colour
// and width stay for later.
void TGlimmetDrawingCanvas::SetSolidBrush(const TGlimmetWebColor& colour) {
    Brush.Style = TGlimmetBrushStyle::bsSolid;
    Brush.Color = colour;
    Pen.Style = TGlimmetPenStyle::psNone;
}

// The reverse of SetSolidBrush: shapes are outlined and not filled until the brush style is set
// back to solid.
void TGlimmetDrawingCanvas::SetOutlinePen(const TGlimmetWebColor& colour, TGlimmetPenStyle style, float width) {
    Brush.Style = TGlimmetBrushStyle::bsClear;
    Pen.Style = style;
    Pen.Color = colour;
    Pen.Width = width;
}

void TGlimmetDrawingCanvas::SetFont(const std::string& family, float size, const TGlimmetWebColor& colour,
                                    bool bold) {
    Font.Family = family.empty() ? "sans-serif" : family;
    Font.Size = size;
    Font.Color = colour;
    // Replaces the whole style, so italic, underline and strike-out bits set earlier are lost; set
    // them after this call.
    Font.Style = bold ? kFontBold : 0;
}

// Tries the current font, then the cache, and asks the canvas only when both miss. The result
// lands in font_ and metrics_. A failed request leaves font_ at 0, so the next call searches
// again.
bool TGlimmetDrawingCanvas::SelectFont() {
    if (Target == nullptr) return false;
    // Underlined bold (5) becomes plain bold (1), so both share one font handle and one cache
    // entry.
    const uint8_t style = Font.Style & kIdentityStyleMask;
    if (font_ != 0 && fontSize_ == Font.Size && fontStyle_ == style && fontFamily_ == Font.Family) return true;
    fontFamily_ = Font.Family;
    fontSize_ = Font.Size;
    fontStyle_ = style;
    // Only the first cacheCount_ entries are filled; the rest still hold defaults or fonts of an
    // earlier canvas.
    for (int32_t i = 0; i < cacheCount_; ++i) {
        const TUsedFont& used = cache_[i];
        if (used.Size == fontSize_ && used.Style == style && used.Family == fontFamily_) {
            font_ = used.Font;
            metrics_ = used.Metrics;
            return true;
        }
    }
    TGlimmetFontDescription description;
    TGlimmetFontDescription::Init(description);
    description.family = fontFamily_;
    description.size = fontSize_;
    description.weight = (style & kFontBold) != 0 ? 700 : 400;
    description.style = (style & kFontItalic) != 0 ? 1 : 0;
    font_ = Target->GetSharedFont(description, metrics_);
    if (font_ == 0) return false;
    // Overwrites the entry stored longest ago: with four slots, the fifth distinct font replaces
    // the first. A cache hit does not move an entry, so a font in steady use can be replaced too.
    cache_[cacheNext_] = TUsedFont{fontFamily_, fontSize_, style, font_, metrics_};
    cacheNext_ = (cacheNext_ + 1) % kFontCacheSize;
    cacheCount_ = std::min(cacheCount_ + 1, kFontCacheSize);
    return true;
}

uint8_t TGlimmetDrawingCanvas::DashCode() const {
    switch (Pen.Style) {
        case TGlimmetPenStyle::psDash: return 3;
        case TGlimmetPenStyle::psDot: return 2;
        default: return 0;
    }
}

// The only shape here that passes the dash code on; Rectangle and Polyline call it for pens that
// are not solid.
void TGlimmetDrawingCanvas::Line(float x1, float y1, float x2, float y2) {
    if (Target == nullptr || Pen.Style == TGlimmetPenStyle::psNone) return;
    Target->DrawLine(Pen.Color, DashCode(), x1, y1, x2, y2, Pen.Width);
}

void TGlimmetDrawingCanvas::FillRect(float x, float y, float width, float height) {
    if (Target == nullptr || Brush.Style == TGlimmetBrushStyle::bsClear) return;
    Target->FillRect(Brush.Color, x, y, width, height);
}

// Fills first, so the outline lies on top of the fill. FillRect checks the brush itself, and
// therefore no brush test is needed here.
void TGlimmetDrawingCanvas::Rectangle(float x, float y, float width, float height) {
    if (Target == nullptr) return;
    FillRect(x, y, width, height);
    if (Pen.Style == TGlimmetPenStyle::psNone) return;
    if (Pen.Style == TGlimmetPenStyle::psSolid) {
        Target->DrawRectangle(Pen.Color, x, y, width, height, Pen.Width);
        return;
    }
    // Four lines, so each side starts its dash pattern afresh.
    Line(x, y, x + width, y);
    // The sides run on from corner to corner, each starting where the last one ended, from the top
    // left and back to it.
    Line(x + width, y, x + width, y + height);
    Line(x + width, y + height, x, y + height);
    Line(x, y + height, x, y);
}

// 15 sets all four corner bits.
void TGlimmetDrawingCanvas::RoundRect(float x, float y, float width, float height, float radius) {
    RoundRectEx(15, x, y, width, height, radius);
}

// Rounds the corners named in the mask. The fill is a single call, while the outline is built as a
// path from the same radii, so both follow the same shape.
void TGlimmetDrawingCanvas::RoundRectEx(uint8_t corners, float x, float y, float width, float height,
                                        float radius) {
    if (Target == nullptr) return;
    // Half the shorter side is the limit, so two neighbouring curves cannot overlap: a 100 x 20
    // box with radius 30 gets 10.
    const float r = std::min(radius, std::min(width, height) / 2);
    // Written as a negation so that a NaN radius also ends up as a plain rectangle, like a zero or
    // negative one.
    if (!(r > 0) || (corners & 15) == 0) {
        Rectangle(x, y, width, height);
        return;
    }
    TGlimmetBorderRadii radii;
    if ((corners & 1) != 0) radii.topLeftX = radii.topLeftY = r;
    if ((corners & 2) != 0) radii.topRightX = radii.topRightY = r;
    if ((corners & 4) != 0) radii.bottomRightX = radii.bottomRightY = r;
    if ((corners & 8) != 0) radii.bottomLeftX = radii.bottomLeftY = r;
    if (Brush.Style != TGlimmetBrushStyle::bsClear) Target->FillRoundRect(radii, Brush.Color, x, y, width, height);
    if (Pen.Style == TGlimmetPenStyle::psNone) return;
    const float k = kCornerCurve;
    const float right = x + width, bottom = y + height;
    TGlimmetCanvas& c = *Target;
    c.BeginPath();
    // The path starts just past the top-left curve and goes by way of the top right, bottom right
    // and bottom left. Each straight side stops where the next corner's curve begins; where a
    // radius is zero it ends on the corner itself and the curve is skipped.
    c.MoveTo(x + radii.topLeftX, y);
    c.LineTo(right - radii.topRightX, y);
    // Both control points lie on the box's sides, k times the radius from the corner. With right =
    // 100, y = 0 and radius 10, the curve leaves (90, 0), is steered by about (95.5, 0) and (100,
    // 4.5), and ends at (100, 10).
    if (radii.topRightX > 0)
        c.CurveTo(right - radii.topRightX * k, y, right, y + radii.topRightY * k, right, y + radii.topRightY);
    c.LineTo(right, bottom - radii.bottomRightY);
    if (radii.bottomRightX > 0)
        c.CurveTo(right, bottom - radii.bottomRightY * k, right - radii.bottomRightX * k, bottom,
                  right - radii.bottomRightX, bottom);
    c.LineTo(x + radii.bottomLeftX, bottom);
    if (radii.bottomLeftX > 0)
        c.CurveTo(x + radii.bottomLeftX * k, bottom, x, bottom - radii.bottomLeftY * k, x, bottom - radii.bottomLeftY);
    c.LineTo(x, y + radii.topLeftY);
    if (radii.topLeftX > 0)
        c.CurveTo(x, y + radii.topLeftY * k, x + radii.topLeftX * k, y, x + radii.topLeftX, y);
    c.ClosePath();
    c.StrokePath(Pen.Color, Pen.Width);
}

// The arguments are the box around the ellipse, not its centre; the fill goes first so that the
// outline stays visible.
void TGlimmetDrawingCanvas::Ellipse(float x, float y, float width, float height) {
    if (Target == nullptr) return;
    if (Brush.Style != TGlimmetBrushStyle::bsClear) Target->FillEllipse(Brush.Color, x, y, width, height);
    if (Pen.Style != TGlimmetPenStyle::psNone) Target->DrawEllipse(Pen.Color, x, y, width, height, Pen.Width);
}

// Turns centre and radius into that box: centre (50, 50) with radius 20 becomes x 30, y 30, 40
// wide and 40 high.
void TGlimmetDrawingCanvas::Circle(float cx, float cy, float r) { Ellipse(cx - r, cy - r, 2 * r, 2 * r); }

void TGlimmetDrawingCanvas::Polygon(std::span<const TGlimmetPoint> points) {
    if (Target == nullptr || points.size() < 2) return;
    const bool fill = Brush.Style != TGlimmetBrushStyle::bsClear;
    const bool stroke = Pen.Style != TGlimmetPenStyle::psNone;
    // Leaves before BeginPath, so no path is begun that nothing would paint.
    if (!fill && !stroke) return;
    TGlimmetCanvas& c = *Target;
    c.BeginPath();
    c.MoveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) c.LineTo(points[i].x, points[i].y);
    // Draws the side from the last point back to the first; callers need not repeat the first
    // point.
    c.ClosePath();
    if (fill && stroke)
        c.FillAndStrokePath(Brush.Color, Pen.Color, false, Pen.Width);
    else if (fill)
        c.FillPath(Brush.Color, false);
    else
        c.StrokePath(Pen.Color, Pen.Width);
}

// Joins the points without closing the figure and without using the brush: n points give n - 1
// segments.
void TGlimmetDrawingCanvas::Polyline(std::span<const TGlimmetPoint> points) {
    if (Target == nullptr || points.size() < 2 || Pen.Style == TGlimmetPenStyle::psNone) return;
    if (Pen.Style != TGlimmetPenStyle::psSolid) {
        // Segment by segment: each starts its dash pattern afresh.
        for (size_t i = 1; i < points.size(); ++i) Line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
        return;
    }
    std::vector<float> coordinates;
    coordinates.reserve(points.size() * 2);
    // The canvas takes a flat list of x, y pairs: (1, 2), (3, 4) is passed as 1, 2, 3, 4.
    for (const TGlimmetPoint& p : points) {
        coordinates.push_back(p.x);
        coordinates.push_back(p.y);
    }
    Target->DrawPolyline(coordinates, Pen.Color, Pen.Width);
}

void TGlimmetDrawingCanvas::DrawImage(TGlimmetImageHandle image, float x, float y, float width, float height) {
    if (Target != nullptr) Target->DrawImage(image, x, y, width, height);
}

// Only the engine canvas's state is saved; Pen, Brush and Font are members of this class and keep
// their latest values across RestoreState.
void TGlimmetDrawingCanvas::SaveState() {
    if (Target != nullptr) Target->SaveState();
}

void TGlimmetDrawingCanvas::RestoreState() {
    if (Target != nullptr) Target->RestoreState();
}

void TGlimmetDrawingCanvas::ClipRect(float x, float y, float width, float height) {
    if (Target != nullptr) Target->PushClip(TGlimmetPosition{x, y, width, height}, ZeroBorderRadii());
}

}  // namespace quenvail::html
