#pragma once
// The SVG renderer that draws on an engine canvas: paths go to the canvas as they are built
// and are also recorded, so that a second paint (a stroke after a fill) can replay them;
// fills and strokes follow the element's state; Render fits the document into a rectangle.

#include <cstdint>
#include <vector>

#include "html/canvas/Glimmet.Canvas.h"
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

class TGlimmetSvgCanvasRenderer : public TGlimmetSvgRendererBase {
public:
    enum class TPathOp : uint8_t { poMoveTo = 0, poLineTo = 1, poCurveTo = 2, poClosePath = 3 };
    // A move or line uses X1, Y1; a curve holds its two control points and its end point.
    struct TPathEntry {
        TPathOp Op = TPathOp::poMoveTo;
        float X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, X3 = 0, Y3 = 0;
    };

    // The canvas is not owned and must outlive the renderer.
    explicit TGlimmetSvgCanvasRenderer(TGlimmetCanvas& canvas) : Canvas(canvas) {}
    ~TGlimmetSvgCanvasRenderer() override;

    // Draws the loaded document into the rectangle of the canvas's user space, scaled
    // uniformly and centred (preserveAspectRatio is not read), clipped to the viewBox unless
    // the root's overflow is visible. The canvas state is restored also when drawing throws.
    void Render(float x, float y, float width, float height);

    void MoveTo(float x, float y) override;
    void LineTo(float x, float y) override;
    void CurveTo(float x1, float y1, float x2, float y2, float x, float y) override;
    void ClosePath() override;
    void SaveState() override { Canvas.SaveState(); }
    void RestoreState() override { Canvas.RestoreState(); }
    void SetTransform(const TGlimmetMatrix& m) override { Canvas.SetMatrix(m.a, m.b, m.c, m.d, m.e, m.f); }
    // Fill and stroke by the state: a stroke painted first only with solid paint, and a blend
    // mode the canvas refuses drops the fill but keeps the stroke.
    void DrawPath(const TGlimmetSvgState& state) override;
    void PushOpacity(float opacity) override { Canvas.PushOpacity(opacity); }
    void PopOpacity() override { Canvas.PopOpacity(); }
    void ClipToPath(bool evenOdd) override;
    // Every push is counted; only one whose image loads opens a canvas layer.
    void PushMask(std::string_view imageHref, float x, float y, float width, float height) override;
    // Without a matching push: nothing.
    void PopMask() override;
    float MeasureText(std::string_view text, const TGlimmetSvgState& state) override;
    void Clear() override;

    // The current path as recorded, and the box of all its points (control points included).
    [[nodiscard]] const std::vector<TPathEntry>& PathEntries() const { return pathEntries_; }
    [[nodiscard]] bool HasBounds() const { return hasBounds_; }
    float BoundsMinX = 0, BoundsMinY = 0, BoundsMaxX = 0, BoundsMaxY = 0;

protected:
    // The canvas image an href names, 0 when there is none. Images are not loaded yet.
    virtual TGlimmetImageHandle GetImage(std::string_view href);

    TGlimmetCanvas& Canvas;

private:
    void GrowBounds(float x, float y);
    void ResetPath();
    // Rebuilds the recorded path on the canvas after a paint consumed it.
    void ReplayPath();
    // Paint through the state's paint servers, which are not drawn yet: the path is dropped.
    void FillWithServer(const TGlimmetSvgState& state);
    void StrokeWithServer(const TGlimmetSvgState& state);
    // The stroke of a second paint: through the stroke server when there is one.
    void StrokeAfterFill(const TGlimmetSvgState& state, bool strokeServer);

    bool hasBounds_ = false;
    std::vector<bool> maskStack_;  // per open PushMask: whether the canvas got a layer
    std::vector<TPathEntry> pathEntries_;
};

}  // namespace quenvail::html
