// Painting a text field: its frame (a focus ring when focused), the value or placeholder
// under a clip to the content box, the selection's highlight, the caret while the
// container's caret phase is on, and a text area's scroll bar thumb.

#include <algorithm>

#include "html/base/Glimmet.StringIds.h"
#include "html/canvas/Glimmet.Canvas.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.ElTextField.h"
#include "html/dom/Glimmet.FieldText.h"
#include "html/layout/Glimmet.RenderInput.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/media/Glimmet.Background.h"

namespace quenvail::html {
namespace {

constexpr float kFocusRing = 2;
constexpr float kDefaultRadius = 3;
constexpr float kThumbInset = 2;
constexpr float kThumbWidth = 6;
constexpr uint8_t kBorderStyleHidden = 1;

constexpr TGlimmetWebColor Opaque(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }
constexpr TGlimmetWebColor Grey(uint8_t v) { return Opaque(v, v, v); }

TGlimmetBorderRadii UniformRadii(float r) { return {r, r, r, r, r, r, r, r}; }

struct TFieldColours {
    TGlimmetWebColor border, fill, text;
    bool authorFrame = false;  // an author border or background replaces the field's frame
};

TFieldColours ColoursOf(const TGlimmetHtmlTag& field, bool disabled) {
    const TGlimmetCssProperties& css = field.Css();
    const bool authorBorder = css.borders.left.style > kBorderStyleHidden ||
                              field.Style().GetProperty(psid_border_left_style).Kind != TGlimmetValueKind::Empty;
    const TGlimmetWebColor background = css.background ? css.background->color : TransparentColor;
    const bool authorBackground =
        background.alpha > 0 || field.Style().GetProperty(psid_background_color).Kind != TGlimmetValueKind::Empty;
    TFieldColours colours;
    colours.authorFrame = authorBorder || authorBackground;
    colours.border = authorBorder ? css.borders.left.color : Grey(disabled ? 204 : 153);
    colours.fill = authorBackground ? background : disabled ? Grey(245) : Grey(255);
    colours.text = disabled ? Grey(153) : css.color;
    return colours;
}

TGlimmetPosition Shrunk(TGlimmetPosition box, float by) {
    box.x += by;
    box.y += by;
    box.width -= 2 * by;
    box.height -= 2 * by;
    return box;
}

}  // namespace

std::unique_ptr<TGlimmetRenderItem> TGlimmetElTextBase::CreateRenderItem(TGlimmetRenderItem* parent) {
    if (Css().display == TGlimmetDisplay::None) return nullptr;
    auto item = std::make_unique<TGlimmetRenderInput>(this);
    item->SetParent(parent);
    return item;
}

void TGlimmetElTextBase::Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                              TGlimmetRenderItem* item) {
    TGlimmetHtmlTag::Draw(target, x, y, clip, item);
    TGlimmetCanvas* canvas = NativeCanvas();
    if (!canvas || !item) return;
    TGlimmetPosition box = item->GetPlacement();
    box.x += x;
    box.y += y;
    const bool hasClip = clip.width > 0 || clip.height > 0;
    if ((hasClip && !TGlimmetPosition::Intersects(box, clip)) || box.width <= 0 || box.height <= 0) return;
    TGlimmetPosition outer = box;
    outer.Grow(item->Paddings);

    const TGlimmetCssProperties& css = Css();
    const bool disabled = IsDisabled();
    const bool focused = HasPseudoClass(psid_focus);
    const TFieldColours colours = ColoursOf(*this, disabled);
    const TGlimmetBorderRadii radii = css.borderRadii[0].IsPredefined()
                                          ? UniformRadii(kDefaultRadius)
                                          : CalcBorderRadii(css.borderRadii, outer.width, outer.height);
    const float borderWidth = colours.authorFrame && css.borders.left.style > kBorderStyleHidden
                                  ? std::max(css.borders.left.width.Value(), 1.0f)
                                  : 1.0f;
    if (disabled || !colours.authorFrame) {
        const bool ring = focused && !disabled;
        canvas->FillRoundRect(radii, ring ? kFieldAccent : colours.border, outer.x, outer.y, outer.width, outer.height);
        const TGlimmetPosition inner = Shrunk(outer, ring ? kFocusRing : borderWidth);
        canvas->FillRoundRect(radii, colours.fill, inner.x, inner.y, inner.width, inner.height);
    }
    if (CaretMoved) {
        EnsureCaretVisible(box.width, box.height);
        CaretMoved = false;
    }
    canvas->SaveState();
    canvas->PushClip(box, TGlimmetBorderRadii{});
    DrawContent(*canvas, box, colours.text, focused);
    if (focused && !disabled) {
        float cx = 0, cy = 0;
        if (CaretPhaseOn() && CaretPixel(cx, cy)) {
            const std::string_view line =
                MultiLine ? LineText(FieldValue, CaretLineCol(FieldValue, CaretPos).line) : std::string_view();
            const std::string shown = MultiLine ? std::string() : DisplayValue();
            const float offset = TextAlignOffset(MultiLine ? line : std::string_view(shown));
            const float vOff = (LineHeightOf() - css.fontMetrics.lineHeight) / 2;
            const float left = box.x + cx + offset;
            canvas->DrawLine(colours.text, 0, left, box.y + cy + vOff + 1, left,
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
    const bool selection = focused && HasSelection();
    // One shown line: its text, its offset in the value's shown text and where it is drawn.
    auto drawLine = [&](std::string_view text, int32_t start, int32_t selStart, int32_t selEnd, float top) {
        const float offset = TextAlignOffset(text);
        const float left = box.x - ScrollX + offset;
        canvas.DrawText(text, css.font, textColour, left, top + vOff, box.width + ScrollX + kExtraDrawWidth,
                        lineHeight);
        const auto end = start + static_cast<int32_t>(text.size());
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
    if (Password && selection) {
        // Three bytes per bullet in the shown text.
        selStart = 3 * CharCount(std::string_view(FieldValue).substr(0, selStart));
        selEnd = 3 * CharCount(std::string_view(FieldValue).substr(0, selEnd));
    }
    drawLine(shown, 0, selStart, selEnd, box.y);
}

}  // namespace quenvail::html
