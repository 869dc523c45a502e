#pragma once
// The SVG renderer that draws on an engine canvas: paths go to the canvas as they are built
// and are also recorded, so that a second paint (a stroke after a fill) can replay them;
// fills and strokes follow the element's state; Render fits the document into a rectangle.

#include <cstdint>
#include <string>
#include <string_view>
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
    // The advance of the text in the state's font, letter spacing added between characters.
    float MeasureText(std::string_view text, const TGlimmetSvgState& state) override;
    // One run with its baseline origin at x, y before the dominant-baseline shift: solid
    // colours only (a gradient fill gives its first stop's colour), per character when
    // letters are spaced, then the decorations.
    void DrawText(std::string_view text, const TGlimmetSvgState& state, float x, float y) override;
    void DrawImage(std::string_view href, float x, float y, float width, float height) override;
    void ReleaseImages() override;
    void Clear() override;

    // Paints the current path with the gradient or pattern the state names; a paint server
    // that cannot be used drops the path.
    void FillGradient(const TGlimmetSvgState& state, bool evenOdd);
    void StrokeGradient(const TGlimmetSvgState& state);
    void FillPattern(const TGlimmetSvgState& state, bool evenOdd);

    // The canvas image of an href: data: URIs only, decoded once per document (a failure is
    // remembered as 0). Any other href gives 0: a document never makes the program open a file.
    [[nodiscard]] TGlimmetImageHandle GetImage(std::string_view href);
    // The href, or for a data: URI longer than 256 bytes its length and two hashes.
    [[nodiscard]] static std::string ImageCacheKey(std::string_view href);

    // The current path as recorded, and the box of all its points (control points included).
    [[nodiscard]] const std::vector<TPathEntry>& PathEntries() const { return pathEntries_; }
    [[nodiscard]] bool HasBounds() const { return hasBounds_; }
    float BoundsMinX = 0, BoundsMinY = 0, BoundsMaxX = 0, BoundsMaxY = 0;

protected:
    TGlimmetCanvas& Canvas;

private:
    void GrowBounds(float x, float y);
    void ResetPath();
    // Rebuilds the recorded path on the canvas after a paint consumed it.
    void ReplayPath();
    // Paint through the state's paint servers: a gradient or pattern fill, a gradient stroke.
    void FillWithServer(const TGlimmetSvgState& state);
    void StrokeWithServer(const TGlimmetSvgState& state);
    // The stroke of a second paint: through the stroke server when there is one.
    void StrokeAfterFill(const TGlimmetSvgState& state, bool strokeServer);

    // The gradient's stops as colour points of the layer, offsets made non-decreasing.
    void AddGradientStops(const TGlimmetSvgGradient& gradient, float opacity, TGlimmetGradientBase& layer) const;
    // One paint of the current path with a gradient: a fill by its rule or a stroke of its
    // width, the layer built the same way for both.
    struct TGradientPaint {
        bool Stroke = false;
        bool EvenOdd = false;
        float Width = 0;
    };
    void PaintGradient(std::string_view serverId, float opacity, const TGradientPaint& paint);
    // The area a paint covers, in the coordinates of the gradient's points.
    struct TSpreadBox {
        double Left = 0, Top = 0, Right = 0, Bottom = 0;
    };
    // A linear layer's ends and colour points, repeated or reflected over the periods the box
    // covers.
    void AddSpreadStops(const TGlimmetSvgGradient& gradient, TGlimmetPoint p0, TGlimmetPoint p1, const TSpreadBox& box,
                        float opacity, TGlimmetLinearGradientLayer& layer) const;
    // The pattern's tiles drawn from its content, each tile with its own clip or all from one
    // off-screen tile.
    void DrawPatternTiles(const TGlimmetSvgPatternInfo& info, const double box[4], const double tile[4],
                          const double range[4]);
    void DrawPatternImage(const TGlimmetSvgPatternInfo& info, TGlimmetImageHandle image, const double box[4],
                          const double tile[4], const double range[4]);
    // Makes Font the state's font; false when the canvas cannot make one.
    bool SelectFont(const TGlimmetSvgState& state);
    void PaintTextRun(std::string_view run, const TGlimmetSvgState& state, const TGlimmetWebColor& fill,
                      const TGlimmetWebColor& stroke, float x, float y);

public:
    // The font of the text operations, kept while family, size, weight and italic stay.
    TGlimmetFont Font = 0;
    TGlimmetFontMetrics FontMetrics;
    std::string FontFamily;
    float FontSize = 0;
    int32_t FontWeight = 0;
    bool FontItalic = false;
    TGlimmetSvgTextMap<TGlimmetImageHandle> ImageCache;

private:
    bool hasBounds_ = false;
    std::vector<bool> maskStack_;  // per open PushMask: whether the canvas got a layer
    std::vector<TPathEntry> pathEntries_;
};

// Whether a text begins as an SVG document: after a byte order mark, blanks, processing
// instructions, comments and declarations, an element named svg in any letter case.
[[nodiscard]] bool LooksLikeSvg(std::string_view text);
// LooksLikeSvg of the first 4096 bytes; false for null data or a length <= 0.
[[nodiscard]] bool LooksLikeSvgBuffer(const void* data, int64_t length);

}  // namespace quenvail::html
