#pragma once
// The engine's abstract drawing surface. Every pixel of the HTML views, the SVG renderer and
// the tree control goes through the virtual operations of TGlimmetCanvas; the abstract class
// supplies the defaults named beside each slot and a few operations built on the others
// (the per-font width cache, the shared fonts, surface limits, image tiling and export).
//
// Contract of every implementation:
// - Font and image handles are opaque 64-bit values, 0 for none. A font handle is never
//   reused while the canvas lives: the width cache is keyed by handle, and a recycled
//   handle would answer the widths of the font it once named.
// - Colours whose alpha is 0 draw nothing.
// - Coordinates and sizes are pixels of the current target, transformed by the current
//   matrix and the drawing scale.
// - Pushes (states, opacity, masks, blend modes, clips) nest: each is undone by its pop, or
//   clips by the RestoreState of an enclosing SaveState, last in, first out.
// - The destructor of an implementation calls ReleaseSharedFonts() first, while its
//   DeleteFont can still run.
// A canvas is used by one thread at a time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/base/Glimmet.Borders.h"
#include "html/base/Glimmet.CanvasHandles.h"
#include "html/base/Glimmet.FontDescription.h"
#include "html/base/Glimmet.Types.h"
#include "html/base/Glimmet.WebColor.h"
#include "html/media/Glimmet.AnimatedImage.h"
#include "html/media/Glimmet.GradientLayer.h"
#include "platform/rtl/Rtl.Streams.h"

namespace quenvail::html {

// A created font with its measures.
struct TGlimmetSharedFont {
    TGlimmetFont font = 0;
    TGlimmetFontMetrics metrics;
};

// Byte offsets into a UTF-8 text, one per laid-out line: the offset just after the line.
using TGlimmetTextEnds = std::vector<int32_t>;

// An off-screen 32-bit pixel surface that a canvas creates: blue, green, red, alpha bytes,
// premultiplied alpha, rows top-down, stride width x 4.
class TGlimmetSurface {
public:
    // Raises rtl::EArgumentException for a negative size or a stride past 32 bits.
    TGlimmetSurface(int32_t width, int32_t height) : width_(width), height_(height), stride_(StrideOf(width, height)) {}
    virtual ~TGlimmetSurface() = default;
    TGlimmetSurface(const TGlimmetSurface&) = delete;
    TGlimmetSurface& operator=(const TGlimmetSurface&) = delete;

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t Stride() const { return stride_; }

    // The first pixel; nullptr when the surface got no memory.
    virtual uint8_t* Pixels() = 0;
    // Copies the surface onto a paint target: opaque false blends the premultiplied pixels
    // over the destination; opaque true copies them, stretched when the size differs.
    virtual void DrawTo(TGlimmetPaintTarget target, int32_t x, int32_t y, int32_t width, int32_t height,
                        bool opaque) = 0;

private:
    static int32_t StrideOf(int32_t width, int32_t height) {
        if (width < 0 || height < 0 || width > INT32_MAX / 4)
            throw rtl::EArgumentException("surface size out of range");
        return width * 4;
    }

    int32_t width_;
    int32_t height_;
    int32_t stride_;
};

// Blend modes of PushBlendMode, in CSS order.
enum class TGlimmetBlendMode : uint8_t {
    bmNormal = 0, bmMultiply = 1, bmScreen = 2, bmOverlay = 3, bmDarken = 4, bmLighten = 5,
    bmColorDodge = 6, bmColorBurn = 7, bmHardLight = 8, bmSoftLight = 9, bmDifference = 10,
    bmExclusion = 11, bmHue = 12, bmSaturation = 13, bmColor = 14, bmLuminosity = 15
};

class TGlimmetCanvas {
public:
    // Saved states beyond this depth are only counted (see SaveState).
    static constexpr int32_t kMaxSavedStates = 64;
    // A font's width cache is emptied before it would hold more than this many texts.
    static constexpr size_t kTextWidthCacheLimit = 4096;
    // Surfaces hold at most this many pixels (8192 x 8192).
    static constexpr int64_t kMaxSurfacePixels = 67108864;
    // The box DrawTextUnbounded lays text out in.
    static constexpr float kUnboundedTextBox = 1000000;
    // Tiling repeats a tiny tile into a bigger one at most this many times over; each bitmap
    // lives until the tiling from it ends.
    static constexpr int32_t kMaxPreTileDepth = 3;

