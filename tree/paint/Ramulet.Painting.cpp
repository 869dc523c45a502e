/*
 * Converts widget-set colours, fonts and alignments into engine values and draws plain filled or
 * framed rectangles. The desktop font is shared by the whole program: SetDesktopUiFont replaces it
 * and AssignCanvasFont reads it when called, so canvas fonts assigned earlier keep the old family
 * and size. Rectangles arrive as integer edges and go to the engine as position and size.
 */
#include "tree/paint/Ramulet.Painting.h"

#include <algorithm>
#include <cmath>

#include "html/base/Glimmet.FontDescription.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::tree {

using html::TGlimmetDrawingCanvas;
using html::TGlimmetWebColor;

TGlimmetWebColor GlimmetColorOf(widgets::TColor color, uint8_t alpha) {
    const widgets::TColor rgb = widgets::ColorToRGB(color);
    return html::MakeWebColor(widgets::Red(rgb), widgets::Green(rgb), widgets::Blue(rgb), alpha);
}

namespace {

// A desktop's default interface font is 10 points.
constexpr float kDefaultUiFontSize = 10.0f * 96 / 72;

TDesktopUiFont& UiFont() {
    // Built on first use, so the family is mapped then and not at program load. The size is 10
    // points at 96 pixels per inch: 10 * 96 / 72 = 13.33 pixels.
    static TDesktopUiFont font{html::MapGenericFontFamily("sans-serif"), kDefaultUiFontSize};
    return font;
}

}  // namespace

const TDesktopUiFont& DesktopUiFont() { return UiFont(); }
void SetDesktopUiFont(const TDesktopUiFont& font) { UiFont() = font; }

void AssignCanvasFont(TGlimmetDrawingCanvas& canvas, const html::TGlimmetDrawingFont& font) {
    html::TGlimmetDrawingFont& target = canvas.Font;
    const bool standsForDesktop = font.Family.empty() || rtl::SameText(font.Family, "default") ||
                                  rtl::SameText(font.Family, "default GUI font");
    target.Family = standsForDesktop ? DesktopUiFont().Family : font.Family;
    // The sign is dropped, so -13 and 13 both give 13. A size of 0 takes the desktop's, even when
    // the family was given by name.
    target.Size = std::fabs(font.Size);
    if (target.Size == 0) target.Size = DesktopUiFont().Size;
    target.Color = html::MakeWebColor(font.Color.red, font.Color.green, font.Color.blue, font.Color.alpha);
    target.Style = font.Style & (html::kFontBold | html::kFontItalic | html::kFontUnderline | html::kFontStrikeOut);
}

void AssignLclFont(html::TGlimmetDrawingFont& font, const TGlimmetDrawingCanvas& canvas) {
    font.Family = canvas.Font.Family;
    // A size of 13.33 becomes 13, so a font that goes through AssignCanvasFont and back can lose
    // its fraction; its alpha comes back as 255.
    font.Size = std::round(canvas.Font.Size);
    font.Style = canvas.Font.Style;
    font.Color = html::MakeWebColor(canvas.Font.Color.red, canvas.Font.Color.green, canvas.Font.Color.blue, 255);
}

void FillRectWithBrush(TGlimmetDrawingCanvas& canvas, const TTreeRect& r) {
    if (canvas.Target == nullptr) return;
    canvas.Target->FillRect(canvas.Brush.Color, static_cast<float>(r.Left), static_cast<float>(r.Top),
                            static_cast<float>(r.Right - r.Left), static_cast<float>(r.Bottom - r.Top));
}

void FrameRectangle(TGlimmetDrawingCanvas& canvas, const TTreeRect& r, const TGlimmetWebColor& colour, bool dotted) {
    if (dotted) {
        const html::TGlimmetPen savedPen = canvas.Pen;
        const html::TGlimmetBrushStyle savedBrushStyle = canvas.Brush.Style;
        canvas.SetOutlinePen(colour, html::TGlimmetPenStyle::psDot, 1);
        // The half-unit offset puts the pen on pixel centres: edges 10 and 20 give a line from
        // 10.5 to 19.5, which covers pixels 10 to 19. The clamp keeps an empty rectangle from
        // getting a negative size.
        canvas.Rectangle(static_cast<float>(r.Left) + 0.5f, static_cast<float>(r.Top) + 0.5f,
                         static_cast<float>(std::max(0, r.Right - r.Left - 1)),
                         static_cast<float>(std::max(0, r.Bottom - r.Top - 1)));
        canvas.Pen = savedPen;
        canvas.Brush.Style = savedBrushStyle;
        return;
    }
    // A solid frame is four filled one-pixel strips: fills snap to whole device pixels, where
    // the engine snaps a stroked rectangle's edges to pixel boundaries and its one-pixel pen
    // then covers half of the pixels on either side.
    if (canvas.Target == nullptr) return;
    const int32_t width = r.Right - r.Left, height = r.Bottom - r.Top;
    if (width <= 0 || height <= 0) return;
    const auto strip = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        canvas.Target->FillRect(colour, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                                static_cast<float>(h));
    };
    // The strips do not overlap, so a translucent colour is not blended twice at the corners. Top
    // and bottom take the full width and the sides fill the height - 2 rows between them. A height
    // of 1 draws the top strip alone, and a width of 1 skips the right side.
    strip(r.Left, r.Top, width, 1);
    if (height > 1) strip(r.Left, r.Bottom - 1, width, 1);
    if (height > 2) {
        strip(r.Left, r.Top + 1, 1, height - 2);
        if (width > 1) strip(r.Right - 1, r.Top + 1, 1, height - 2);
    }
}

html::TGlimmetTextFormat TextFormatFor(TAlignment alignment, TBiDiMode biDiMode, bool multiline) {
    html::TGlimmetTextFormat format = html::InitTextFormat();
    format.WordWrap = multiline ? 1 : 0;
    format.EndEllipsis = 1;
    format.VertAlign = html::kVertAlignCenter;
    switch (alignment) {
        case TAlignment::taLeftJustify: format.HorzAlign = html::kHorzAlignLeft; break;
        case TAlignment::taRightJustify: format.HorzAlign = html::kHorzAlignRight; break;
        case TAlignment::taCenter: format.HorzAlign = html::kHorzAlignCenter; break;
    }
    // The alignment is not swapped here: left-justified text in a right-to-left mode still carries
    // kHorzAlignLeft.
    format.RightToLeft = biDiMode != TBiDiMode::bdLeftToRight ? 1 : 0;
    return format;
}

}  // namespace quenvail::tree
