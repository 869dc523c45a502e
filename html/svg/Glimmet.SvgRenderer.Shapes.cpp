// The basic shapes: rect, circle, ellipse, line, polyline, polygon, path and image. Each reads
// its geometry, decides whether anything is to be drawn, and draws its outline inside the
// element's drawing frame. Sums of coordinates are formed in double and narrowed once.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "html/svg/Glimmet.SvgDrawingFrame.h"
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

namespace {

// 4 (sqrt 2 - 1) / 3 as the nearest float: the control distance of a quarter ellipse.
constexpr double kQuarterCurve = 0.5522847771644592;

float Narrow(double value) { return static_cast<float>(value); }

// Degrees from (x1, y1) toward (x2, y2).
float DirectionDegrees(float x1, float y1, float x2, float y2) {
    return Narrow(std::atan2(double(y2) - y1, double(x2) - x1) * 180.0 / std::numbers::pi);
}

// A circle's or ellipse's outline about the element's centre, drawn in its frame.
void DrawEllipseAround(TGlimmetSvgRendererBase& renderer, const TGlimmetXmlElement& element,
                       const TGlimmetSvgState& state, float rx, float ry) {
    const float cx = renderer.HorizontalLength(element, "cx");
    const float cy = renderer.VerticalLength(element, "cy");
    TGlimmetSvgDrawingFrame frame(renderer, element, state);
    renderer.EmitEllipse(cx, cy, rx, ry);
    renderer.DrawPath(state);
}

}  // namespace

void TGlimmetSvgRendererBase::DrawRectElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state) {
    const double w = HorizontalLength(element, "width"), h = VerticalLength(element, "height");
    if (!(w > 0 && h > 0)) return;
    const double x = HorizontalLength(element, "x"), y = VerticalLength(element, "y");
    float rx = HorizontalLength(element, "rx"), ry = VerticalLength(element, "ry");
    // A missing radius takes the other one; one written as 0 stays 0. A negative radius is no
    // radius: it would fold the corners back on themselves.
    const bool rxGiven = rx >= 0 && !GetSvgAttribute(&element, "rx").empty();
    const bool ryGiven = ry >= 0 && !GetSvgAttribute(&element, "ry").empty();
    rx = std::max(rx, 0.0f);
    ry = std::max(ry, 0.0f);
    if (rx > 0 && !ryGiven) ry = rx;
    if (ry > 0 && !rxGiven) rx = ry;

    TGlimmetSvgDrawingFrame frame(*this, element, state);
    EmitRect(x, y, w, h, rx, ry);
    DrawPath(state);
}

void TGlimmetSvgRendererBase::EmitRect(double x, double y, double w, double h, float rx, float ry) {
    if (rx > 0 || ry > 0) {
        const double a = std::min(double(rx), w / 2), b = std::min(double(ry), h / 2);
        const double ak = a * kQuarterCurve, bk = b * kQuarterCurve;
        MoveTo(Narrow(x + a), Narrow(y));
        LineTo(Narrow(x + w - a), Narrow(y));
        CurveTo(Narrow(x + w - a + ak), Narrow(y), Narrow(x + w), Narrow(y + b - bk), Narrow(x + w), Narrow(y + b));
        LineTo(Narrow(x + w), Narrow(y + h - b));
        CurveTo(Narrow(x + w), Narrow(y + h - b + bk), Narrow(x + w - a + ak), Narrow(y + h), Narrow(x + w - a),
                Narrow(y + h));
        LineTo(Narrow(x + a), Narrow(y + h));
        CurveTo(Narrow(x + a - ak), Narrow(y + h), Narrow(x), Narrow(y + h - b + bk), Narrow(x), Narrow(y + h - b));
        LineTo(Narrow(x), Narrow(y + b));
        CurveTo(Narrow(x), Narrow(y + b - bk), Narrow(x + a - ak), Narrow(y), Narrow(x + a), Narrow(y));
    } else {
        MoveTo(Narrow(x), Narrow(y));
        LineTo(Narrow(x + w), Narrow(y));
        LineTo(Narrow(x + w), Narrow(y + h));
        LineTo(Narrow(x), Narrow(y + h));
    }
    ClosePath();
}

