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
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/canvas/Glimmet.Canvas.h"

namespace quenvail::html {

class TCairoTextSystem;  // fonts and text of one canvas (Glimmet.Canvas.Cairo.Text.h)
struct TCairoImage;      // one image (Glimmet.Canvas.Cairo.Images.h)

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
    // A group painted through the bitmap image's red channel (its coverage), the image
    // stretched over the rectangle; an image that cannot mask leaves a placeholder entry.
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
    // The current matrix's column lengths times the target surface's device scale, so that
    // bitmaps made for the drawing get device pixels.
    void GetTransformScale(float& scaleX, float& scaleY) override;
    void SetSize(int32_t width, int32_t height) override;
    // The entries on the clip and layer stack and the saved states: a drawing that pops what
    // it pushes leaves both where it found them.
    int32_t LayerDepth() const { return layerDepth_; }
    int32_t SavedStateCount() const { return savedStateCount_; }

    // ---- Images (Glimmet.Canvas.Cairo.Images.cpp): premultiplied ARGB32 image surfaces or
    // SVG documents drawn as vectors at every draw. Handles are numbers that are never given
    // twice, so a freed or foreign handle finds nothing.
    // Reads a POSIX path: ".svg" (by lower-cased extension) as SVG text, anything else
    // through LoadImageFromStream. Files over kMaxImageFileBytes, empty ones and pictures
    // under 12 bytes are refused unread.
    TGlimmetImageHandle LoadImage(const std::string& fileName) override;
    TGlimmetImageHandle CreateImageFromPixels(int32_t width, int32_t height, const uint8_t* pixels,
                                              int32_t stride) override;
    void FreeImage(TGlimmetImageHandle image) override;
    void GetImageSize(TGlimmetImageHandle image, float& width, float& height) override;
    bool GetImageAspectRatio(TGlimmetImageHandle image, float& ratio) override;
    void DrawImage(TGlimmetImageHandle image, float x, float y, float width, float height) override;
    void DrawImageTiled(TGlimmetImageHandle image, float originX, float originY, float tileWidth, float tileHeight,
                        float areaX, float areaY, float areaWidth, float areaHeight) override;
    TGlimmetImageHandle LoadSvgImage(std::span<const uint8_t> data) override;
    void* GetImageObject(TGlimmetImageHandle image) override;

    // ---- Surfaces, off-screen images and the bitmap target (Glimmet.Canvas.Cairo.Surfaces.cpp).
    // A surface and an off-screen image are drawn on a context of their own, nested in what
    // was drawn before: the outer context, matrix, size, scale and saved states are kept and
    // the base depth raised, so that nothing inside pops an outer entry.
    std::unique_ptr<TGlimmetSurface> CreateSurface(int32_t width, int32_t height) override;
    bool BeginSurfaceDraw(TGlimmetSurface& surface, float scale) override;
    void EndSurfaceDraw() override;
    void Clear(const TGlimmetWebColor& colour) override;
    void DrawSurface(TGlimmetSurface& surface, float x, float y, float width, float height, float opacity) override;
    bool BeginOffscreen(int32_t width, int32_t height) override;
    TGlimmetImageHandle EndOffscreen() override;
    // Ends a paint in progress first: the bitmap target is drawn alone.
    void BeginBitmapDraw(int32_t width, int32_t height, const TGlimmetWebColor& background) override;
    void EndBitmapDraw() override;
    bool ReadPixels(uint8_t*& pixels, int32_t& width, int32_t& height, int32_t& stride) override;
    void FreePixels(uint8_t* pixels) override;

    // Files LoadImage reads at most.
    static constexpr int64_t kMaxImageFileBytes = int64_t{256} * 1024 * 1024;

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
    // The family fontconfig reports for the memory font's file in this canvas's font set.
    std::string MemoryFontFamily(TGlimmetMemoryFont handle) override;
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
    // The stroke defaults of shapes: flat caps, mitred joins with the limit of 10 half widths,
    // solid.
    static void SetPlainStroke(cairo_t* cr, double width);
    // The dots (style 2) or dashes (style 3) of DrawLine at that width on the context: round
    // caps and joins, dots one every two widths, dashes two widths long with equal gaps.
    static void SetLineDots(cairo_t* cr, uint8_t style, double width, double offset);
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
        cairo_pattern_t* mask = nullptr;  // owned: the group is painted through it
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

    // Borders (Glimmet.Canvas.Cairo.Borders.cpp).
    int32_t borderPass_ = 0;  // 1 or 2 during the two passes of groove and ridge
    // Adds the rounded rectangle at fraction t of the border widths, then the one at t2
    // unless it is below 0; filled even-odd, two of them make a ring.
    void AddBorderRingPath(const TGlimmetBorders& borders, const TGlimmetPosition& box, double t1, double t2);
    // Fills the side's ring (its halves in a groove or ridge pass, thirds when double).
    void FillBorderRing(const TGlimmetBorders& borders, const TGlimmetBorderSide& side, const TGlimmetPosition& box);
    // Strokes a straight dotted or dashed side with its pattern fitted to the length.
    void DrawBorderLine(const TGlimmetBorderSide& side, double x1, double y1, double x2, double y2);
    // Runs the drawing inside the clip of the quadrilateral when it can be pushed; the clip
    // attempt's entry is popped however the drawing ends.
    void InQuadClip(const double (&points)[4][2], const std::function<void()>& draw);

    // Images by handle (Glimmet.Canvas.Cairo.Images.cpp).
    std::unordered_map<TGlimmetImageHandle, std::unique_ptr<TCairoImage>> images_;
    TGlimmetImageHandle lastImage_ = 0;
    TCairoImage* FindImage(TGlimmetImageHandle image) const;
    TGlimmetImageHandle AddImage(std::unique_ptr<TCairoImage> image);
    // Fills the snapped rectangle with the bitmap stretched over it.
    void PaintBitmap(cairo_surface_t* bitmap, const TCairoSnappedRect& rect, cairo_filter_t filter, double alpha);

    // Nested drawings, innermost last (Glimmet.Canvas.Cairo.Surfaces.cpp).
    enum class TNestedKind : uint8_t { nkSurface, nkOffscreen };
    struct TNestedDrawing {
        TNestedKind kind = TNestedKind::nkSurface;
        cairo_surface_t* target = nullptr;  // owned (a reference)
        // What the drawing replaced.
        cairo_t* outerContext = nullptr;
        cairo_matrix_t outerBaseMatrix{}, outerTransform{};
        bool outerParked = false;
        int32_t outerSavedStates = 0, outerSavedStateDepth = 0, outerBaseDepth = 0;
        int32_t outerWidth = 0, outerHeight = 0;
        float outerScale = 1;
    };
    std::vector<TNestedDrawing> nested_;
    TGlimmetSurface* drawnSurface_ = nullptr;  // the surface being drawn into
    // Switches drawing to a new context on the target, nested in the current drawing.
    bool BeginNested(TNestedKind kind, cairo_surface_t* target, int32_t width, int32_t height);
    // Ends the innermost nested drawing and answers its target (a reference the caller owns).
    cairo_surface_t* EndNested();
    // Ends the drawings nested inside the innermost one of the kind, then that one; nullptr
    // when none of the kind is open.
    cairo_surface_t* EndNestedOfKind(TNestedKind kind);
    void EndAllNested();
    // The bitmap target: its surface, and whether it is still being drawn.
    cairo_surface_t* bitmapTarget_ = nullptr;
    bool bitmapActive_ = false;
    void EndBitmapTarget();
};

}  // namespace quenvail::html
