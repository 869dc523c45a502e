// Markers: the ends and end directions of path data, and the start and end markers of lines,
// polylines and paths, each drawn in its own frame turned along the shape. Inner vertices get
// no marker (marker-mid is never drawn).
#include <string>

#include "html/base/Glimmet.ScopeExit.h"
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

namespace {

constexpr int32_t kMaxMarkerDepth = 4;

char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The walk of GetPathMarkerEnds: a current point, the subpath start and the result.
struct EndsWalk {
    TGlimmetSvgMarkerEnds Ends;
    float X = 0, Y = 0;
    float StartX = 0, StartY = 0;

    void LineTo(float x, float y) {
        Ends.LastDirX = X;
        Ends.LastDirY = Y;
        if (!Ends.HasDirection) {
            Ends.FirstDirX = x;
            Ends.FirstDirY = y;
            Ends.HasDirection = true;
        }
        X = x;
        Y = y;
    }
    void CurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
        if (!Ends.HasDirection) {
            Ends.FirstDirX = c1x;
            Ends.FirstDirY = c1y;
            Ends.HasDirection = true;
        }
        Ends.LastDirX = c2x;
        Ends.LastDirY = c2y;
        X = x;
        Y = y;
    }
};

}  // namespace

TGlimmetSvgMarkerEnds TGlimmetSvgRendererBase::GetPathMarkerEnds(const TGlimmetSvgPathCmdList& commands) {
    EndsWalk w;
    bool first = true;
    for (const TGlimmetSvgPathCmd& command : commands) {
        const char letter = UpperCase(command.Cmd);
        const bool rel = command.Cmd != letter;
        const TGlimmetSingleArray& a = command.Args;
        const size_t count = a.size();
        // Relative coordinates are taken from the current point where each group starts.
        const auto group = [&](size_t size, auto&& step) {
            for (size_t i = 0; i + size <= count; i += size) {
                const float ox = rel ? w.X : 0, oy = rel ? w.Y : 0;
                step(&a[i], ox, oy);
            }
        };
        const auto at = [](float origin, float value) { return float(double(origin) + value); };
        switch (letter) {
            case 'M':
                group(2, [&](const float* g, float ox, float oy) {
                    const float x = at(ox, g[0]), y = at(oy, g[1]);
                    if (g != a.data()) return w.LineTo(x, y);
                    w.X = w.StartX = x;
                    w.Y = w.StartY = y;
                    if (first) {
                        w.Ends.StartX = x;
                        w.Ends.StartY = y;
                    }
                });
                break;
            case 'L':
            case 'T':  // the implied control point is not used
                group(2, [&](const float* g, float ox, float oy) { w.LineTo(at(ox, g[0]), at(oy, g[1])); });
                break;
            case 'H':
                group(1, [&](const float* g, float ox, float) { w.LineTo(at(ox, g[0]), w.Y); });
                break;
            case 'V':
                group(1, [&](const float* g, float, float oy) { w.LineTo(w.X, at(oy, g[0])); });
                break;
            case 'C':
                group(6, [&](const float* g, float ox, float oy) {
                    w.CurveTo(at(ox, g[0]), at(oy, g[1]), at(ox, g[2]), at(oy, g[3]), at(ox, g[4]), at(oy, g[5]));
                });
                break;
            case 'Q':
            case 'S':  // the group's first pair serves as both controls
                group(4, [&](const float* g, float ox, float oy) {
                    const float cx = at(ox, g[0]), cy = at(oy, g[1]);
                    w.CurveTo(cx, cy, cx, cy, at(ox, g[2]), at(oy, g[3]));
                });
                break;
            case 'A':  // the chord
                group(7, [&](const float* g, float ox, float oy) { w.LineTo(at(ox, g[5]), at(oy, g[6])); });
                break;
            case 'Z':
                if (w.X != w.StartX || w.Y != w.StartY) w.LineTo(w.StartX, w.StartY);
                break;
            default:
                break;
        }
        first = false;
    }
    w.Ends.EndX = w.X;
    w.Ends.EndY = w.Y;
    return w.Ends;
}

