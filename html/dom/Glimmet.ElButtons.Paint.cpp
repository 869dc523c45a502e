// Painting check boxes, radio buttons and buttons: fixed shapes in a fixed palette; a button
// that the author gives a background or border leaves its box to the CSS painting.

#include <algorithm>
#include <array>

#include "html/base/Glimmet.StringIds.h"
#include "html/canvas/Glimmet.Canvas.h"
#include "html/css/Glimmet.CssKeywords.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.ElButtons.h"
#include "html/dom/Glimmet.FormControl.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

// The ring is painted first as the larger shape and the fill over it, so only the rim of the ring
// stays in sight.
struct TTogglePalette {
    TGlimmetWebColor fill, ring;
};

// Fill and ring of a check box or radio button by its state.
TTogglePalette TogglePalette(bool checked, bool disabled) {
    if (checked)
        return disabled ? TTogglePalette{MakeWebColor(140, 140, 140), MakeWebColor(120, 120, 120)}
                        : TTogglePalette{kControlAccentColor, MakeWebColor(0, 97, 169)};
    return disabled ? TTogglePalette{MakeWebColor(160, 160, 160), MakeWebColor(140, 140, 140)}
                    : TTogglePalette{MakeWebColor(192, 192, 192), MakeWebColor(160, 160, 160)};
}

}  // namespace

// The shapes are designed on a 24-unit square scaled by the width alone.
void TGlimmetElCheckbox::Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                              TGlimmetRenderItem* item) {
    TGlimmetPosition box;
    // The call also fills in box, which is used only when a canvas comes back.
    TGlimmetCanvas* canvas = DrawStyledControl(*this, target, x, y, clip, item, box);
    if (!canvas) return;
    // One design unit in pixels: a box 48 wide gives 2, and every inset, radius and line width
    // below grows with it.
    const float s = box.width / 24;
    const TTogglePalette palette = TogglePalette(Checked, IsDisabled());
    // A box styled wider than high would give corners larger than half its height, which
    // the canvas draws as crossing arcs: they are kept to half the shorter side.
    const auto square = [&](const TGlimmetWebColor& colour, float inset) {
        const float w = box.width - 2 * inset * s, h = box.height - 2 * inset * s;
        // In a 24 by 6 box the ring is 1 high, so its radius is 0.5 instead of 4. An inset that
        // uses up the whole height would make the half negative, hence the floor of 0.
        const float radius = std::max(0.0f, std::min({4 * s, w / 2, h / 2}));
        canvas->FillRoundRectUniform(colour, box.x + inset * s, box.y + inset * s, w, h, radius);
    };
    // Order matters, as the fill covers the middle of the ring. At 24 units the ring is 19 wide
    // and the fill 17, which leaves a rim of one unit.
    square(palette.ring, 2.5f);
    square(palette.fill, 3.5f);
    if (!Checked) return;
    // Three points as x, y pairs in design units: from (7, 12) down to (10, 15) and up to (17, 8).
    const std::array<float, 6> tick{box.x + 7 * s, box.y + 12 * s, box.x + 10 * s,
                                    box.y + 15 * s, box.x + 17 * s, box.y + 8 * s};
    canvas->DrawPolyline(tick, WhiteColor, 2 * s);
}

void TGlimmetElRadio::Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                           TGlimmetRenderItem* item) {
    TGlimmetPosition box;
    TGlimmetCanvas* canvas = DrawStyledControl(*this, target, x, y, clip, item, box);
    if (!canvas) return;
    const float s = box.width / 24;
    // The discs are centred on both axes, but their radii follow the width alone, so they stay
    // round in a box that is not square.
    const float cx = box.x + box.width / 2, cy = box.y + box.height / 2;
    const TTogglePalette palette = TogglePalette(Checked, IsDisabled());
    const auto disc = [&](const TGlimmetWebColor& colour, float r) {
        canvas->FillEllipse(colour, cx - r, cy - r, 2 * r, 2 * r);
    };
    // Painted from the largest to the smallest, each over the one before: at 24 units the radii
    // are 9.5, 8.5 and, when checked, 4 for the dot.
    disc(palette.ring, 9.5f * s);
    disc(palette.fill, 8.5f * s);
    if (Checked) disc(WhiteColor, 4 * s);
}

