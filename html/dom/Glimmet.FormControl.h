#pragma once
// What the form controls share: they draw their own fixed shapes on the view's canvas (only
// a native container has one), in a box that is not snapped to whole pixels, and each is
// laid out as one control box.

#include <memory>

#include "html/base/Glimmet.Types.h"
#include "html/base/Glimmet.WebColor.h"
#include "html/canvas/Glimmet.CanvasHandles.h"

namespace quenvail::html {

class TGlimmetCanvas;
class TGlimmetElement;
class TGlimmetHtmlTag;
class TGlimmetRenderItem;

// The controls' accent colour.
inline constexpr TGlimmetWebColor kControlAccentColor{0, 112, 201, 255, false};

// The canvas of the element's native container; nullptr under any other container or none.
TGlimmetCanvas* ControlCanvas(const TGlimmetHtmlTag& element);

// A control's painting starts with the styled element's (background, border); then it
// paints its own shapes on the canvas this answers, in box: the item's placement moved by
// (x, y), unsnapped. nullptr when it paints nothing of its own: no native canvas, no item,
// a box without area, or a clip given (not empty) that the box misses.
TGlimmetCanvas* DrawStyledControl(TGlimmetHtmlTag& control, TGlimmetPaintTarget target, float x, float y,
                                  const TGlimmetPosition& clip, TGlimmetRenderItem* item, TGlimmetPosition& box);

// The control's one box, with the given parent; none when the element is not displayed.
std::unique_ptr<TGlimmetRenderItem> CreateControlRenderItem(TGlimmetElement& element, TGlimmetRenderItem* parent);

}  // namespace quenvail::html
