#pragma once
// Fonts and text of one cairo canvas, laid out by Pango over HarfBuzz and fontconfig.
//
// Every canvas has its own Pango contexts. The canvases made on one thread share that
// thread's Pango font map, so that a font found and loaded for one canvas is not looked up
// and loaded again for the next (the map lives until the thread's end and its last canvas
// are both gone); canvases made on different threads never share Pango's caches. cairo
// below them shares its font faces across the process, so the canvas calls in here only
// under one process-wide lock (SharedFontLock, Glimmet.Canvas.Cairo.TextCanvas.cpp).
// Layouts are made without hinted metrics and with unrounded glyph positions: a measured
// width is the exact sum of the advances, whatever the scale the text is drawn at later.
// Fonts loaded from memory go to files in a private folder and into this canvas's own
// fontconfig set, seen through a font map of the canvas's own; other canvases never see
// them.
//
// Texts are outside data: ill-formed UTF-8 and NUL bytes are laid out as U+FFFD, and every
// offset handed back counts the caller's bytes.

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pango.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.CanvasHandles.h"
#include "html/base/Glimmet.FontDescription.h"
#include "html/base/Glimmet.Types.h"
#include "html/base/Glimmet.WebColor.h"

namespace quenvail::html {

// A text as Pango gets it: valid UTF-8 without NUL, with the way back to the caller's bytes.
class TCairoLayoutText {
public:
    // Texts longer than this many bytes are not laid out (Pango counts in int); they are kept
    // as they are.
    static constexpr size_t kMaxLayoutBytes = 64 * 1024 * 1024;

    explicit TCairoLayoutText(std::string_view text);
    TCairoLayoutText(const TCairoLayoutText&) = delete;
    TCairoLayoutText& operator=(const TCairoLayoutText&) = delete;

    std::string_view Text() const { return text_; }
    // The caller's byte offset for an offset into Text() (the start of the caller's code
    // point or ill-formed sequence that became the byte there).
    int32_t OriginalOffset(int32_t offset) const;

private:
    std::string_view text_;
    std::string storage_;
    std::vector<int32_t> original_;  // empty when Text() is the caller's text itself
};

// How glyphs can be drawn on a context at a font size: not at all (the em would be far
// larger than the font engine takes), as glyphs, or filled as outlines (stretched far more
// along one axis than the other, which the glyph rasteriser fails on).
enum class TCairoGlyphRoute : uint8_t { grNone, grGlyphs, grOutlines };
TCairoGlyphRoute CairoGlyphRoute(cairo_t* cr, float size);

// The lock every text system is made, used and freed under.
std::mutex& SharedFontLock();

// A thread's font map, shared by the text systems made on that thread (Glimmet.Canvas.Cairo.Text.cpp).
class TCairoThreadFontMap;

class TCairoTextSystem {
public:
    // Font sizes are clamped to this many pixels: far beyond any text shown, and every glyph
    // drawn is rendered whole into cairo's glyph cache.
    static constexpr float kMaxFontSize = 2000;

    TCairoTextSystem();
    ~TCairoTextSystem();
    TCairoTextSystem(const TCairoTextSystem&) = delete;
    TCairoTextSystem& operator=(const TCairoTextSystem&) = delete;

    // 0 when the font map could not be made.
    TGlimmetFont CreateFont(const TGlimmetFontDescription& description, TGlimmetFontMetrics& metrics);
    void DeleteFont(TGlimmetFont font);
    // Whether this canvas's fontconfig set lists a family of exactly that name.
    bool IsFontInstalled(const std::string& family);

    float MeasureText(std::string_view text, TGlimmetFont font);
    void DrawText(cairo_t* cr, std::string_view text, TGlimmetFont font, const TGlimmetWebColor& colour, float x,
                  float y);
    // False for an unknown or small-caps font; ends empty then.
    bool BreakTextLines(std::string_view text, TGlimmetFont font, bool rightToLeft, std::vector<int32_t>& ends,
                        float maxWidth);
    // False when the font is unknown or small caps (the caller draws it as DrawText).
    bool DrawTextSimple(cairo_t* cr, std::string_view text, TGlimmetFont font, const TGlimmetWebColor& colour,
                        bool rightToLeft, float x, float y);
    void DrawTextBaseline(cairo_t* cr, std::string_view text, TGlimmetFont font, const TGlimmetFontMetrics& metrics,
                          const TGlimmetWebColor& colour, float x, float y);
    void StrokeText(cairo_t* cr, std::string_view text, TGlimmetFont font, const TGlimmetWebColor& colour,
                    float strokeWidth, float x, float y);