    TGlimmetCanvas();
    virtual ~TGlimmetCanvas();
    TGlimmetCanvas(const TGlimmetCanvas&) = delete;
    TGlimmetCanvas& operator=(const TGlimmetCanvas&) = delete;

    // Unique per created canvas in this process.
    uint32_t CanvasNumber() const { return canvasNumber_; }
    float Scale() const { return scale_; }
    uint8_t LineCap() const { return lineCap_; }    // 0 butt, 1 round, 2 square
    uint8_t LineJoin() const { return lineJoin_; }  // 0 miter, 1 round, 2 bevel
    const std::vector<float>& LineDash() const { return lineDash_; }  // empty: solid
    float LineDashOffset() const { return lineDashOffset_; }

    // The advance width of the text, cached per font; a miss calls MeasureText.
    float TextWidth(std::string_view text, TGlimmetFont font);
    // Drops the font's width cache, then DeleteFont.
    void FreeFont(TGlimmetFont font);
    // The canvas's font for the description's key, made by CreateFont on a miss; 0 when it
    // cannot be made (and tried again next time). The canvas owns it.
    TGlimmetFont GetSharedFont(const TGlimmetFontDescription& description, TGlimmetFontMetrics& metrics);
    // A surface of 1 .. kMaxSurfacePixels pixels with its memory, or nullptr.
    std::unique_ptr<TGlimmetSurface> NewSurface(int32_t width, int32_t height);
    void DrawTextUnbounded(std::string_view text, TGlimmetFont font, const TGlimmetWebColor& colour, float x,
                           float y);
    void FillRoundRectUniform(const TGlimmetWebColor& colour, float x, float y, float width, float height,
                              float radius);

    // Pushes the current matrix and clip depth. Only the first kMaxSavedStates nested saves
    // reach the implementation; deeper ones are counted, and their restores do nothing, so an
    // outer state is never popped early.
    void SaveState();
    // Pops what the matching SaveState pushed; nothing when no state is saved.
    void RestoreState();

    // ---- Virtual operations, in slot order.

