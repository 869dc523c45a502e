// Progress bars, meters and range sliders: attributes, values and input.

#include "html/dom/Glimmet.ElRange.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElHints.h"
#include "html/dom/Glimmet.FormControl.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

constexpr float kBarWidth = 160, kBarHeight = 16;

enum class TRangeKey : uint16_t { PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40 };

}  // namespace

float NumberAttribute(const TGlimmetHtmlTag& element, std::string_view name, float fallback, bool* present) {
    // Cleared first, so that each fallback return below reports that no number was read.
    if (present) *present = false;
    const std::string text = TrimChars(element.GetAttribute(name, ""), " \n\r\t\f");
    // Text after the number is ignored: "12.5px" reads as 12.5 and "1e3" as 1, while "-5" has an
    // empty run and falls back.
    const size_t run = text.find_first_not_of("0123456789.");
    const std::string_view number(text.data(), run == std::string::npos ? text.size() : run);
    if (number.empty()) return fallback;
    float value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                              std::chars_format::fixed);
    // The whole run must be one number: "1.2.3" and a lone point fall back, and so does a
    // value beyond single precision.
    if (error != std::errc() || end != number.data() + number.size()) return fallback;
    if (present) *present = true;
    return value;
}

void TGlimmetElProgress::GetContentSize(TGlimmetSize& size, float) { size = {kBarWidth, kBarHeight}; }

std::unique_ptr<TGlimmetRenderItem> TGlimmetElProgress::CreateRenderItem(TGlimmetRenderItem* parent) {
    return CreateControlRenderItem(*this, parent);
}

void TGlimmetElMeter::GetContentSize(TGlimmetSize& size, float) { size = {kBarWidth, kBarHeight}; }

std::unique_ptr<TGlimmetRenderItem> TGlimmetElMeter::CreateRenderItem(TGlimmetRenderItem* parent) {
    return CreateControlRenderItem(*this, parent);
}

// ---- Range

void TGlimmetElRange::ApplyAttributes() {
    if (HasAttribute(*this, "disabled")) SetPseudoClass(psid_disabled, true);
    RangeMin = NumberAttribute(*this, "min", 0);
    // Needs RangeMin first: min="50" with max="20" gives 50 for both, which keeps the clamps in
    // Normalize valid.
    RangeMax = std::max(NumberAttribute(*this, "max", 100), RangeMin);
    AnyStep = EqualsLowerAscii(TrimChars(GetAttribute("step", ""), " \n\r\t\f"), "any");
    // For step="any" there are no digits to read and this gives 1, which goes unused while AnyStep
    // is set.
    RangeStep = NumberAttribute(*this, "step", 1);
    // Normalize divides by the step, so zero cannot stay.
    if (!(RangeStep > 0)) RangeStep = 1;
    // The value attribute gives the start only: a restyle keeps where the user moved it.
    if (!valueTaken_) {
        valueTaken_ = true;
        RangeValue = NumberAttribute(*this, "value", RangeMin + (RangeMax - RangeMin) / 2);
    }
    // Runs on a restyle too, since the kept value may no longer fit the bounds or step just read.
    Normalize();
    TGlimmetHtmlTag::ApplyAttributes();
}

void TGlimmetElRange::Normalize() {
    RangeValue = std::clamp(RangeValue, RangeMin, RangeMax);
    if (AnyStep) return;
    // The steps count from RangeMin, not from zero. With bounds 0 to 11 and step 4, a value of 6
    // is 1.5 steps, rounds to 2 and becomes 8.
    const float steps = (RangeValue - RangeMin) / RangeStep;
    // A float this large is already a whole number, so rounding would change nothing; the value
    // stays as clamped.
    if (std::fabs(steps) < 1e9f) {
        // nearbyint rounds halves to even in the default rounding mode.
        RangeValue = RangeMin + std::nearbyint(steps) * RangeStep;
        // Rounding up can pass the upper bound: in the same example 11 is 2.75 steps and rounds to
        // 12, so the last whole step, 8, is taken. A step wider than the range ends at RangeMin.
        if (RangeValue > RangeMax) RangeValue = RangeMin + std::trunc((RangeMax - RangeMin) / RangeStep) * RangeStep;
    }
    // The multiplication and addition can themselves round slightly past a bound.
    RangeValue = std::clamp(RangeValue, RangeMin, RangeMax);
}

float TGlimmetElRange::KeyStep() const {
    if (!AnyStep) return RangeStep;
    const float step = (RangeMax - RangeMin) / 100;
    // Equal bounds give a step of 0; the 1 used instead has no effect, as Normalize clamps the
    // value back.
    return step > 0 ? step : 1;
}

bool TGlimmetElRange::OnKeyDown(uint16_t key, uint32_t) {
    if (IsDisabled()) return false;
    // A page is a tenth of the range whatever the step, so 0 to 100 moves by 10. The cases below
    // may overshoot or land between steps; Normalize puts that right after the switch.
    const float page = (RangeMax - RangeMin) / 10;
    switch (static_cast<TRangeKey>(key)) {
    case TRangeKey::PageUp: RangeValue += page; break;
    case TRangeKey::PageDown: RangeValue -= page; break;
    case TRangeKey::End: RangeValue = RangeMax; break;
    case TRangeKey::Home: RangeValue = RangeMin; break;
    case TRangeKey::Left:
    case TRangeKey::Down: RangeValue -= KeyStep(); break;
    case TRangeKey::Up:
    case TRangeKey::Right: RangeValue += KeyStep(); break;
    default: return false;
    }
    Normalize();
    return true;
}

bool TGlimmetElRange::MoveToPoint(float x) {
    const TGlimmetRenderItem* item = FirstRenderItem();
    if (!item) return false;
    const TGlimmetPosition box = item->GetPlacement();
    const float half = box.height / 2;
    // The inverse of the thumb placement in Draw. For a box of 160 by 16 at 0, a press at 80 gives
    // (80 - 8) / 144 = 0.5, and presses within 8 of either end give that end's bound.
    const float track = box.width - 2 * half;
    // A box no wider than the thumb has no travel, and dividing by it would fail; the value stays.
    if (track <= 0) return false;
    const float share = std::clamp((x - box.x - half) / track, 0.0f, 1.0f);
    RangeValue = RangeMin + share * (RangeMax - RangeMin);
    Normalize();
    return true;
}

bool TGlimmetElRange::OnLButtonDown() {
    TGlimmetDocument* document = Document();
    if (IsDisabled() || !document) return false;
    document->SetFocus(this);
    // The result is ignored on purpose: the press is handled and takes the focus even when there
    // is no box to measure against.
    MoveToPoint(document->PressX);
    return true;
}

bool TGlimmetElRange::OnMouseMove(float x, float) {
    if (IsDisabled()) return false;
    MoveToPoint(x);
    return true;
}

void TGlimmetElRange::GetContentSize(TGlimmetSize& size, float) { size = {kBarWidth, kBarHeight}; }

std::unique_ptr<TGlimmetRenderItem> TGlimmetElRange::CreateRenderItem(TGlimmetRenderItem* parent) {
    return CreateControlRenderItem(*this, parent);
}

}  // namespace quenvail::html
