// The font and text operations of the cairo canvas, handed to its text system with the
// floating-point exceptions held.

#include "html/canvas/Glimmet.Canvas.Cairo.Text.h"

#include "html/canvas/Glimmet.Canvas.Cairo.h"

namespace quenvail::html {

namespace {

// Holds the floating-point exceptions for one operation.
class TFloatMask {
public:
    explicit TFloatMask(TGlimmetCairoCanvas& canvas) : canvas_(canvas) { canvas_.MaskFloatExceptions(); }
    ~TFloatMask() { canvas_.RestoreFloatExceptions(); }
    TFloatMask(const TFloatMask&) = delete;
    TFloatMask& operator=(const TFloatMask&) = delete;

private:
    TGlimmetCairoCanvas& canvas_;
};

}  // namespace

TCairoTextSystem& TGlimmetCairoCanvas::Text() {
    if (!text_) text_ = std::make_unique<TCairoTextSystem>();
    return *text_;
}

float TGlimmetCairoCanvas::MeasureText(std::string_view text, TGlimmetFont font) {
    if (font == 0) return 0;
    TFloatMask mask(*this);
    return Text().MeasureText(text, font);
}

void TGlimmetCairoCanvas::DeleteFont(TGlimmetFont font) {
    if (font != 0) Text().DeleteFont(font);
}

TGlimmetFont TGlimmetCairoCanvas::CreateFont(const TGlimmetFontDescription& description,
                                             TGlimmetFontMetrics& metrics) {
    TFloatMask mask(*this);
    return Text().CreateFont(description, metrics);
}

bool TGlimmetCairoCanvas::AddMemoryFont(std::span<const uint8_t> data, TGlimmetMemoryFont& handle) {
    TFloatMask mask(*this);
    return Text().AddMemoryFont(data, handle);
}

void TGlimmetCairoCanvas::RemoveMemoryFont(TGlimmetMemoryFont handle) {
    if (handle == 0) return;
    TFloatMask mask(*this);
    Text().RemoveMemoryFont(handle);
}

void TGlimmetCairoCanvas::DrawText(std::string_view text, TGlimmetFont font, const TGlimmetWebColor& colour, float x,
                                   float y, float /*boxWidth*/, float /*boxHeight*/) {
    // Text is never wrapped here: the box only bounds the layout.
    if (cr_ == nullptr || font == 0) return;
    TFloatMask mask(*this);
    Text().DrawText(cr_, text, font, colour, x, y);
}

bool TGlimmetCairoCanvas::BreakTextLines(std::string_view text, TGlimmetFont font, bool rightToLeft,
                                         TGlimmetTextEnds& ends, float maxWidth) {
    ends.clear();
    if (font == 0) return false;
    TFloatMask mask(*this);
    return Text().BreakTextLines(text, font, rightToLeft, ends, maxWidth);
}

void TGlimmetCairoCanvas::DrawTextSimple(std::string_view text, TGlimmetFont font, const TGlimmetWebColor& colour,
                                         bool rightToLeft, float x, float y) {
    if (cr_ == nullptr || font == 0) return;
    bool drawn = false;
    {
        TFloatMask mask(*this);
        drawn = Text().DrawTextSimple(cr_, text, font, colour, rightToLeft, x, y);
    }
    // Small caps are laid out as DrawText does.
    if (!drawn) TGlimmetCanvas::DrawTextSimple(text, font, colour, rightToLeft, x, y);
}

void TGlimmetCairoCanvas::DrawTextBaseline(std::string_view text, TGlimmetFont font,
                                           const TGlimmetFontMetrics& metrics, const TGlimmetWebColor& colour, float x,
                                           float y) {
    if (cr_ == nullptr || font == 0) return;
    TFloatMask mask(*this);
    Text().DrawTextBaseline(cr_, text, font, metrics, colour, x, y);
}

void TGlimmetCairoCanvas::StrokeText(std::string_view text, TGlimmetFont font, const TGlimmetFontMetrics& /*metrics*/,
                                     const TGlimmetWebColor& colour, float strokeWidth, float x, float y) {
    if (cr_ == nullptr || font == 0) return;
    TFloatMask mask(*this);
    Text().StrokeText(cr_, text, font, colour, strokeWidth, x, y);
}

bool TGlimmetCairoCanvas::IsFontInstalled(const std::string& family) { return Text().IsFontInstalled(family); }

}  // namespace quenvail::html
