/*
 * Draws the tree's small vector glyphs: expand buttons, check marks, drop marks, sort arrows and
 * the drop arrow badge. The drawing methods share one pattern: reject a rectangle less than one
 * unit wide or high, open a TGlyphScope that clips now and restores the canvas on return, then
 * place shapes relative to the rectangle so that they scale with it. Greys follow DarkBackground,
 * while a drop mark takes the caller's colour. IsDarkBackground judges the palette's window colour
 * and leaves that member untouched.
 */
#include "tree/paint/Ramulet.Rendering.h"

#include <algorithm>
#include <array>

#include "platform/widgets/Widgets.Palette.h"

namespace quenvail::tree {

using html::MakeWebColor;
using html::TGlimmetDrawingCanvas;
using html::TGlimmetPenStyle;
using html::TGlimmetPoint;
using html::TGlimmetWebColor;

namespace {

TGlimmetWebColor Grey(uint8_t level, uint8_t alpha = 255) { return MakeWebColor(level, level, level, alpha); }
const TGlimmetWebColor kAccent = MakeWebColor(0, 120, 215, 255);

// The largest square centred in a glyph rectangle, in unrounded coordinates.
struct TGlyphSquare {
    float left, top, size, cx, cy;
};

// The shorter side sets the size and the longer one is padded equally: a 20 by 10 rectangle at (0,
// 0) gives size 10, left 5, top 0 and centre (10, 5). An odd difference leaves a half-unit offset.
TGlyphSquare SquareIn(const TTreeRect& r) {
    const float width = static_cast<float>(r.Right - r.Left), height = static_cast<float>(r.Bottom - r.Top);
    TGlyphSquare q{};
    q.size = std::min(width, height);
    q.left = static_cast<float>(r.Left) + (width - q.size) * 0.5f;
    q.top = static_cast<float>(r.Top) + (height - q.size) * 0.5f;
    q.cx = q.left + q.size / 2;
    q.cy = q.top + q.size / 2;
    return q;
}

// Clips to the glyph's rectangle for one glyph and gives the pen, brush and canvas state
// back afterwards, also when a drawing step throws.
class TGlyphScope {
public:
    TGlyphScope(TGlimmetDrawingCanvas& canvas, const TTreeRect& r)
        : canvas_(canvas), pen_(canvas.Pen), brush_(canvas.Brush) {
        canvas_.SaveState();
        canvas_.ClipRect(static_cast<float>(r.Left), static_cast<float>(r.Top), static_cast<float>(r.Right - r.Left),
                         static_cast<float>(r.Bottom - r.Top));
    }
    ~TGlyphScope() {
        // Pairs with the constructor's SaveState. Pen and brush are put back afterwards, so the
        // copies win whatever RestoreState does to them.
        canvas_.RestoreState();
        canvas_.Pen = pen_;
        canvas_.Brush = brush_;
    }
    // A copy would run RestoreState a second time for one SaveState.
    TGlyphScope(const TGlyphScope&) = delete;
    TGlyphScope& operator=(const TGlyphScope&) = delete;

private:
    TGlimmetDrawingCanvas& canvas_;
    html::TGlimmetPen pen_;
    html::TGlimmetBrush brush_;
};

// Also true for an inverted rectangle, whose width or height is negative.
bool TooSmall(const TTreeRect& r) { return r.Right - r.Left < 1 || r.Bottom - r.Top < 1; }

// Fill, frame and mark grey levels of the check glyphs by variant (normal, hot, pressed,
// disabled).
struct TCheckGreys {
    std::array<uint8_t, 4> fill, frame, mark;
};
constexpr TCheckGreys kLightCheck{{255, 255, 240, 224}, {192, 160, 150, 192}, {44, 0, 44, 160}};
constexpr TCheckGreys kDarkCheck{{220, 230, 200, 190}, {160, 180, 170, 150}, {44, 0, 44, 120}};

}  // namespace

void TTreeRenderer::DrawButton(TGlimmetDrawingCanvas& canvas, const TTreeRect& r, bool expanded, bool hot) const {
    if (TooSmall(r)) return;
    const TGlyphScope scope(canvas, r);
    const TGlyphSquare q = SquareIn(r);
    const float s = q.size;
    if (ButtonStyle == TRTButtonStyle::bsTriangle) {
        canvas.SetSolidBrush(hot ? kAccent : Grey(DarkBackground ? 200 : 64));
        // At size 16 the inset is 2, so the triangle spans 2 to 14 both ways. It points down when
        // expanded and right when collapsed.
        const float inset = s * 0.125f;
        const std::array<TGlimmetPoint, 3> down{{{q.left + inset, q.top + inset},
                                                  {q.left + s - inset, q.top + inset},
                                                  {q.cx, q.top + s - inset}}};
        const std::array<TGlimmetPoint, 3> right{{{q.left + inset, q.top + inset},
                                                   {q.left + inset, q.top + s - inset},
                                                   {q.left + s - inset, q.cy}}};
        canvas.Polygon(expanded ? down : right);
        return;
    }
    TGlimmetWebColor fill, frame, sign;
    if (DarkBackground) {
        fill = Grey(hot ? 60 : 45);
        frame = Grey(100);
        sign = Grey(hot ? 255 : 200);
    } else {
        fill = Grey(hot ? 255 : 240);
        frame = Grey(173);
        sign = Grey(0);
    }
    if (hot) frame = kAccent;
    // The box is laid out on a 13-unit grid: at size 13 it is 11 wide at offset 1, with a corner
    // radius of 2.
    const float unit = s / 13;
    // At least one device pixel wide, whatever the scale.
    const float penWidth = std::max(unit, canvas.Scale > 0 ? 1 / canvas.Scale : 1.0f);
    canvas.SetSolidBrush(fill);
    canvas.Pen.Color = frame;
    canvas.Pen.Style = TGlimmetPenStyle::psSolid;
    canvas.Pen.Width = penWidth;
    canvas.RoundRect(q.left + unit, q.top + unit, s - 2 * unit, s - 2 * unit, s / 6.5f);
    canvas.Pen.Color = sign;
    canvas.Line(q.left + s / 3, q.cy, q.left + s - s / 3, q.cy);
    // The horizontal stroke alone is a minus; this one turns it into a plus for a collapsed node.
    // Both cover the middle third of the square.
    if (!expanded) canvas.Line(q.cx, q.top + s / 3, q.cx, q.top + s - s / 3);
}

void TTreeRenderer::DrawCheckGlyph(TGlimmetDrawingCanvas& canvas, const TTreeRect& r, int32_t index) const {
    if (index < 1 || index > kCheckLastIndex || TooSmall(r)) return;
    const TGlyphScope scope(canvas, r);
    const TGlyphSquare q = SquareIn(r);
    const float s = q.size;
    // Indexes run in groups of four from 1: 9 gives variant 0 (normal) and 12 gives 3 (disabled),
    // which is drawn at about half alpha.
    const size_t variant = static_cast<size_t>((index - 1) % 4);
    const uint8_t alpha = variant == 3 ? 128 : 255;
    const TCheckGreys& greys = DarkBackground ? kDarkCheck : kLightCheck;
    const TGlimmetWebColor mark = Grey(greys.mark[variant], alpha);
    canvas.SetSolidBrush(Grey(greys.fill[variant], alpha));
    canvas.Pen.Color = Grey(greys.frame[variant], alpha);
    canvas.Pen.Style = TGlimmetPenStyle::psSolid;
    canvas.Pen.Width = s / 16;
    // Indexes 1 to 8 get a round frame, later ones a box. At size 16 the box is 12 wide at offset
    // 2 and the circle's radius is 6.5.
    if (index > 8)
        canvas.RoundRect(q.left + s / 8, q.top + s / 8, s * 3 / 4, s * 3 / 4, s / 5);
    else
        canvas.Circle(q.cx, q.cy, s * 13 / 32);
    // An index outside the three ranges below keeps the bare frame and fill, without a mark.
    if (index >= kCheckRadioChecked && index < kCheckBoxUnchecked) {
        canvas.SetSolidBrush(mark);
        canvas.Circle(q.cx, q.cy, s / 4);
    } else if (index >= kCheckBoxChecked && index < kCheckMixed) {
        canvas.SetOutlinePen(mark, TGlimmetPenStyle::psSolid, s / 9);
        // At size 16 the tick runs through (4.8, 7.84), (7.2, 10.24) and (11.04, 5.92), measured
        // from the square's corner.
        const std::array<TGlimmetPoint, 3> tick{{{q.left + 0.3f * s, q.top + 0.49f * s},
                                                  {q.left + 0.45f * s, q.top + 0.64f * s},
                                                  {q.left + 0.69f * s, q.top + 0.37f * s}}};
        canvas.Polyline(tick);
    } else if (index >= kCheckMixed && index < kCheckMixed + 4) {
        canvas.SetOutlinePen(mark, TGlimmetPenStyle::psSolid, s / 10);
        canvas.Line(q.left + 0.28f * s, q.cy, q.left + 0.72f * s, q.cy);
    }
}

void TTreeRenderer::DrawDropMark(TGlimmetDrawingCanvas& canvas, const TTreeRect& r, bool above,
                                 const TGlimmetWebColor& colour) const {
    if (TooSmall(r)) return;
    const TGlyphScope scope(canvas, r);
    const float w = static_cast<float>(r.Right - r.Left), h = static_cast<float>(r.Bottom - r.Top);
    // Depth of the two end spikes and also their reach inwards: at most 6, no more than the
    // height, and no more than half the width so that the ends cannot cross.
    const float d = std::min(6.0f, std::min(h, w / 2));
    const float y0 = static_cast<float>(above ? r.Top : r.Bottom);
    const float dir = above ? 1.0f : -1.0f;
    const float x = static_cast<float>(r.Left);
    canvas.SetSolidBrush(colour);
    // The bar lies along the chosen edge and dir makes it grow inwards, down from the top or up
    // from the bottom. With w 100 and h 10, d is 6: the ends are 6 deep and the stretch between
    // them is 2 deep.
    const std::array<TGlimmetPoint, 6> bar{{{x, y0},
                                             {x + w, y0},
                                             {x + w, y0 + dir * d},
                                             {x + w - d, y0 + dir * d / 3},
                                             {x + d, y0 + dir * d / 3},
                                             {x, y0 + dir * d}}};
    canvas.Polygon(bar);
}

void TTreeRenderer::DrawSortGlyph(TGlimmetDrawingCanvas& canvas, const TTreeRect& r, bool descending) const {
    if (TooSmall(r)) return;
    const TGlyphScope scope(canvas, r);
    const float w = static_cast<float>(r.Right - r.Left), h = static_cast<float>(r.Bottom - r.Top);
    const float cx = static_cast<float>(r.Left) + w / 2, cy = static_cast<float>(r.Top) + h / 2;
    const float halfWidth = w / 2.2f;
    // The sign flips the triangle. With h 7 the rise is 2, so the tip lies 2 above the centre and
    // the base 2 below; descending gives -2 and a tip that points down.
    const float rise = descending ? -h / 3.5f : h / 3.5f;
    canvas.SetSolidBrush(Grey(DarkBackground ? 180 : 128));
    const std::array<TGlimmetPoint, 3> triangle{{{cx, cy - rise}, {cx - halfWidth, cy + rise}, {cx + halfWidth, cy + rise}}};
    canvas.Polygon(triangle);
}

void TTreeRenderer::DrawDropArrowBadge(TGlimmetDrawingCanvas& canvas, const TTreeRect& r, bool pointLeft) const {
    if (TooSmall(r)) return;
    const TGlyphScope scope(canvas, r);
    const TGlyphSquare q = SquareIn(r);
    const float s = q.size;
    canvas.SetSolidBrush(Grey(DarkBackground ? 45 : 240, 220));
    canvas.Pen.Color = kAccent;
    canvas.Pen.Style = TGlimmetPenStyle::psSolid;
    canvas.Pen.Width = s / 12;
    canvas.RoundRect(q.left + s / 12, q.top + s / 12, s * 5 / 6, s * 5 / 6, s / 6);
    // The sign picks the direction. With s 14 and pointLeft, m is 4: the tip lies 2 left of the
    // centre and the base 2 right of it, reaching 4 above and below. A negative m puts the tip on
    // the right.
    const float m = pointLeft ? s / 3.5f : -s / 3.5f;
    canvas.SetSolidBrush(kAccent);
    const std::array<TGlimmetPoint, 3> arrow{{{q.cx - m / 2, q.cy}, {q.cx + m / 2, q.cy - m}, {q.cx + m / 2, q.cy + m}}};
    canvas.Polygon(arrow);
}

bool TTreeRenderer::IsDarkBackground() {
    const widgets::TColor window = widgets::ColorToRGB(widgets::clWindow);
    // The weights add up to 1, so the result runs from 0 to 1 with green counting most. Grey 127
    // gives 0.498 and is dark; grey 128 gives 0.502 and is not. Channels are weighted as stored,
    // without linearising them.
    const double luminance = (0.2126 * widgets::Red(window) + 0.7152 * widgets::Green(window) +
                              0.0722 * widgets::Blue(window)) / 255;
    return luminance < 0.5;
}

}  // namespace quenvail::tree