void TGlimmetSvgRendererBase::EmitEllipse(float cx, float cy, float rx, float ry) {
    const double x = cx, y = cy, a = rx, b = ry;
    const double ak = a * kQuarterCurve, bk = b * kQuarterCurve;
    MoveTo(cx, Narrow(y - b));
    CurveTo(Narrow(x + ak), Narrow(y - b), Narrow(x + a), Narrow(y - bk), Narrow(x + a), cy);
    CurveTo(Narrow(x + a), Narrow(y + bk), Narrow(x + ak), Narrow(y + b), cx, Narrow(y + b));
    CurveTo(Narrow(x - ak), Narrow(y + b), Narrow(x - a), Narrow(y + bk), Narrow(x - a), cy);
    CurveTo(Narrow(x - a), Narrow(y - bk), Narrow(x - ak), Narrow(y - b), cx, Narrow(y - b));
    ClosePath();
}

void TGlimmetSvgRendererBase::DrawCircleElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state) {
    const float r = ParseSvgLengthPercent(GetSvgAttribute(&element, "r", "0"), ViewportDiagonal());
    if (r > 0) DrawEllipseAround(*this, element, state, r, r);
}

void TGlimmetSvgRendererBase::DrawEllipseElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state) {
    // No automatic radius: a missing ry is 0 and nothing is drawn.
    const float rx = HorizontalLength(element, "rx");
    const float ry = VerticalLength(element, "ry");
    if (rx > 0 && ry > 0) DrawEllipseAround(*this, element, state, rx, ry);
}

void TGlimmetSvgRendererBase::DrawLineElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state) {
    // A line has no inside: without a stroke it draws nothing and gets no markers.
    if (!state.HasStroke) return;
    const float x1 = HorizontalLength(element, "x1");
    const float y1 = VerticalLength(element, "y1");
    const float x2 = HorizontalLength(element, "x2");
    const float y2 = VerticalLength(element, "y2");
    TGlimmetSvgDrawingFrame frame(*this, element, state);
    MoveTo(x1, y1);
    LineTo(x2, y2);
    DrawPath(state);
    const float angle = DirectionDegrees(x1, y1, x2, y2);
    DrawMarkers(element, state, x1, y1, x2, y2, angle, angle);
}

void TGlimmetSvgRendererBase::DrawPolyElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state,
                                              bool closed) {
    TGlimmetSingleArray points;
    ParseNumberList(GetSvgAttribute(&element, "points"), points);
    if (points.size() < 4) return;
    const size_t last = (points.size() / 2 - 1) * 2;  // the last complete pair; an odd number is left out
    TGlimmetSvgDrawingFrame frame(*this, element, state);
    MoveTo(points[0], points[1]);
    for (size_t i = 2; i <= last; i += 2) LineTo(points[i], points[i + 1]);
    if (closed) ClosePath();
    DrawPath(state);
    if (closed) return;  // a polygon has no markers
    DrawMarkers(element, state, points[0], points[1], points[last], points[last + 1],
                DirectionDegrees(points[0], points[1], points[2], points[3]),
                DirectionDegrees(points[last - 2], points[last - 1], points[last], points[last + 1]));
}

void TGlimmetSvgRendererBase::DrawPathElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state) {
    const std::string_view data = GetSvgAttribute(&element, "d");
    if (data.empty()) return;
    TGlimmetSvgDrawingFrame frame(*this, element, state);
    // Parsed anew at every draw: nothing is cached between drawings.
    const TGlimmetSvgPathCmdList commands = ParsePathData(data);
    EmitPath(commands);
    DrawPath(state);
    if (state.MarkerStart.empty() && state.MarkerEnd.empty()) return;  // marker-mid is never drawn
    const TGlimmetSvgMarkerEnds ends = GetPathMarkerEnds(commands);
    float startAngle = 0, endAngle = 0;
    if (ends.HasDirection) {
        startAngle = DirectionDegrees(ends.StartX, ends.StartY, ends.FirstDirX, ends.FirstDirY);
        endAngle = DirectionDegrees(ends.LastDirX, ends.LastDirY, ends.EndX, ends.EndY);
    }
    DrawMarkers(element, state, ends.StartX, ends.StartY, ends.EndX, ends.EndY, startAngle, endAngle);
}

void TGlimmetSvgRendererBase::DrawImageElement(const TGlimmetXmlElement& element, const TGlimmetSvgState& state) {
    const std::string_view href = GetHref(&element);
    const float width = HorizontalLength(element, "width");
    const float height = VerticalLength(element, "height");
    if (href.empty() || !(width > 0 && height > 0)) return;
    const float x = HorizontalLength(element, "x");
    const float y = VerticalLength(element, "y");
    TGlimmetSvgDrawingFrame frame(*this, element, state);
    DrawImage(href, x, y, width, height);
}

}  // namespace quenvail::html