    // UTF-8 text's advance width in the font.
    virtual float MeasureText(std::string_view text, TGlimmetFont font) = 0;
    // Releases a font made by CreateFont.
    virtual void DeleteFont(TGlimmetFont font) = 0;
    virtual std::unique_ptr<TGlimmetSurface> CreateSurface(int32_t width, int32_t height);
    // The pixels of the bitmap target (BeginBitmapDraw), premultiplied B, G, R, A rows; the
    // caller returns them with FreePixels. Default false with nullptr and zeros.
    virtual bool ReadPixels(uint8_t*& pixels, int32_t& width, int32_t& height, int32_t& stride);
    virtual void FreePixels(uint8_t* pixels);
    // Starts a window paint over the size of SetSize at the scale of SetScale.
    virtual void BeginPaint(TGlimmetPaintTarget target) = 0;
    virtual void EndPaint() = 0;
    virtual float GetDeviceScale(TGlimmetPaintTarget target);
    // Makes the surface the drawing target (the previous target's state is kept).
    virtual bool BeginSurfaceDraw(TGlimmetSurface& surface, float scale);
    virtual void EndSurfaceDraw();
    // Fills the current surface target; only while drawing into a surface.
    virtual void Clear(const TGlimmetWebColor& colour);
    virtual void DrawSurface(TGlimmetSurface& surface, float x, float y, float width, float height, float opacity);

protected:
    // SaveState and RestoreState of the implementation, reached only within the depth limit.
    virtual void DoSaveState() = 0;
    virtual void DoRestoreState() = 0;

public:
    // A group drawn with the opacity 0..1.
    virtual void PushOpacity(float opacity);
    virtual void PopOpacity();
    // A group masked by the image stretched to the rectangle; its red channel is the coverage.
    virtual void PushImageMask(TGlimmetImageHandle image, float x, float y, float width, float height);
    virtual void PopMask();
    // Paints the next shape with a paint server of the caller's; false when not supported.
    virtual bool BeginShapePaint(const void* paint);
    virtual void EndShapePaint();
    // A group composited with the blend mode; whether it was started.
    virtual bool PushBlendMode(TGlimmetBlendMode mode);
    virtual void PopBlendMode();
    virtual void SetLineStyle(uint8_t cap, uint8_t join);
    virtual void SetLineDash(std::span<const float> dashes, float offset);
    virtual void ClearLineDash();
    // Intersects the clip with the box, rounded when any radius is above 0; undone by
    // RestoreState.
    virtual void PushClip(const TGlimmetPosition& box, const TGlimmetBorderRadii& radii) = 0;
    virtual void FillRect(const TGlimmetWebColor& colour, float x, float y, float width, float height) = 0;
    // A plain rectangle when no radius is above 0.
    virtual void FillRoundRect(const TGlimmetBorderRadii& radii, const TGlimmetWebColor& colour, float x, float y,
                               float width, float height) = 0;
    virtual void FillLinearGradient(const TGlimmetBorderRadii& radii, const TGlimmetLinearGradientLayer& gradient,
                                    float x, float y, float width, float height) = 0;
    virtual void FillRadialGradient(const TGlimmetBorderRadii& radii, const TGlimmetRadialGradientLayer& gradient,
                                    float x, float y, float width, float height) = 0;
    virtual void FillConicGradient(const TGlimmetBorderRadii& radii, const TGlimmetConicGradientLayer& gradient,
                                   float x, float y, float width, float height) = 0;
    virtual void DrawBorders(const TGlimmetBorders& borders, const TGlimmetPosition& box, bool root) = 0;
    // Fills the metrics; 0 when the font cannot be made. Never returns a handle given before.
    virtual TGlimmetFont CreateFont(const TGlimmetFontDescription& description, TGlimmetFontMetrics& metrics) = 0;
    // Registers a font file held in memory (web fonts); default false with handle 0.
    virtual bool AddMemoryFont(std::span<const uint8_t> data, TGlimmetMemoryFont& handle);
    virtual void RemoveMemoryFont(TGlimmetMemoryFont handle);
    // The family name the font set gives a memory font, the name text layout finds it by;
    // default empty (not known).
    virtual std::string MemoryFontFamily(TGlimmetMemoryFont handle);
    // UTF-8 text laid out in the box whose top left is (x, y).
    virtual void DrawText(std::string_view text, TGlimmetFont font, const TGlimmetWebColor& colour, float x, float y,
                          float boxWidth, float boxHeight) = 0;
    // Wraps the text within maxWidth; ends gets one entry per line (the last is the text's
    // byte length). Default false with empty ends.
    virtual bool BreakTextLines(std::string_view text, TGlimmetFont font, bool rightToLeft, TGlimmetTextEnds& ends,
                                float maxWidth);
    // Default DrawTextUnbounded; the direction is not used.
    virtual void DrawTextSimple(std::string_view text, TGlimmetFont font, const TGlimmetWebColor& colour,
                                bool rightToLeft, float x, float y);
    // The baseline at y. Default DrawText in a box from y - ascent, one line high.
    virtual void DrawTextBaseline(std::string_view text, TGlimmetFont font, const TGlimmetFontMetrics& metrics,
                                  const TGlimmetWebColor& colour, float x, float y);
    // Strokes the glyph outlines (baseline at y); nothing for a width of 0 or less.
    virtual void StrokeText(std::string_view text, TGlimmetFont font, const TGlimmetFontMetrics& metrics,
                            const TGlimmetWebColor& colour, float strokeWidth, float x, float y);
    // Points to pixels (x 96 / 72).
    virtual float PtToPx(float points) = 0;
    virtual TGlimmetImageHandle LoadImage(const std::string& fileName) = 0;
    // From 32-bit premultiplied B, G, R, A pixels; the canvas copies them.
    virtual TGlimmetImageHandle CreateImageFromPixels(int32_t width, int32_t height, const uint8_t* pixels,
                                                      int32_t stride) = 0;
    virtual void FreeImage(TGlimmetImageHandle image) = 0;
    // 0 and 0 for nil.
    virtual void GetImageSize(TGlimmetImageHandle image, float& width, float& height) = 0;
    // True with the width-to-height ratio of an image without a fixed size of its own (a
    // scalable SVG picture). Default false with 0.
    virtual bool GetImageAspectRatio(TGlimmetImageHandle image, float& ratio);
    // Stretched to the rectangle.
    virtual void DrawImage(TGlimmetImageHandle image, float x, float y, float width, float height) = 0;
    // The image once per tile, tiles laid from the origin, over the area; the caller clips.
    virtual void DrawImageTiled(TGlimmetImageHandle image, float originX, float originY, float tileWidth,
                                float tileHeight, float areaX, float areaY, float areaWidth, float areaHeight);
    // Default: the registered pixel loader, then CreateImageFromPixels; 0 when it fails.
    virtual TGlimmetImageHandle LoadImageFromStream(rtl::TStream& stream);
    // Default: opens the file for reading and calls LoadImageFromStream; 0 when the file
    // cannot be opened.
    virtual TGlimmetImageHandle LoadImageFromFile(const std::string& fileName);
    // From SVG text in memory; default 0.
    virtual TGlimmetImageHandle LoadSvgImage(std::span<const uint8_t> data);
    // The object behind an image (an SVG picture's renderer, as a `TGlimmetSvgRendererBase*`);
    // default nullptr.
    virtual void* GetImageObject(TGlimmetImageHandle image);
    // Default: the registered animation decoders; one canvas image per frame. nullptr for a
    // null stream, an unknown format or a frame that cannot be made.
    virtual std::unique_ptr<TGlimmetAnimatedImage> LoadAnimatedImage(rtl::TStream* stream);
    // Drawing into a new transparent bitmap of that pixel size, one at a time; default false.
    virtual bool BeginOffscreen(int32_t width, int32_t height);
    // Ends it and gives the bitmap as an image; default 0.
    virtual TGlimmetImageHandle EndOffscreen();
    // The lengths of the current matrix's column vectors; default 1 and 1.
    virtual void GetTransformScale(float& scaleX, float& scaleY);
    // Drawing into a pixel bitmap cleared to the colour (ending an earlier one) for export.
    virtual void BeginBitmapDraw(int32_t width, int32_t height, const TGlimmetWebColor& background) = 0;
    virtual void EndBitmapDraw() = 0;
    // The bitmap target as PNG or BMP; nothing without one.
    virtual void SaveAsPng(rtl::TStream& stream);
    // Creates or truncates the file; raises rtl::EOSError when it cannot.
    virtual void SaveAsPngFile(const std::string& fileName);
    virtual void SaveAsBmp(rtl::TStream& stream);
    virtual void SaveAsBmpFile(const std::string& fileName);
    // The ellipse inscribed in the rectangle.
    virtual void FillEllipse(const TGlimmetWebColor& colour, float x, float y, float width, float height) = 0;
    virtual void DrawEllipse(const TGlimmetWebColor& colour, float x, float y, float width, float height,
                             float lineWidth) = 0;
    virtual void DrawRectangle(const TGlimmetWebColor& colour, float x, float y, float width, float height,
                               float lineWidth) = 0;
    // style is the text-decoration-style index: 2 dotted, 3 dashed, others solid.
    virtual void DrawLine(const TGlimmetWebColor& colour, uint8_t style, float x1, float y1, float x2, float y2,
                          float lineWidth) = 0;
    // Open polyline through x, y pairs, round caps and joins; nothing for fewer than 2 points.
    virtual void DrawPolyline(std::span<const float> coordinates, const TGlimmetWebColor& colour,
                              float lineWidth) = 0;
    // Starts a new, empty path (dropping one not drawn).
    virtual void BeginPath();
    virtual void MoveTo(float x, float y);
    virtual void LineTo(float x, float y);
    // A cubic Bezier segment.
    virtual void CurveTo(float x1, float y1, float x2, float y2, float x, float y);
    virtual void ClosePath();
    // Fills and ends the path: non-zero winding unless even-odd.
    virtual void FillPath(const TGlimmetWebColor& colour, bool evenOdd);
    // Strokes and ends the path with the stored cap, join and dashes.
    virtual void StrokePath(const TGlimmetWebColor& colour, float lineWidth);
    virtual void FillAndStrokePath(const TGlimmetWebColor& fill, const TGlimmetWebColor& stroke, bool evenOdd,
                                   float lineWidth);
    // Drops the path; default BeginPath.
    virtual void EndPath();
    // Intersects the clip with the path and ends it; undone by RestoreState.
    virtual void ClipToPath(bool evenOdd);
    // Default: clips to the path inside a saved state and fills the clip with the gradient.
    virtual void FillPathLinearGradient(const TGlimmetLinearGradientLayer& gradient, bool evenOdd);
    virtual void FillPathRadialGradient(const TGlimmetRadialGradientLayer& gradient, bool evenOdd);
    // Default EndPath: nothing is drawn.
    virtual void StrokePathLinearGradient(const TGlimmetLinearGradientLayer& gradient, float lineWidth);
    virtual void StrokePathRadialGradient(const TGlimmetRadialGradientLayer& gradient, float lineWidth);
    // The current matrix (x' = a x + c y + e, y' = b x + d y + f) over the drawing scale.
    virtual void SetMatrix(float a, float b, float c, float d, float e, float f);
    virtual bool SupportsTransforms();
    // The pixel size of the window target.
    virtual void SetSize(int32_t width, int32_t height);
    // The drawing scale: device pixels per engine pixel.
    virtual void SetScale(float scale);

protected:
    // Releases every shared font through FreeFont; each implementation's destructor calls it
    // first, since DeleteFont cannot be reached from this class's destructor.
    void ReleaseSharedFonts();
    // For implementations that switch targets and keep the depth per target.
    int32_t SavedStateDepth() const { return savedStateDepth_; }
    void SetSavedStateDepth(int32_t depth) { savedStateDepth_ = depth; }
    // Where the first tile of a grid laid from the origin starts, at or before the edge and
    // within one tile of it, however far away the origin lies.
    static double TileGridStart(double edge, double origin, double tile);

private:
    // Heterogeneous lookup: a string_view finds a stored std::string without a copy.
    struct TTextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using TWidthCache = std::unordered_map<std::string, float, TTextHash, std::equal_to<>>;

