#pragma once
// The engine canvas on cairo, with Pango, HarfBuzz and fontconfig for text. A window paint
// draws into the cairo context of the window's draw handler (or of an image surface),
// passed to BeginPaint as the paint target; EndPaint leaves that context as it found it.
//
// Clips, opacity groups and masks are entries of one stack: each records how it is undone,
// the depth keeps counting past kMaxLayerEntries so that pops stay matched with pushes,
// and entries at or below the base depth belong to an outer drawing and are never popped.
// cairo's restore and group pop also bring back the matrix, which the engine's pops must
// not: the canvas keeps the current matrix itself and sets it again after each pop.
//
// Coordinates are logical pixels, multiplied by the canvas scale; rectangle fills, strokes,
// rectangular clips and image destinations snap to device pixels (canvas scale times the
// target surface's device scale), geometry does not. Nothing raises: a failed cairo or
// Pango call makes the operation draw nothing; operations that answer answer 0 or false.
// A canvas belongs to the thread that uses it.

#include <cairo.h>

#include <array>
#include <cfenv>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/canvas/Glimmet.Canvas.h"

namespace quenvail::html {

class TCairoTextSystem;  // fonts and text of one canvas (Glimmet.Canvas.Cairo.Text.h)

// A rectangle in user coordinates whose edges fall on device pixels.
struct TCairoSnappedRect {
    double left = 0, top = 0, right = 0, bottom = 0;
};

class TGlimmetCairoCanvas : public TGlimmetCanvas {
public:
    static constexpr int32_t kMaxLayerEntries = 256;

    TGlimmetCairoCanvas();
    ~TGlimmetCairoCanvas() override;

    // ---- Paint cycle, states, clips and layers, fills and shapes, transforms.
    void BeginPaint(TGlimmetPaintTarget target) override;  // target: a cairo_t*
    void EndPaint() override;
    float GetDeviceScale(TGlimmetPaintTarget target) override;
    void PushOpacity(float opacity) override;
    void PopOpacity() override;
    // Records its placeholder entry until images can be drawn.
    void PushImageMask(TGlimmetImageHandle image, float x, float y, float width, float height) override;
    void PopMask() override;
    // A group composited with the mode's operator at the pop; false only without a context
    // or for a code outside 1..15.
    bool PushBlendMode(TGlimmetBlendMode mode) override;
    void PopBlendMode() override;
    void PushClip(const TGlimmetPosition& box, const TGlimmetBorderRadii& radii) override;
    void FillRect(const TGlimmetWebColor& colour, float x, float y, float width, float height) override;
    void FillRoundRect(const TGlimmetBorderRadii& radii, const TGlimmetWebColor& colour, float x, float y,
                       float width, float height) override;
    void DrawBorders(const TGlimmetBorders& borders, const TGlimmetPosition& box, bool root) override;
    float PtToPx(float points) override;
    void FillEllipse(const TGlimmetWebColor& colour, float x, float y, float width, float height) override;
    void DrawEllipse(const TGlimmetWebColor& colour, float x, float y, float width, float height,
                     float lineWidth) override;
    void DrawRectangle(const TGlimmetWebColor& colour, float x, float y, float width, float height,
                       float lineWidth) override;
    void DrawLine(const TGlimmetWebColor& colour, uint8_t style, float x1, float y1, float x2, float y2,
                  float lineWidth) override;
    void DrawPolyline(std::span<const float> coordinates, const TGlimmetWebColor& colour, float lineWidth) override;
    void SetMatrix(float a, float b, float c, float d, float e, float f) override;
    // As SetMatrix, answering whether the matrix was applied (false for non-finite values).
    bool ApplyMatrix(float a, float b, float c, float d, float e, float f);
    void GetTransformScale(float& scaleX, float& scaleY) override;
    void SetSize(int32_t width, int32_t height) override;

    // ---- Images, surfaces and bitmap targets: not drawn yet; they answer nothing.
    TGlimmetImageHandle LoadImage(const std::string& fileName) override;
    TGlimmetImageHandle CreateImageFromPixels(int32_t width, int32_t height, const uint8_t* pixels,
                                              int32_t stride) override;
    void FreeImage(TGlimmetImageHandle image) override;
    void GetImageSize(TGlimmetImageHandle image, float& width, float& height) override;
    void DrawImage(TGlimmetImageHandle image, float x, float y, float width, float height) override;
    void BeginBitmapDraw(int32_t width, int32_t height, const TGlimmetWebColor& background) override;
    void EndBitmapDraw() override;

