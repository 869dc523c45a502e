#pragma once
// A small immediate-mode drawing API for controls and paint handlers: a pen, a brush and a
// font, shapes, and line-oriented text (word wrap, alignment, end ellipsis, clipping,
// right-to-left lines) over an engine canvas that its owner binds for one paint. It holds no
// pixels: coordinates go to the engine canvas as they are, and the engine canvas carries the
// device scale.
//
// Texts are outside data: positions are 1-based byte indexes, cuts fall on grapheme
// boundaries, and bad UTF-8, NUL or control characters only ever measure and draw as the
// engine canvas shows them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.Types.h"
#include "html/base/Glimmet.WebColor.h"
#include "html/canvas/Glimmet.Canvas.h"

namespace quenvail::html {

enum class TGlimmetPenStyle : uint8_t { psSolid = 0, psDash = 1, psDot = 2, psNone = 3 };
enum class TGlimmetBrushStyle : uint8_t { bsSolid = 0, bsClear = 1 };

// Bits of TGlimmetDrawingFont::Style.
inline constexpr uint8_t kFontBold = 1;
inline constexpr uint8_t kFontItalic = 2;
inline constexpr uint8_t kFontUnderline = 4;
inline constexpr uint8_t kFontStrikeOut = 8;

class TGlimmetPen {
public:
    TGlimmetWebColor Color{0, 0, 0, 255};
    float Width = 1.0f;
    TGlimmetPenStyle Style = TGlimmetPenStyle::psSolid;
};

class TGlimmetBrush {
public:
    TGlimmetWebColor Color{255, 255, 255, 255};
    TGlimmetBrushStyle Style = TGlimmetBrushStyle::bsSolid;
};

class TGlimmetDrawingFont {
public:
    std::string Family = "sans-serif";
    float Size = 13.0f;
    uint8_t Style = 0;  // kFontBold, kFontItalic, kFontUnderline, kFontStrikeOut
    TGlimmetWebColor Color{0, 0, 0, 255};
};

// Alignment codes of TGlimmetTextFormat.
inline constexpr uint8_t kHorzAlignLeft = 0, kHorzAlignRight = 1, kHorzAlignCenter = 2;
inline constexpr uint8_t kVertAlignTop = 3, kVertAlignCenter = 5, kVertAlignBottom = 6;

struct TGlimmetTextFormat {
    uint8_t WordWrap = 1;
    uint8_t RightToLeft = 0;
    uint8_t HorzAlign = kHorzAlignLeft;  // other values: left
    uint8_t VertAlign = kVertAlignTop;   // other values: top
    uint8_t EndEllipsis = 0;
    uint8_t Clip = 1;
};

[[nodiscard]] TGlimmetTextFormat InitTextFormat();

struct TGlimmetTextLayoutLine {
    std::string Text;  // without trailing spaces and tabs
    float Width = 0;
};
using TGlimmetTextLayoutLines = std::vector<TGlimmetTextLayoutLine>;

// All zero when nothing could be measured.
struct TGlimmetTextLayoutResult {
    float Width = 0;       // widest line
    float Height = 0;      // LineCount x LineHeight
    float LineHeight = 0;
    float Ascent = 0;
    int32_t LineCount = 0;
    bool Truncated = false;  // lines dropped at the limit, or an ellipsis added
    bool Overflow = false;   // a box side not positive, or the text wider or taller than the box
};

// The position after the next word of the text from pos (1-based): before a cluster that
// follows a space or tab, between two clusters either of which may break on both sides (CJK),
// or after kMaxWordClusters clusters; length + 1 at the end.
int64_t NextWordBreak(std::string_view text, int64_t pos);

class TGlimmetDrawingCanvas {
public:
    static constexpr int32_t kMaxLines = 10000;
    static constexpr int32_t kMaxPrefixBoundaries = 4096;
    static constexpr int32_t kMaxWordClusters = 4096;
    static constexpr int32_t kFontCacheSize = 4;

    // Bound target, not owned; nullptr while unbound.
    TGlimmetCanvas* Target = nullptr;
    // The bound area for the paint handler's layout; no operation uses them.
    float Width = 0, Height = 0, Scale = 1;
    TGlimmetPen Pen;
    TGlimmetBrush Brush;
    TGlimmetDrawingFont Font;

    TGlimmetDrawingCanvas() = default;
    TGlimmetDrawingCanvas(const TGlimmetDrawingCanvas&) = delete;
    TGlimmetDrawingCanvas& operator=(const TGlimmetDrawingCanvas&) = delete;