    // WritePixelsAsPng or WritePixelsAsBmp.
    using TPixelWriter = bool (*)(rtl::TStream& stream, const uint8_t* pixels, int32_t width, int32_t height,
                                  int32_t stride);
    // ReadPixels, then the writer over them; the pixels go back through FreePixels however
    // the writing ends.
    void SaveReadPixels(rtl::TStream& stream, TPixelWriter write);
    void DrawTilesPlain(TGlimmetImageHandle image, double originX, double originY, double tileWidth,
                        double tileHeight, double areaX, double areaY, double areaWidth, double areaHeight);

    std::unordered_map<TGlimmetFont, TWidthCache> textWidthCache_;
    std::unordered_map<std::string, TGlimmetSharedFont> sharedFonts_;
    uint32_t canvasNumber_;
    float scale_ = 1;
    uint8_t lineCap_ = 0;
    uint8_t lineJoin_ = 0;
    std::vector<float> lineDash_;
    float lineDashOffset_ = 0;
    int32_t savedStateDepth_ = 0;
    // How many pre-tiled bitmaps the tiling in progress is drawing from (each alive until the
    // tiling from it ends).
    int32_t preTileDepth_ = 0;
};

// How many canvases this process has created (the last canvas number given).
uint32_t CanvasesCreated();

}  // namespace quenvail::html
