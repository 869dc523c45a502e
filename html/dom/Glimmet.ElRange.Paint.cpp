// Painting the bars: a grey capsule track, the filled share as a capsule of its own, static
// diagonal stripes for a progress without a value, and the slider's thumb.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "html/canvas/Glimmet.Canvas.h"
#include "html/dom/Glimmet.ElRange.h"
#include "html/dom/Glimmet.FormControl.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

const TGlimmetWebColor kMeterGreen = MakeWebColor(84, 179, 40);
const TGlimmetWebColor kMeterYellow = MakeWebColor(250, 196, 55);
const TGlimmetWebColor kMeterRed = MakeWebColor(217, 83, 79);
constexpr int32_t kMaxStripes = 4096;

// A meter's attributes, each clamped into place.
struct TMeterReading {
    float min, max, value, low, high, optimum;
};

// The order of the reads matters: each limit is settled before it bounds the next, because
// std::clamp needs its lower bound not above its upper one. With min="10" and max="5", max is
// raised to 10 and all the other readings end at 10.
TMeterReading ReadMeter(const TGlimmetHtmlTag& meter) {
    TMeterReading m;
    m.min = NumberAttribute(meter, "min", 0);
    m.max = std::max(NumberAttribute(meter, "max", 1), m.min);
    m.value = std::clamp(NumberAttribute(meter, "value", 0), m.min, m.max);
    m.low = std::clamp(NumberAttribute(meter, "low", m.min), m.min, m.max);
    // Bounded below by low, so low <= high holds for the colour choice: low="0.8" and high="0.3"
    // on a 0 to 1 meter give 0.8 for both.
    m.high = std::clamp(NumberAttribute(meter, "high", m.max), m.low, m.max);
    m.optimum = std::clamp(NumberAttribute(meter, "optimum", m.min + (m.max - m.min) / 2), m.min, m.max);
    return m;
}

// Green where the value is good, red where it lies beyond the far bound from the optimum.
TGlimmetWebColor MeterColorOf(const TMeterReading& m) {
    // Small values are good here. With low 0.3, high 0.8 and optimum 0.1, a value of 0.3 is green,
    // 0.8 is still yellow and 0.9 is red.
    if (m.optimum < m.low) return m.value <= m.low ? kMeterGreen : m.value > m.high ? kMeterRed : kMeterYellow;
    // The mirror case, where large values are good: the same bounds with optimum 0.9 make 0.8
    // green, 0.3 yellow and 0.2 red.
    if (m.optimum > m.high) return m.value >= m.high ? kMeterGreen : m.value < m.low ? kMeterRed : kMeterYellow;
    // An optimum between the bounds, or on one of them, has no far side, so red cannot occur.
    return m.low <= m.value && m.value <= m.high ? kMeterGreen : kMeterYellow;
}


void DrawTrack(TGlimmetCanvas& canvas, const TGlimmetPosition& box) {
    canvas.FillRoundRectUniform(MakeWebColor(230, 230, 230), box.x, box.y, box.width, box.height, box.height / 2);
}

// The filled share; a small share still shows both round caps.
void DrawFilledBar(TGlimmetCanvas& canvas, const TGlimmetPosition& box, float share, const TGlimmetWebColor& colour) {
    // Written as a negation so that a NaN share is turned away along with zero and negative ones.
    if (!(share > 0)) return;
    const float r = box.height / 2;
    // The width is raised to one full height so that both caps fit, then cut to the box, which
    // matters when the box is narrower than it is high. In a box of 160 by 16, a share of 0.5
    // gives 80, and 0.01 gives 1.6, raised to 16.
    const float width = std::min(std::max(box.width * std::min(share, 1.0f), 2 * r), box.width);
    canvas.FillRoundRectUniform(colour, box.x, box.y, width, box.height, r);
}

// Still diagonal stripes inside the capsule of the box.
void DrawIndeterminateBar(TGlimmetCanvas& canvas, const TGlimmetPosition& box, const TGlimmetWebColor& colour) {
    constexpr float k = 0.5522847498f;  // a quarter circle as one cubic curve
    const float x = box.x, y = box.y, w = box.width, h = box.height;
    const float q = std::min(w, h) / 2;
    // The clip set below must not reach later drawing, so the state is saved here and restored
    // after the last stripe.
    canvas.SaveState();
    canvas.BeginPath();
    canvas.MoveTo(x + q, y);
    canvas.LineTo(x + w - q, y);
    canvas.CurveTo(x + w - q + k * q, y, x + w, y + q - k * q, x + w, y + q);
    canvas.CurveTo(x + w, y + q + k * q, x + w - q + k * q, y + h, x + w - q, y + h);
    canvas.LineTo(x + q, y + h);
    canvas.CurveTo(x + q - k * q, y + h, x, y + q + k * q, x, y + q);
    canvas.CurveTo(x, y + q - k * q, x + q - k * q, y, x + q, y);
    canvas.ClosePath();
    canvas.ClipToPath(false);
    // A stripe is s wide along the bar and the gap after it is as wide, so they repeat every 2 *
    // s. A bar of 160 by 16 has s = 9.6 and needs (160 + 32) / 19.2 = 10 stripes.
    const float s = 0.6f * h;
    // Counted, not summed: an increment lost in a large x0 cannot stall the loop, and a
    // hair-thin bar of great width paints a bounded number of stripes.
    const double wanted = std::ceil((double{w} + 2.0 * h) / (2.0 * s));
    // A box without width and height gives 0 / 0, a NaN that fails the test and paints nothing.
    // Zero height alone gives infinity, which the cap brings down before the cast to an integer.
    const double count = wanted > 0 ? std::min(wanted, double{kMaxStripes}) : 0;
    for (int32_t i = 0; i < static_cast<int32_t>(count); ++i) {
        // The stripes lean right by the bar's height, so the first one starts that far left of the
        // box to cover its top left corner; the clip cuts off what sticks out.
        const float x0 = x - h + static_cast<float>(i) * 2 * s;
        canvas.BeginPath();
        canvas.MoveTo(x0, y + h);
        canvas.LineTo(x0 + h, y);
        canvas.LineTo(x0 + h + s, y);
        canvas.LineTo(x0 + s, y + h);
        canvas.ClosePath();
        canvas.FillPath(colour, false);
    }
    canvas.RestoreState();
}

}  // namespace

