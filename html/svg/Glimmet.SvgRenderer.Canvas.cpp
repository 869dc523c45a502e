// The canvas back end of the SVG renderer: path recording with its bounds and replay, the
// paint of a path by the element's state, masks, and the fit of a document into a rectangle.
#include "html/svg/Glimmet.SvgRenderer.Canvas.h"

#include <algorithm>
#include <cmath>

#include "html/base/Glimmet.Borders.h"
#include "html/base/Glimmet.ScopeExit.h"

namespace quenvail::html {

namespace {

// SVG pictures drawn inside SVG pictures, below the outermost drawing.
constexpr int32_t kMaxNestedPictures = 4;

// The two opacities multiply: alpha 200 with a fill opacity of 0.25 paints with alpha 50.
TGlimmetWebColor FillOf(const TGlimmetSvgState& state) {
    return SvgColorWithOpacity(state.FillColor, state.FillOpacity);
}
TGlimmetWebColor StrokeOf(const TGlimmetSvgState& state) {
    return SvgColorWithOpacity(state.StrokeColor, state.StrokeOpacity);
}

}  // namespace

// Clear runs here because virtual calls made later, from the base destructor, would no longer
// reach this class's overrides. The font is freed separately, and 0 means none was made.
TGlimmetSvgCanvasRenderer::~TGlimmetSvgCanvasRenderer() {
    TGlimmetSvgCanvasRenderer::Clear();
    if (Font != 0) Canvas.FreeFont(Font);
}

// The first point sets all four edges. Without hasBounds_ the zeros left by ResetPath would count
// as a point, and a path starting at 10, 20 would get a box reaching back to the origin.
void TGlimmetSvgCanvasRenderer::GrowBounds(float x, float y) {
    if (!hasBounds_) {
        BoundsMinX = BoundsMaxX = x;
        BoundsMinY = BoundsMaxY = y;
        hasBounds_ = true;
        return;
    }
    if (x < BoundsMinX) BoundsMinX = x;
    if (y < BoundsMinY) BoundsMinY = y;
    if (x > BoundsMaxX) BoundsMaxX = x;
    if (y > BoundsMaxY) BoundsMaxY = y;
}

void TGlimmetSvgCanvasRenderer::ResetPath() {
    pathEntries_.clear();
    BoundsMinX = BoundsMinY = BoundsMaxX = BoundsMaxY = 0;
    hasBounds_ = false;
}

void TGlimmetSvgCanvasRenderer::MoveTo(float x, float y) {
    Canvas.MoveTo(x, y);
    GrowBounds(x, y);
    pathEntries_.push_back({TPathOp::poMoveTo, x, y});
}

void TGlimmetSvgCanvasRenderer::LineTo(float x, float y) {
    Canvas.LineTo(x, y);
    GrowBounds(x, y);
    pathEntries_.push_back({TPathOp::poLineTo, x, y});
}

void TGlimmetSvgCanvasRenderer::CurveTo(float x1, float y1, float x2, float y2, float x, float y) {
    Canvas.CurveTo(x1, y1, x2, y2, x, y);
    GrowBounds(x1, y1);
    GrowBounds(x2, y2);
    GrowBounds(x, y);
    pathEntries_.push_back({TPathOp::poCurveTo, x1, y1, x2, y2, x, y});
}

// Adds no point, so the bounds stay as they are.
void TGlimmetSvgCanvasRenderer::ClosePath() {
    Canvas.ClosePath();
    pathEntries_.push_back({TPathOp::poClosePath});
}

// Calls the canvas directly rather than this class's own MoveTo and the like, which would append
// to pathEntries_ while it is being iterated.
void TGlimmetSvgCanvasRenderer::ReplayPath() {
    for (const TPathEntry& entry : pathEntries_) {
        switch (entry.Op) {
            case TPathOp::poMoveTo: Canvas.MoveTo(entry.X1, entry.Y1); break;
            case TPathOp::poLineTo: Canvas.LineTo(entry.X1, entry.Y1); break;
            case TPathOp::poCurveTo:
                Canvas.CurveTo(entry.X1, entry.Y1, entry.X2, entry.Y2, entry.X3, entry.Y3);
                break;
            case TPathOp::poClosePath: Canvas.ClosePath(); break;
        }
    }
}

// The clip uses up the canvas path, so the record and bounds are emptied too; otherwise the next
// shape would be recorded on top of the clip outline.
void TGlimmetSvgCanvasRenderer::ClipToPath(bool evenOdd) {
    Canvas.ClipToPath(evenOdd);
    ResetPath();
}

void TGlimmetSvgCanvasRenderer::FillWithServer(const TGlimmetSvgState& state) {
    if (IsPatternReference(state.FillServerId))
        FillPattern(state, state.EvenOddFill);
    else
        FillGradient(state, state.EvenOddFill);
}

void TGlimmetSvgCanvasRenderer::StrokeWithServer(const TGlimmetSvgState& state) {
    // Patterns do not paint strokes.
    if (IsPatternReference(state.StrokeServerId))
        Canvas.EndPath();
    else
        StrokeGradient(state);
}

// The fill before this consumed the canvas path, so it is rebuilt from the record first. The
// record must therefore not be reset between the two paints.
void TGlimmetSvgCanvasRenderer::StrokeAfterFill(const TGlimmetSvgState& state, bool strokeServer) {
    ReplayPath();
    if (strokeServer)
        StrokeWithServer(state);
    else
        Canvas.StrokePath(StrokeOf(state), state.StrokeWidth);
}

// Paints the current path once and leaves none behind. Line style and blend mode are set first,
// then one branch is chosen by which of fill and stroke exist and whether either goes through a
// paint server.
void TGlimmetSvgCanvasRenderer::DrawPath(const TGlimmetSvgState& state) {
    if (state.HasStroke) {
        // The enum values are passed on as numbers, so their numbering has to match what the
        // canvas expects.
        Canvas.SetLineStyle(static_cast<uint8_t>(state.LineCap), static_cast<uint8_t>(state.LineJoin));
        if (!state.DashArray.empty()) Canvas.SetLineDash(state.DashArray.Get(), state.DashOffset);
    }
    bool blendPushed = false, blendFailed = false;
    if (state.BlendMode != TGlimmetSvgBlendMode::Normal) {
        blendPushed = Canvas.PushBlendMode(static_cast<TGlimmetBlendMode>(state.BlendMode));
        blendFailed = !blendPushed;
    }
    // The blend layer is closed and the line style reset also when painting throws.
    const TOnScopeExit finish([&] {
        if (blendPushed) Canvas.PopBlendMode();
        Canvas.SetLineStyle(0, 0);
        Canvas.ClearLineDash();
        ResetPath();
    });

    // A refused blend mode turns off both kinds of fill, which leaves the stroke branches below to
    // paint without blending.
    const bool fillServer = !state.FillServerId.empty() && !blendFailed;
    const bool strokeServer = state.HasStroke && !state.StrokeServerId.empty();
    if (fillServer) {
        // With paint servers the fill always comes first.
        FillWithServer(state);
        if (state.HasStroke) StrokeAfterFill(state, strokeServer);
    } else if (state.HasFill && !blendFailed) {
        if (state.HasStroke && !strokeServer) {
            // Stroke order matters only here, with both paints solid. The stroke consumes the
            // path, so it is replayed before the fill.
            if (state.StrokeFirst) {
                Canvas.StrokePath(StrokeOf(state), state.StrokeWidth);
                ReplayPath();
                Canvas.FillPath(FillOf(state), state.EvenOddFill);
            } else {
                Canvas.FillAndStrokePath(FillOf(state), StrokeOf(state), state.EvenOddFill, state.StrokeWidth);
            }
        } else {
            Canvas.FillPath(FillOf(state), state.EvenOddFill);
            if (strokeServer) StrokeAfterFill(state, true);
        }
    } else if (strokeServer) {
        // Nothing has been painted yet, so the path is still on the canvas and needs no replay.
        StrokeWithServer(state);
    } else if (state.HasStroke) {
        Canvas.StrokePath(StrokeOf(state), state.StrokeWidth);
    } else {
        Canvas.EndPath();
    }
}

// The result is pushed even when the image is missing, so that each PopMask meets the entry of its
// own PushMask and a failed inner mask cannot close an outer layer.
void TGlimmetSvgCanvasRenderer::PushMask(std::string_view imageHref, float x, float y, float width, float height) {
    const TGlimmetImageHandle image = GetImage(imageHref);
    maskStack_.push_back(image != 0);
    if (image != 0) Canvas.PushImageMask(image, x, y, width, height);
}

void TGlimmetSvgCanvasRenderer::PopMask() {
    if (maskStack_.empty()) return;
    const bool pushed = maskStack_.back();
    maskStack_.pop_back();
    if (pushed) Canvas.PopMask();
}

void TGlimmetSvgCanvasRenderer::Clear() {
    TGlimmetSvgRendererBase::Clear();
    ResetPath();
}

void TGlimmetSvgCanvasRenderer::Render(float x, float y, float width, float height) {
    // A picture drawn inside another (an image element naming an SVG picture) nests at most
    // kMaxNestedPictures deep, and charges its elements to the outermost drawing's budget.
    thread_local int32_t nestedRenders = -1;
    thread_local int32_t* outermostBudget = nullptr;
    if (nestedRenders >= kMaxNestedPictures) return;
    ++nestedRenders;
    int32_t* const savedShared = SharedElementBudget;
    if (nestedRenders == 0)
        outermostBudget = &ElementBudget;
    else
        SharedElementBudget = outermostBudget;
    // Puts back the budget pointer on every exit. The outermost drawing also clears
    // outermostBudget, which points into this renderer and must not outlive the call.
    const TOnScopeExit unnest([&] {
        SharedElementBudget = savedShared;
        if (nestedRenders-- == 0) outermostBudget = nullptr;
    });

    Canvas.SaveState();
    // Also when the walk throws: a path it left half built is dropped as well.
    const TOnScopeExit restore([&] {
        if (!pathEntries_.empty()) {
            Canvas.EndPath();
            ResetPath();
        }
        Canvas.RestoreState();
    });
    Canvas.SetMatrix(1, 0, 0, 1, x, y);
    // A viewBox with no usable size skips scaling, centring and clipping, and avoids dividing by
    // zero.
    if (ViewBoxWidth > 0.01f && ViewBoxHeight > 0.01f) {
        const float sx = float(double(width) / ViewBoxWidth);
        const float sy = float(double(height) / ViewBoxHeight);
        // The smaller scale makes the whole viewBox fit. A 50 by 50 viewBox in a 200 by 100
        // rectangle gives sx 4, sy 2 and s 2, so dx is (200 - 100) * 0.5 = 50 and dy is 0.
        const float s = sx < sy ? sx : sy;
        const float dx = float((double(width) - double(ViewBoxWidth) * s) * 0.5);
        const float dy = float((double(height) - double(ViewBoxHeight) * s) * 0.5);
        // Set before the scale, because dx and dy are measured in the rectangle's units.
        if (std::fabs(dx) > 0.01f || std::fabs(dy) > 0.01f) Canvas.SetMatrix(1, 0, 0, 1, dx, dy);
        Canvas.SetMatrix(s, 0, 0, s, 0, 0);
        if (!OverflowVisible) Canvas.PushClip(MakePosition(0, 0, ViewBoxWidth, ViewBoxHeight), ZeroBorderRadii());
    }
    // Comes after the scale and the clip: the shift is in viewBox units, and the clip was given
    // from 0, 0, where this shift brings the viewBox's corner.
    if (std::fabs(ViewBoxX) > 0.01f || std::fabs(ViewBoxY) > 0.01f) Canvas.SetMatrix(1, 0, 0, 1, -ViewBoxX, -ViewBoxY);
    DrawDocument();
}

}  // namespace quenvail::html
