// Painting a text field: its frame (a focus ring when focused), the value or placeholder
// under a clip to the content box, the selection's highlight, the caret while the
// container's caret phase is on, and a text area's scroll bar thumb.

#include <algorithm>

#include "html/base/Glimmet.StringIds.h"
#include "html/canvas/Glimmet.Canvas.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.ElTextField.h"
#include "html/dom/Glimmet.FieldText.h"
#include "html/dom/Glimmet.FormControl.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {
namespace {

// Draw gets its canvas and content box, paints the default frame where it applies, settles the
// scroll offsets, then draws content, caret and thumb under one clip. DrawContent draws either the
// placeholder, the visible lines of a text area or the single display string; the last two share a
// lambda that paints the text and then the highlight over it. Selection offsets count bytes of the
// value, so they must be translated wherever the shown text differs from it.
constexpr float kFocusRing = 2;
constexpr float kDefaultRadius = 3;
constexpr float kThumbInset = 2;
constexpr float kThumbWidth = 6;

constexpr TGlimmetWebColor Opaque(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }
constexpr TGlimmetWebColor Grey(uint8_t v) { return Opaque(v, v, v); }

TGlimmetBorderRadii UniformRadii(float r) { return {r, r, r, r, r, r, r, r}; }

// Takes the amount off all four sides: a box 100 wide at x 10, shrunk by 2, becomes 96 wide at x
// 12.
TGlimmetPosition Shrunk(TGlimmetPosition box, float by) {
    box.x += by;
    box.y += by;
    box.width -= 2 * by;
    box.height -= 2 * by;
    return box;
}

}  // namespace

std::unique_ptr<TGlimmetRenderItem> TGlimmetElTextBase::CreateRenderItem(TGlimmetRenderItem* parent) {
    return CreateControlRenderItem(*this, parent);
}

void TGlimmetElTextBase::Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                              TGlimmetRenderItem* item) {
    TGlimmetPosition box;
    TGlimmetCanvas* canvas = DrawStyledControl(*this, target, x, y, clip, item, box);
    if (!canvas) return;
    TGlimmetPosition outer = box;
    outer.Grow(item->Paddings);

    const TGlimmetCssProperties& css = Css();
    const bool disabled = IsDisabled();
    const bool focused = HasPseudoClass(psid_focus);
    const TControlAuthorStyle author = AuthorStyleOf(*this);
    const TGlimmetWebColor text = disabled ? Grey(153) : css.color;
    // An enabled field with author styles skips this block, so it gets neither the default frame
    // nor the focus ring from here.
    if (disabled || !author.Any()) {
        const TGlimmetBorderRadii radii = ControlRadii(*this, kDefaultRadius, outer.width, outer.height);
        const bool ring = focused && !disabled;
        const TGlimmetWebColor border = author.border ? author.borderColor : Grey(disabled ? 204 : 153);
        const TGlimmetWebColor fill = author.background ? author.backgroundColor : disabled ? Grey(245) : Grey(255);
        // The border is a full rounded rectangle that the inner fill then covers, leaving only the
        // edge visible; the order of the two fills matters.
        canvas->FillRoundRect(radii, ring ? kControlAccentColor : border, outer.x, outer.y, outer.width, outer.height);
        const TGlimmetPosition inner = Shrunk(outer, ring ? kFocusRing : author.borderWidth);
        canvas->FillRoundRect(radii, fill, inner.x, inner.y, inner.width, inner.height);
    }
    // Scrolling to the caret waits until here because it needs the content box's size, and it must
    // precede DrawContent, which reads the scroll offsets. Clearing the flag lets the wheel or the
    // thumb scroll away from the caret without the next paint pulling the view back.
    if (CaretMoved) {
        EnsureCaretVisible(box.width, box.height);
        CaretMoved = false;
    }
    canvas->SaveState();
    canvas->PushClip(box, TGlimmetBorderRadii{});
    DrawContent(*canvas, box, text, focused);
    if (focused && !disabled) {
        float cx = 0, cy = 0;
        if (CaretPhaseOn() && CaretPixel(cx, cy)) {
            const std::string_view line =
                MultiLine ? LineText(FieldValue, CaretLineCol(FieldValue, CaretPos).line) : std::string_view();
            const std::string shown = MultiLine ? std::string() : DisplayValue();
            // Must measure the same text that DrawContent aligns, bullets included for a password,
            // or the caret would stand beside its character in centred or right-aligned fields.
            const float offset = TextAlignOffset(MultiLine ? line : std::string_view(shown));
            // Centres the font's height in the line: with a line of 20 and a font of 16 the offset
            // is 2, and the caret runs from 3 to 17 below the line's top.
            const float vOff = (LineHeightOf() - css.fontMetrics.lineHeight) / 2;
            const float left = box.x + cx + offset;
            canvas->DrawLine(text, 0, left, box.y + cy + vOff + 1, left,
                             box.y + cy + vOff + css.fontMetrics.lineHeight - 1, 1);
        }
    }
    if (const std::optional<TGlimmetFieldScrollbar> bar = ScrollbarGeometry(box.width, box.height))
        canvas->FillRoundRect(UniformRadii(kThumbWidth / 2), Grey(160), box.x + bar->barX + kThumbInset,
                              box.y + bar->thumbY, kThumbWidth, bar->thumbHeight);
    canvas->RestoreState();
}