    // ---- Gradients and paths (Glimmet.Canvas.Cairo.Paths.cpp, .Gradients.cpp).
    void FillLinearGradient(const TGlimmetBorderRadii& radii, const TGlimmetLinearGradientLayer& gradient, float x,
                            float y, float width, float height) override;
    void FillRadialGradient(const TGlimmetBorderRadii& radii, const TGlimmetRadialGradientLayer& gradient, float x,
                            float y, float width, float height) override;
    void FillConicGradient(const TGlimmetBorderRadii& radii, const TGlimmetConicGradientLayer& gradient, float x,
                           float y, float width, float height) override;
    void BeginPath() override;
    void MoveTo(float x, float y) override;
    void LineTo(float x, float y) override;
    void CurveTo(float x1, float y1, float x2, float y2, float x, float y) override;
    void ClosePath() override;
    void FillPath(const TGlimmetWebColor& colour, bool evenOdd) override;
    void StrokePath(const TGlimmetWebColor& colour, float lineWidth) override;
    void FillAndStrokePath(const TGlimmetWebColor& fill, const TGlimmetWebColor& stroke, bool evenOdd,
                           float lineWidth) override;
    void EndPath() override;
    void ClipToPath(bool evenOdd) override;
    void FillPathLinearGradient(const TGlimmetLinearGradientLayer& gradient, bool evenOdd) override;
    void FillPathRadialGradient(const TGlimmetRadialGradientLayer& gradient, bool evenOdd) override;
    void StrokePathLinearGradient(const TGlimmetLinearGradientLayer& gradient, float lineWidth) override;
    void StrokePathRadialGradient(const TGlimmetRadialGradientLayer& gradient, float lineWidth) override;

    // ---- Fonts and text (Glimmet.Canvas.Cairo.Text.cpp).
    float MeasureText(std::string_view text, TGlimmetFont font) override;
    void DeleteFont(TGlimmetFont font) override;
    TGlimmetFont CreateFont(const TGlimmetFontDescription& description, TGlimmetFontMetrics& metrics) override;
    bool AddMemoryFont(std::span<const uint8_t> data, TGlimmetMemoryFont& handle) override;
    void RemoveMemoryFont(TGlimmetMemoryFont handle) override;
    void DrawText(std::string_view text, TGlimmetFont font, const TGlimmetWebColor& colour, float x, float y,
                  float boxWidth, float boxHeight) override;
    bool BreakTextLines(std::string_view text, TGlimmetFont font, bool rightToLeft, TGlimmetTextEnds& ends,
                        float maxWidth) override;
    void DrawTextSimple(std::string_view text, TGlimmetFont font, const TGlimmetWebColor& colour, bool rightToLeft,
                        float x, float y) override;
    void DrawTextBaseline(std::string_view text, TGlimmetFont font, const TGlimmetFontMetrics& metrics,
                          const TGlimmetWebColor& colour, float x, float y) override;
    void StrokeText(std::string_view text, TGlimmetFont font, const TGlimmetFontMetrics& metrics,
                    const TGlimmetWebColor& colour, float strokeWidth, float x, float y) override;
    // Whether fontconfig lists a family of exactly that name (never a closest match).
    bool IsFontInstalled(const std::string& family);

    // ---- Shared by the canvas's files.
    // The paint's context; nullptr outside a drawing.
    cairo_t* Context() const { return cr_; }
    // Canvas scale times the target surface's device scale.
    double DeviceScale() const;
    TCairoSnappedRect SnapRect(float x, float y, float width, float height) const;
    // Adds the rounded rectangle as one closed figure to the context's path (a corner is
    // round only when both its radii are above 0; callers fit the radii to the box).
    void AddRoundedRectPath(const TGlimmetBorderRadii& radii, float x, float y, float width, float height);
    static void SetSourceColour(cairo_t* cr, const TGlimmetWebColor& colour);
    // Whether one more entry can be pushed onto cairo's state.
    bool CanPushLayer() const;
    // cairo_save, then the clip of the context's current path (cleared afterwards); records
    // a layer entry. Records a placeholder when no entry can be pushed.
    void PushPathClip(cairo_fill_rule_t rule);
    void PopLayerEntry();
    void PopToBase();
    // Floating-point exceptions are held (not raised, flags kept apart) while drawing,
    // measuring and creating fonts; nests, switching only at the outermost level.
    void MaskFloatExceptions();
    void RestoreFloatExceptions();
    // The canvas's current matrix (the scale at BeginPaint, then every SetMatrix).
    const cairo_matrix_t& Transform() const { return transform_; }
    void SetTransform(const cairo_matrix_t& matrix);
    // The text system, made on first use; only the text operations reach it, each under the
    // process-wide font lock (Glimmet.Canvas.Cairo.TextCanvas.cpp).
    TCairoTextSystem& Text();
    // Frees the text system under that lock.
    void FreeText();

protected:
    void DoSaveState() override;
    void DoRestoreState() override;

private:
    enum class TLayerKind : uint8_t {
        lkNothing = 0,  // nothing to undo
        lkClip = 1,     // a rectangle clip inside a cairo_save
        lkLayer = 2,    // a group (opacity) or a path clip inside a cairo_save
    };
    struct TLayerEntry {
        TLayerKind kind = TLayerKind::lkNothing;
        bool group = false;  // pushed with cairo_push_group, painted at the pop
        float opacity = 1;
        cairo_operator_t blend = CAIRO_OPERATOR_OVER;  // how the group is painted
    };
    struct TSavedState {
        cairo_matrix_t transform;
        int32_t layerDepth = 0;
    };
    // Records an entry at the current depth (beyond kMaxLayerEntries only counted).
    void RecordLayer(const TLayerEntry& entry);

