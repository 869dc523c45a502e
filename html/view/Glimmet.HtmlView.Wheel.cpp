// The wheel in the view: with Control it zooms by steps of 1.1 that snap to 1 near it;
// otherwise an element under the pointer that can scroll takes it, else the view scrolls
// 40 CSS pixels a notch. Right after a jump to an in-page anchor the wheel is ignored for a
// moment, so that the rest of a spin does not carry the view away from the target.

#include <cstdint>

#include "html/dom/Glimmet.Document.h"
#include "html/view/Glimmet.HtmlView.Core.h"
#include "html/view/Glimmet.HtmlView.Input.h"

namespace quenvail::html {

namespace {

constexpr float kNotchDelta = 120;
constexpr float kNotchPixels = 40;
constexpr uint64_t kAfterJumpMs = 200;
constexpr double kZoomStep = 1.1;
// Zooms strictly between 1 / 1.05 and 1.05 become 1, so that stepping always comes back
// to the natural size.
constexpr double kSnapLow = 0.9523809523809523;
constexpr double kSnapHigh = 1.05;

}  // namespace

bool TGlimmetHtmlViewCore::MouseWheel(int32_t delta, bool control, float x, float y) {
    TNestingScope nesting(*this);
    // Sideways touchpad motion arrives as events without a vertical delta: they neither
    // zoom nor scroll.
    if (delta == 0) return false;
    if (AnchorJumpTime != 0) {
        const uint64_t now = Now();
        if (now != 0 && now - AnchorJumpTime < kAfterJumpMs) return true;
        AnchorJumpTime = 0;
    }
    if (control) {
        double zoom = delta < 1 ? Zoom / kZoomStep : Zoom * kZoomStep;
        if (zoom > kSnapLow && zoom < kSnapHigh) zoom = 1;
        SetZoom(zoom);
        return true;
    }
    const double scale = Scale();
    if (Document && Document->OnMouseWheel(delta, static_cast<float>(x / scale),
                                           static_cast<float>(y / scale) + ScrollTop)) {
        Invalidate();
        return true;
    }
    ScrollByUser(*this, LimitScrollTop(*this, ScrollTop - static_cast<float>(delta) / kNotchDelta * kNotchPixels));
    return true;
}

}  // namespace quenvail::html