    bool AddMemoryFont(std::span<const uint8_t> data, TGlimmetMemoryFont& handle);
    void RemoveMemoryFont(TGlimmetMemoryFont handle);
    // FC_FAMILY of the memory font's file in the own set; empty for an unknown handle.
    std::string MemoryFontFamily(TGlimmetMemoryFont handle) const;
    // The private folder of the memory fonts; empty before the first one.
    const std::string& MemoryFontFolder() const { return fontFolder_; }

private:
    struct TFontRecord {
        PangoFontDescription* description = nullptr;
        TGlimmetFontMetrics metrics;
        std::string family;  // the resolved family
        int32_t decorationLine = 0;
        bool smallCaps = false;
    };

    // The last text broken into lines, kept so that drawing its lines one by one (as callers
    // do right after breaking) shows the lines already shaped instead of shaping each again.
    // Only lines that look the same shaped alone are kept (see BreakTextLines).
    struct TBrokenLine {
        int32_t start = 0, end = 0;  // the caller's bytes
        PangoLayoutLine* line = nullptr;
    };
    static constexpr size_t kMaxKeptLayoutBytes = 64 * 1024;
    struct TBrokenText {
        std::string text;
        TGlimmetFont font = 0;
        PangoLayout* layout = nullptr;  // nullptr: nothing kept
        std::vector<TBrokenLine> lines;
        size_t next = 0;  // the line drawn next, most likely
    };

    const TFontRecord* Find(TGlimmetFont font) const;
    // Keeps the left-to-right layout's lines that can stand for the same text laid out alone
    // (takes the reference); forgets them when there are none.
    void KeepBrokenLines(std::string_view text, TGlimmetFont font, PangoLayout* layout, std::span<const int32_t> ends);
    void ForgetBrokenLines();
    // The kept line whose text is exactly this text in this font; nullptr when none.
    PangoLayoutLine* BrokenLine(std::string_view text, TGlimmetFont font);
    // Shows the text at (x, y) as an unwrapped layout shows it (its top-left corner there):
    // from the kept lines when it is one of them, else laid out now. With outlines true the
    // glyph outlines are added to the context's path instead.
    void ShowText(cairo_t* cr, std::string_view text, TGlimmetFont font, const TFontRecord& record, bool rightToLeft,
                  double x, double y, bool outlines);
    // The font's metrics at the size from the face Pango draws the description with; false
    // when no face can be loaded.
    bool FaceMetrics(const PangoFontDescription* description, float size, TGlimmetFontMetrics& metrics);
    // A layout of the text in the font (the small-caps form for a small-caps font when
    // smallCaps allows); nullptr when the text is too long or Pango fails. The caller
    // unreferences it.
    PangoLayout* MakeLayout(const TCairoLayoutText& text, const TFontRecord& record, bool rightToLeft,
                            bool smallCaps);
    // Pango's fontconfig set changed: the font map forgets what it found before.
    void FontSetChanged();
    // This canvas's own fontconfig set, made on the first memory font.
    bool EnsureOwnConfig();
    bool EnsureFontFolder();
    // Leaves the thread's font map for a font map of this canvas's own (for its own font
    // set); false when none can be made.
    bool EnsureOwnFontMap();

    std::shared_ptr<TCairoThreadFontMap> threadMap_;  // null once the canvas has its own map
    PangoFontMap* fontMap_ = nullptr;                 // the thread's, or owned
    PangoContext* context_ = nullptr;     // left to right
    PangoContext* rtlContext_ = nullptr;  // right to left
    FcConfig* config_ = nullptr;          // own set, once a memory font came; else fontconfig's current
    std::map<TGlimmetFont, TFontRecord> fonts_;
    TGlimmetFont nextFont_ = 1;
    std::string fontFolder_;
    std::map<TGlimmetMemoryFont, std::string> memoryFonts_;  // handle to file
    TGlimmetMemoryFont nextMemoryFont_ = 1;
    TBrokenText broken_;
};

}  // namespace quenvail::html