    // ---- Binding and state.
    void SetTarget(TGlimmetCanvas* canvas) { SetTargetEx(canvas, 0, 0, 1.0f); }
    // Binding a canvas with another canvas number than the cache's empties the font cache.
    void SetTargetEx(TGlimmetCanvas* canvas, float width, float height, float scale);
    // The current font and the cache stay for the next binding.
    void ClearTarget() { Target = nullptr; }
    void SetSolidBrush(const TGlimmetWebColor& colour);
    void SetOutlinePen(const TGlimmetWebColor& colour, TGlimmetPenStyle style, float width);
    // An empty family is "sans-serif"; the style becomes exactly bold or nothing.
    void SetFont(const std::string& family, float size, const TGlimmetWebColor& colour, bool bold);

    // ---- Shapes.
    void Line(float x1, float y1, float x2, float y2);
    void FillRect(float x, float y, float width, float height);
    void Rectangle(float x, float y, float width, float height);
    void RoundRect(float x, float y, float width, float height, float radius);
    // Corner mask: 1 top-left, 2 top-right, 4 bottom-right, 8 bottom-left.
    void RoundRectEx(uint8_t corners, float x, float y, float width, float height, float radius);
    void Ellipse(float x, float y, float width, float height);
    void Circle(float cx, float cy, float r);
    void Polygon(std::span<const TGlimmetPoint> points);
    void Polyline(std::span<const TGlimmetPoint> points);
    void DrawImage(TGlimmetImageHandle image, float x, float y, float width, float height);
    void SaveState();
    void RestoreState();
    void ClipRect(float x, float y, float width, float height);

    // ---- Text.
    void TextOut(std::string_view text, float x, float y);
    float TextWidth(std::string_view text);
    float TextHeight();
    std::string ShortenText(std::string_view text, float maxWidth) { return ShortenTextEx(text, false, maxWidth); }
    // The text when it fits (force: with trailing control characters and spaces replaced by
    // "…"); else the longest grapheme prefix that fits together with "…".
    std::string ShortenTextEx(std::string_view text, bool forceEllipsis, float maxWidth);
    TGlimmetTextLayoutResult MeasureText(std::string_view text, const TGlimmetTextFormat& format, float boxWidth,
                                         float boxHeight);
    TGlimmetTextLayoutResult DrawText(std::string_view text, const TGlimmetTextFormat& format, float x, float y,
                                      float boxWidth, float boxHeight);

    // ---- Layout steps, open for the tests and the tree's text measuring.
    // The last grapheme boundary b in start .. end (1-based) whose bytes start .. b - 1 plus
    // the suffix fit in maxWidth, searched over at most kMaxPrefixBoundaries boundaries;
    // start when none does.
    int64_t FitPrefix(std::string_view text, int64_t start, int64_t end, std::string_view suffix, float maxWidth);
    // Lays the text out into lines (kept until the next layout).
    TGlimmetTextLayoutResult LayoutText(std::string_view text, const TGlimmetTextFormat& format, float boxWidth,
                                        float boxHeight);
    const TGlimmetTextLayoutLines& Lines() const { return lines_; }

private:
    struct TUsedFont {
        std::string Family;
        float Size = 0;
        uint8_t Style = 0;
        TGlimmetFont Font = 0;
        TGlimmetFontMetrics Metrics;
    };

    // Resolves the font for the target; false when there is no target or no font.
    bool SelectFont();
    uint8_t DashCode() const;
    void DrawDecorations(float x, float y, float width);
    float TrimmedWidth(std::string_view piece);
    void AddLayoutLine(std::string_view piece);
    void WrapWords(std::string_view paragraph, int32_t maxLines, float maxWidth);
    void WrapParagraph(std::string_view paragraph, bool rightToLeft, int32_t maxLines, float maxWidth);

    // The current font.
    TGlimmetFont font_ = 0;
    TGlimmetFontMetrics metrics_;
    std::string fontFamily_;
    float fontSize_ = 0;
    uint8_t fontStyle_ = 0;
    // Round-robin cache of the last distinct fonts of the canvas numbered cacheCanvas_.
    TUsedFont cache_[kFontCacheSize];
    int32_t cacheCount_ = 0;
    int32_t cacheNext_ = 0;
    uint32_t cacheCanvas_ = 0;
    TGlimmetTextLayoutLines lines_;
};

}  // namespace quenvail::html
