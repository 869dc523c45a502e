// The font and text operations of the cairo canvas, handed to its text system under the
// process-wide font lock with the floating-point exceptions held.

#include <mutex>

#include "html/canvas/Glimmet.Canvas.Cairo.Text.h"

#include "html/canvas/Glimmet.Canvas.Cairo.h"

namespace quenvail::html {

// cairo keeps the FreeType faces of every font map in one set for the whole process, opens
// them from their files when needed and, with too many open, closes one that no thread is
// using at that moment, without waiting for a thread that is just starting to use it. A
// canvas loading a face on one thread can so close the face that another thread's canvas
// is reading glyphs from. The text systems of all canvases therefore take turns.
std::mutex& SharedFontLock() {
    static std::mutex lock;
    return lock;
}

namespace {

// One text operation: the process-wide font lock and the floating-point exceptions held.
class TTextCall {
public:
    explicit TTextCall(TGlimmetCairoCanvas& canvas) : lock_(SharedFontLock()), canvas_(canvas) {
        canvas_.MaskFloatExceptions();
    }
    ~TTextCall() { canvas_.RestoreFloatExceptions(); }
    TTextCall(const TTextCall&) = delete;
    TTextCall& operator=(const TTextCall&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
    TGlimmetCairoCanvas& canvas_;
};

}  // namespace

TCairoTextSystem& TGlimmetCairoCanvas::Text() {
    if (!text_) text_ = std::make_unique<TCairoTextSystem>();
    return *text_;
}

void TGlimmetCairoCanvas::FreeText() {
    if (!text_) return;
    TTextCall call(*this);
    text_.reset();  // a font map it was the last user of lets go of its fonts, and so of cairo's faces
}

float TGlimmetCairoCanvas::MeasureText(std::string_view text, TGlimmetFont font) {
    if (font == 0) return 0;
    TTextCall call(*this);
    return Text().MeasureText(text, font);
}

void TGlimmetCairoCanvas::DeleteFont(TGlimmetFont font) {
    if (font == 0) return;
    TTextCall call(*this);
    Text().DeleteFont(font);
}

TGlimmetFont TGlimmetCairoCanvas::CreateFont(const TGlimmetFontDescription& description,
                                             TGlimmetFontMetrics& metrics) {
    TTextCall call(*this);
    return Text().CreateFont(description, metrics);
}

bool TGlimmetCairoCanvas::AddMemoryFont(std::span<const uint8_t> data, TGlimmetMemoryFont& handle) {
    TTextCall call(*this);
    return Text().AddMemoryFont(data, handle);
}

void TGlimmetCairoCanvas::RemoveMemoryFont(TGlimmetMemoryFont handle) {
    if (handle == 0) return;
    TTextCall call(*this);
    Text().RemoveMemoryFont(handle);
}

std::string TGlimmetCairoCanvas::MemoryFontFamily(TGlimmetMemoryFont handle) {
    TTextCall call(*this);
    return Text().MemoryFontFamily(handle);
}

void TGlimmetCairoCanvas::DrawText(std::string_view text, TGlimmetFont font, const TGlimmetWebColor& colour, float x,
                                   float y, float /*boxWidth*/, float /*boxHeight*/) {
    // Text is never wrapped here: the box only bounds the layout.
    if (cr_ == nullptr || font == 0) return;
    TTextCall call(*this);
    Text().DrawText(cr_, text, font, colour, x, y);
}

bool TGlimmetCairoCanvas::BreakTextLines(std::string_view text, TGlimmetFont font, bool rightToLeft,
                                         TGlimmetTextEnds& ends, float maxWidth) {
    ends.clear();
    if (font == 0) return false;
    TTextCall call(*this);
    return Text().BreakTextLines(text, font, rightToLeft, ends, maxWidth);
}

void TGlimmetCairoCanvas::DrawTextSimple(std::string_view text, TGlimmetFont font, const TGlimmetWebColor& colour,
                                         bool rightToLeft, float x, float y) {
    if (cr_ == nullptr || font == 0) return;
    bool drawn = false;
    {
        TTextCall call(*this);
        drawn = Text().DrawTextSimple(cr_, text, font, colour, rightToLeft, x, y);
    }
    // Small caps are laid out as DrawText does.
    if (!drawn) TGlimmetCanvas::DrawTextSimple(text, font, colour, rightToLeft, x, y);
}

void TGlimmetCairoCanvas::DrawTextBaseline(std::string_view text, TGlimmetFont font,
                                           const TGlimmetFontMetrics& metrics, const TGlimmetWebColor& colour, float x,
                                           float y) {
    if (cr_ == nullptr || font == 0) return;
    TTextCall call(*this);
    Text().DrawTextBaseline(cr_, text, font, metrics, colour, x, y);
}

void TGlimmetCairoCanvas::StrokeText(std::string_view text, TGlimmetFont font, const TGlimmetFontMetrics& /*metrics*/,
                                     const TGlimmetWebColor& colour, float strokeWidth, float x, float y) {
    if (cr_ == nullptr || font == 0) return;
    TTextCall call(*this);
    Text().StrokeText(cr_, text, font, colour, strokeWidth, x, y);
}

bool TGlimmetCairoCanvas::IsFontInstalled(const std::string& family) {
    TTextCall call(*this);
    return Text().IsFontInstalled(family);
}

}  // namespace quenvail::html