void TGlimmetElTextBase::DrawContent(TGlimmetCanvas& canvas, const TGlimmetPosition& box,
                                     const TGlimmetWebColor& textColour, bool focused) {
    const TGlimmetCssProperties& css = Css();
    const float lineHeight = LineHeightOf();
    const float vOff = (lineHeight - css.fontMetrics.lineHeight) / 2;
    if (FieldValue.empty() && !Placeholder.empty()) {
        canvas.DrawText(Placeholder, css.font, Grey(153), box.x + TextAlignOffset(Placeholder), box.y + vOff,
                        box.width + kExtraDrawWidth, lineHeight);
        return;
    }
    // The highlight needs focus, though the offsets may still be set without it. When this is
    // false they may also be -1, so they must not be used.
    const bool selection = focused && HasSelection();
    // One shown line: its text, its offset in the value's shown text and where it is drawn.
    auto drawLine = [&](std::string_view text, int32_t start, int32_t selStart, int32_t selEnd, float top) {
        const float offset = TextAlignOffset(text);
        const float left = box.x - ScrollX + offset;
        // The text starts ScrollX to the left of the box, so the width grows by the same amount to
        // reach the right edge.
        canvas.DrawText(text, css.font, textColour, left, top + vOff, box.width + ScrollX + kExtraDrawWidth,
                        lineHeight);
        const auto end = start + static_cast<int32_t>(text.size());
        // A selection that starts exactly at the line's end still passes, so that its line feed
        // shows: for "abc" at 4 to 7 and a selection of 7 to 8, a and b are both 3 and the
        // highlight is just the half character added below.
        if (!selection || selEnd <= start || selStart > end || (selStart == end && selEnd == end)) return;
        const int32_t a = std::max(selStart, start) - start;
        const int32_t b = std::min(selEnd, end) - start;
        const float xa = TextWidthOf(text.substr(0, a));
        float xb = TextWidthOf(text.substr(0, b));
        if (selEnd > end) xb += css.fontMetrics.chWidth / 2;  // the selected line feed
        canvas.FillRect(Opaque(51, 102, 204), left + xa, top, xb - xa, lineHeight);
        canvas.DrawText(text.substr(a, b - a), css.font, Grey(255), left + xa, top + vOff, xb - xa + kExtraDrawWidth,
                        lineHeight);
    };
    if (MultiLine) {
        const int32_t count = LineCount(FieldValue);
        for (int32_t i = 0; i < count; ++i) {
            const float top = box.y + static_cast<float>(i) * lineHeight - ScrollY;
            if (top + lineHeight <= box.y) continue;
            if (top >= box.Bottom()) break;
            drawLine(LineText(FieldValue, i), LineStart(FieldValue, i), SelectionStart(), SelectionEnd(), top);
        }
        return;
    }
    const std::string shown = DisplayValue();
    int32_t selStart = SelectionStart(), selEnd = SelectionEnd();
    // In "aé", three bytes long, the end offset 3 becomes two characters and so offset 6 in the
    // bullets.
    if (Password && selection) {
        // Three bytes per bullet in the shown text.
        selStart = 3 * CharCount(std::string_view(FieldValue).substr(0, selStart));
        selEnd = 3 * CharCount(std::string_view(FieldValue).substr(0, selEnd));
    }
    drawLine(shown, 0, selStart, selEnd, box.y);
}

}  // namespace quenvail::html