    // Sets the transform on the context, after the context's own matrix at BeginPaint. A
    // matrix cairo cannot invert would put the caller's context into a lasting error, so
    // drawing under one is sent far off the target instead.
    void ApplyTransformToContext();
    // Undoes one recorded entry on the context.
    void UndoLayer(const TLayerEntry& entry);
    // Whether a shape in the colour can be drawn now: painting, a visible colour and a
    // transform cairo can use.
    bool CanDraw(const TGlimmetWebColor& colour) const;
    // Adds the rectangle (user coordinates) to the context's path, cut to the visible area
    // when its corners lie beyond what cairo holds; false when nothing of it is left.
    bool AddSafeRectangle(double left, double top, double right, double bottom, double margin);
    bool transformParked_ = false;  // the transform is one cairo cannot invert

    cairo_t* cr_ = nullptr;  // not owned
    cairo_matrix_t baseMatrix_;  // the context's matrix when the paint began
    int32_t width_ = 800, height_ = 600;
    cairo_matrix_t transform_;
    std::array<TSavedState, kMaxSavedStates> savedStates_{};
    int32_t savedStateCount_ = 0;
    std::array<TLayerEntry, kMaxLayerEntries> layers_{};
    int32_t layerDepth_ = 0;
    int32_t baseDepth_ = 0;
    int32_t floatMaskNesting_ = 0;
    std::fenv_t savedFloatEnvironment_{};

    // The path being built, kept apart from cairo's own path (other drawing between the
    // building operations would replace that) and replayed when it is consumed.
    enum class TPathOp : uint8_t { poMove, poLine, poCurve, poClose };
    struct TPathSegment {
        TPathOp op;
        float x1, y1, x2, y2, x3, y3;
    };
    std::vector<TPathSegment> path_;
    bool pathStarted_ = false;  // BeginPath or a first MoveTo
    bool figureOpen_ = false;
    bool hasStart_ = false;
    float startX_ = 0, startY_ = 0;
    void ReleasePath();
    // Begins a figure at the last figure's start after a close (Glimmet.Canvas.Cairo.Paths.cpp).
    void EnsureFigure();
    // How the path can be given to cairo: not at all (none begun), as an empty path (a
    // coordinate that is no number), whole, or cut to the visible area (it reaches past
    // what cairo's coordinates hold).
    enum class TPathFit : uint8_t { pfNone, pfEmpty, pfWhole, pfCut };
    TPathFit FitPath() const;
    // Adds the path to the context's path as it is.
    void AddWholePath();
    // The path's length in user units, curves counted by their control polygons.
    double PathLength() const;
    // Adds the path's figures cut to the visible area widened by the margin, as areas.
    void AddCutArea(double margin);
    // The stroke style of paths from the line state, at that width.
    void ApplyPathStroke(double lineWidth);
    // Strokes the path cut to the visible area, with the current source and stroke style;
    // dashes keep their places along the cut figures.
    void StrokeCutPath(double lineWidth);
    // Fills and then strokes the path with the patterns (nullptr: that part is not drawn)
    // and consumes it; nothing at all outside a drawing.
    void PaintPath(cairo_pattern_t* fill, bool evenOdd, cairo_pattern_t* stroke, float lineWidth);
    // Fills the box with the pattern: its rounded path when a radius is above 0, else its
    // snapped rectangle (Glimmet.Canvas.Cairo.Gradients.cpp).
    void FillBoxWithPattern(cairo_pattern_t* pattern, const TGlimmetBorderRadii& radii, float x, float y,
                            float width, float height);

    std::unique_ptr<TCairoTextSystem> text_;
};

}  // namespace quenvail::html