void TGlimmetElProgress::Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                              TGlimmetRenderItem* item) {
    TGlimmetPosition box;
    TGlimmetCanvas* canvas = DrawStyledControl(*this, target, x, y, clip, item, box);
    if (!canvas) return;
    DrawTrack(*canvas, box);
    float max = NumberAttribute(*this, "max", 1);
    // A max of 0 would make the division below meaningless, so it counts as 1.
    if (!(max > 0)) max = 1;
    bool hasValue = false;
    // An unreadable value counts as no value and gets the stripes, while value="0" is a real value
    // and shows the bare track.
    const float value = NumberAttribute(*this, "value", 0, &hasValue);
    if (hasValue)
        DrawFilledBar(*canvas, box, value / max, kControlAccentColor);
    else
        DrawIndeterminateBar(*canvas, box, kControlAccentColor);
}

TGlimmetWebColor MeterColor(const TGlimmetHtmlTag& meter) { return MeterColorOf(ReadMeter(meter)); }

void TGlimmetElMeter::Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                           TGlimmetRenderItem* item) {
    TGlimmetPosition box;
    TGlimmetCanvas* canvas = DrawStyledControl(*this, target, x, y, clip, item, box);
    if (!canvas) return;
    const TMeterReading m = ReadMeter(*this);
    DrawTrack(*canvas, box);
    // Equal bounds leave no range to divide by, so only the track shows. For 2 to 12 and a value
    // of 4 the share is 2 / 10 = 0.2.
    DrawFilledBar(*canvas, box, m.max > m.min ? (m.value - m.min) / (m.max - m.min) : 0, MeterColorOf(m));
}

void TGlimmetElRange::Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
                           TGlimmetRenderItem* item) {
    TGlimmetPosition box;
    TGlimmetCanvas* canvas = DrawStyledControl(*this, target, x, y, clip, item, box);
    if (!canvas) return;
    const bool disabled = IsDisabled();
    const TGlimmetWebColor track = disabled ? MakeWebColor(220, 220, 220) : MakeWebColor(200, 200, 200);
    const TGlimmetWebColor filled = disabled ? MakeWebColor(190, 190, 190) : kControlAccentColor;
    const TGlimmetWebColor ring = disabled ? MakeWebColor(190, 190, 190) : MakeWebColor(150, 150, 150);
    const TGlimmetWebColor inside = disabled ? MakeWebColor(235, 235, 235) : WhiteColor;

    const float th = std::max(box.height * 0.25f, 2.0f);
    const float r = box.height / 2;
    const float cy = box.y + r;
    const float ty = cy - th / 2;
    // The thumb's centre stays one radius away from both ends, so the thumb never leaves a box at
    // least as wide as it is high. A box of 160 by 16 leaves 144 of travel, and a share of 0.5
    // puts the centre at 8 + 72 = 80. MoveToPoint inverts this mapping, so the two must change
    // together.
    const float usable = std::max(box.width - 2 * r, 0.0f);
    float share = RangeMax > RangeMin ? (RangeValue - RangeMin) / (RangeMax - RangeMin) : 0;
    if (share < 0) share = 0;
    canvas->FillRoundRectUniform(track, box.x, ty, box.width, th, th / 2);
    const float tx = box.x + r + std::min(share, 1.0f) * usable;
    // The filled part ends under the thumb's centre, and the thumb is drawn afterwards to hide its
    // round end.
    if (tx > box.x) canvas->FillRoundRectUniform(filled, box.x, ty, tx - box.x, th, th / 2);
    canvas->FillEllipse(ring, tx - r, cy - r, 2 * r, 2 * r);
    // A smaller disc over the full one leaves a ring one unit wide; with a radius of 1 or less
    // there is no room for it.
    if (r > 1) canvas->FillEllipse(inside, tx - (r - 1), cy - (r - 1), 2 * (r - 1), 2 * (r - 1));
}

}  // namespace quenvail::html