void TGlimmetSvgRendererBase::DrawMarkers(const TGlimmetXmlElement&, const TGlimmetSvgState& state, float startX,
                                          float startY, float endX, float endY, float startAngle, float endAngle) {
    const std::string& start = state.MarkerStart;
    const std::string& end = state.MarkerEnd;
    const float sw = state.StrokeWidth;
    if (const std::string_view id = ExtractUrlId(start); !id.empty())
        DrawMarker(id, state, true, startX, startY, startAngle, sw);
    if (const std::string_view id = ExtractUrlId(end); !id.empty())
        DrawMarker(id, state, false, endX, endY, endAngle, sw);
}

void TGlimmetSvgRendererBase::DrawMarker(std::string_view id, const TGlimmetSvgState& state, bool isStart, float x,
                                         float y, float angle, float strokeWidth) {
    const auto found = ElementsById.find(id);
    if (found == ElementsById.end() || found->second->TagName != "marker") return;
    const TGlimmetXmlElement& marker = *found->second;
    if (MarkerDepth >= kMaxMarkerDepth) return;
    if (MarkerDepth > 0) {
        if (ElementBudget <= 0) return;
        --ElementBudget;
    }

    const float markerWidth = ParseSvgLength(GetSvgAttribute(&marker, "markerWidth", "3"));
    const float markerHeight = ParseSvgLength(GetSvgAttribute(&marker, "markerHeight", "3"));
    const float refX = ParseSvgLength(GetSvgAttribute(&marker, "refX", "0"));
    const float refY = ParseSvgLength(GetSvgAttribute(&marker, "refY", "0"));
    const std::string_view orient = GetSvgAttribute(&marker, "orient", "auto");
    const std::string_view units = GetSvgAttribute(&marker, "markerUnits", "strokeWidth");
    float boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;
    ParseFourNumbers(GetSvgAttribute(&marker, "viewBox"), boxX, boxY, boxWidth, boxHeight);
    // Each axis is scaled on its own: preserveAspectRatio is not read. Without a usable viewBox
    // the marker's width and height do nothing.
    float sx = 1, sy = 1;
    if (boxWidth > 0 && boxHeight > 0) {
        sx = float(double(markerWidth) / boxWidth);
        sy = float(double(markerHeight) / boxHeight);
    }

    TGlimmetMatrix m = MatrixTranslate(x, y);
    // Any other orient, an angle included, turns nothing.
    if (orient == "auto" || orient == "auto-start-reverse")
        m = MatrixMultiply(m, MatrixRotate(isStart && orient == "auto-start-reverse" ? float(double(angle) + 180) : angle));
    if (units == "strokeWidth") m = MatrixMultiply(m, MatrixScale(strokeWidth, strokeWidth));
    m = MatrixMultiply(m, MatrixTranslate(float(-(double(refX) - boxX) * sx), float(-(double(refY) - boxY) * sy)));
    m = MatrixMultiply(m, MatrixScale(sx, sy));
    m = MatrixMultiply(m, MatrixTranslate(-boxX, -boxY));

    SaveState();
    ++MarkerDepth;
    const TGlimmetWebColor savedFill = ContextFill, savedStroke = ContextStroke;
    const bool savedHasFill = HasContextFill, savedHasStroke = HasContextStroke;
    const TOnScopeExit restore([&] {
        --MarkerDepth;
        ContextFill = savedFill;
        ContextStroke = savedStroke;
        HasContextFill = savedHasFill;
        HasContextStroke = savedHasStroke;
        RestoreState();
    });
    SetTransform(m);
    // Context paint is the host's solid colour; paint servers do not carry over.
    ContextFill = state.FillColor;
    ContextStroke = state.StrokeColor;
    HasContextFill = state.HasFill && state.FillServerId.empty();
    HasContextStroke = state.HasStroke && state.StrokeServerId.empty();
    // The content inherits from the document root, not from the host shape; it is not
    // clipped to the marker box.
    TGlimmetSvgState markerState;
    ResolveElementStyle(markerState, marker, RootState);
    DrawChildren(marker, markerState);
}

}  // namespace quenvail::html
