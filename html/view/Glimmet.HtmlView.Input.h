#pragma once
// What the view's input entry points share: the limits of scrolling, a scroll made by the
// user (which shows the auto-hiding bar and lets it fade again), the presses, drags and
// hovering of the overlay scroll bar, and extending the selection to a point of the view.
// Coordinates are CSS pixels of the view unless a name says device pixels.

#include <cstdint>

#include "html/view/Glimmet.HtmlView.Core.h"

namespace quenvail::html {

// The Shift bit of the shift state the view is handed (the widget set's).
inline constexpr uint32_t kViewShiftKey = 1;

// The largest ScrollTop: max(0, DocumentHeight - the view height).
[[nodiscard]] float MaxScrollTop(const TGlimmetHtmlViewCore& core);
// y limited to 0..MaxScrollTop.
[[nodiscard]] float LimitScrollTop(const TGlimmetHtmlViewCore& core, float y);
// A scroll the user asked for (wheel or key), target already limited: a move shows the
// auto-hiding bar, scrolls and repaints; the bar then starts to fade, moved or not.
void ScrollByUser(TGlimmetHtmlViewCore& core, float target);

// A press at (x, y) on the visible bar's zone of a document taller than the view grabs the
// thumb or pages by one view height; answers whether the bar took the press.
bool PressScrollbar(TGlimmetHtmlViewCore& core, int32_t x, int32_t y);
// The grabbed thumb follows the pointer's device y; the drag ends once the document fits.
void DragThumb(TGlimmetHtmlViewCore& core, float deviceY);
// Auto-hiding bar: entering its zone shows it, leaving the zone lets it fade.
void TrackScrollbarHover(TGlimmetHtmlViewCore& core, int32_t x);

// Extends the selection (or the drag inside a focused text field) to the view point; true
// when something changed.
bool ExtendSelectionTo(TGlimmetHtmlViewCore& core, int32_t x, int32_t y);

}  // namespace quenvail::html