void TGlimmetElButton::Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                            TGlimmetRenderItem* item) {
    TGlimmetPosition content;
    TGlimmetCanvas* canvas = DrawStyledControl(*this, target, x, y, clip, item, content);
    if (!canvas) return;
    const TGlimmetCssProperties& css = Css();
    const TGlimmetMargins& pad = item->Paddings;
    // The control gives its content box, so the paddings are added back: content 80 wide at x 20
    // with 10 on either side makes a box 100 wide at x 10.
    const TGlimmetPosition outer = MakePosition(content.x - pad.left, content.y - pad.top,
                                                content.width + pad.left + pad.right,
                                                content.height + pad.top + pad.bottom);

    const bool disabled = IsDisabled();
    const TControlAuthorStyle author = AuthorStyleOf(*this);

    TGlimmetWebColor fill, line, text = css.color;
    // The tests run by priority. Disabled wins over everything and also replaces the text colour;
    // author styles come before the pointer states; and active is asked before hover, so a button
    // with both shows the pressed colours.
    if (disabled) {
        fill = author.background ? author.backgroundColor : MakeWebColor(239, 239, 239);
        line = author.border ? author.borderColor : MakeWebColor(206, 206, 206);
        text = MakeWebColor(169, 169, 169);
    } else if (author.Any()) {
        fill = author.background ? author.backgroundColor : kControlAccentColor;
        line = author.border ? author.borderColor : fill;
    } else if (HasPseudoClass(psid_active)) {
        fill = MakeWebColor(200, 200, 200);
        line = MakeWebColor(150, 150, 150);
    } else if (HasPseudoClass(psid_hover)) {
        fill = MakeWebColor(228, 228, 228);
        line = MakeWebColor(170, 170, 170);
    } else {
        fill = MakeWebColor(239, 239, 239);
        line = MakeWebColor(185, 185, 185);
    }

    // A disabled button paints its own box even when the author styled it, using the author's
    // colours where given.
    if (disabled || !author.Any()) {
        const TGlimmetBorderRadii radii = ControlRadii(*this, 2, outer.width, outer.height);
        // The border is made by two fills, not a stroke: the whole box in the line colour, then
        // the inside shrunk by t on each side. With t 1, a box of 100 by 30 gets a fill of 98 by
        // 28.
        const float t = author.borderWidth;
        canvas->FillRoundRect(radii, line, outer.x, outer.y, outer.width, outer.height);
        canvas->FillRoundRect(radii, fill, outer.x + t, outer.y + t, outer.width - 2 * t, outer.height - 2 * t);
    }

    const std::string caption = ShownCaption(!author.Any());
    if (caption.empty()) return;
    const float textWidth = canvas->TextWidth(caption, css.font);
    // Centred in the outer box by default: a caption 40 wide in a box of 100 starts 30 from the
    // left.
    float textX = outer.x + (outer.width - textWidth) / 2;
    // The style is asked whether text-align is declared here, because the computed value alone
    // does not tell a declared alignment from an inherited one. Left and right align to the
    // content box, inside the paddings; other values keep the caption centred.
    if (Style().GetProperty(psid_text_align).Kind != TGlimmetValueKind::Empty) {
        const uint8_t align = css.textAlign;
        if (align == kTextAlignLeft || align == kTextAlignJustify || align == kTextAlignWebkitLeft)
            textX = content.x;
        else if (align == kTextAlignRight || align == kTextAlignWebkitRight)
            textX = content.x + content.width - textWidth;
    }
    // The indent is added after the alignment, so it shifts whichever start was chosen; a
    // percentage refers to the outer width, so 10% of 200 moves the caption by 20.
    textX += TGlimmetCssLength::CalcPercent(css.textIndent, outer.width);
    // Centres the line, not the glyphs: a line height of 20 in a box 30 high starts 5 below the
    // top, and a line taller than the box starts above it.
    const float textY = outer.y + (outer.height - css.fontMetrics.lineHeight) / 2;
    canvas->DrawText(caption, css.font, text, textX, textY, outer.width, outer.height);
}

}  // namespace quenvail::html
