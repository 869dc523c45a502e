// Selecting with the pointer: extending the selection (plain, word by word, or inside a
// focused text field) to a point of the view, and scrolling on its own while a selection
// drag holds the pointer in the top or bottom edge zone of the view. Moving the pointer
// sideways while there speeds the scrolling up a level at a time; every tick falls back by
// one level, so the speed settles once the pointer rests.

#include <cmath>

#include "html/dom/Glimmet.Document.h"
#include "html/view/Glimmet.HtmlView.Core.h"
#include "html/view/Glimmet.HtmlView.Input.h"

namespace quenvail::html {

bool ExtendSelectionTo(TGlimmetHtmlViewCore& core, int32_t x, int32_t y) {
    TGlimmetDocument* document = core.Document.get();
    if (!document) return false;
    const auto viewX = static_cast<float>(x);
    const auto viewY = static_cast<float>(y);
    const float documentY = viewY + core.ScrollTop;
    if (core.FocusedTakesCaret()) return document->OnMouseMoveFocused(viewX, documentY);
    if (core.WordSelection) return document->ExtendWordSelection(viewX, documentY, viewX, viewY);
    return document->ExtendSelection(viewX, documentY, viewX, viewY);
}

void TGlimmetHtmlViewCore::AutoscrollCheck(int32_t y, float h, int32_t d) {
    // A view too short for two edge zones never scrolls on its own.
    if (h <= static_cast<float>(2 * AutoscrollEdgeZone)) return;
    int32_t direction = 0;
    if (y < AutoscrollEdgeZone)
        direction = -1;
    else if (y > static_cast<int32_t>(std::lround(h)) - AutoscrollEdgeZone)
        direction = 1;
    if (direction == 0) {
        StopAutoscroll();
        return;
    }
    if (d >= AutoscrollAccelDistance && AutoscrollLevel < AutoscrollMaxAccel) ++AutoscrollLevel;
    AutoscrollStep = static_cast<float>((AutoscrollLevel + 1) * AutoscrollBaseStep * direction);
    AutoscrollTimer.Start();
}

void TGlimmetHtmlViewCore::AutoscrollTick() {
    TNestingScope nesting(*this);
    if (!Document || !Selecting) {
        StopAutoscroll();
        return;
    }
    const float target = LimitScrollTop(*this, ScrollTop + AutoscrollStep);
    if (target == ScrollTop) {
        StopAutoscroll();
        return;
    }
    SetScrollTop(target);
    if (AutoscrollLevel > 0) {
        --AutoscrollLevel;
        const int32_t direction = AutoscrollStep < 0 ? -1 : 1;
        AutoscrollStep = static_cast<float>((AutoscrollLevel + 1) * AutoscrollBaseStep * direction);
    }
    // The text now under the resting pointer joins the selection.
    ExtendSelectionTo(*this, LastPointerX, LastPointerY);
    Invalidate();
}

}  // namespace quenvail::html
