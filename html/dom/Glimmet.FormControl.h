#pragma once
// What the form controls share: they draw their own fixed shapes on the view's canvas (only
// a native container has one), in a box that is not snapped to whole pixels, and each is
// laid out as one control box.

#include <memory>

#include "html/base/Glimmet.Types.h"
#include "html/base/Glimmet.WebColor.h"

namespace quenvail::html {

class TGlimmetCanvas;
class TGlimmetElement;
class TGlimmetHtmlTag;
class TGlimmetRenderItem;

// The controls' accent colour.
inline constexpr TGlimmetWebColor kControlAccentColor{0, 112, 201, 255, false};

// The canvas of the element's native container; nullptr under any other container or none.
TGlimmetCanvas* ControlCanvas(const TGlimmetHtmlTag& element);

// Where a control paints its own shapes: its canvas, with box set to the item's placement
// moved by (x, y), unsnapped. nullptr when it paints nothing of its own: no canvas, no
// item, a box without area, or a clip given (not empty) that the box misses.
TGlimmetCanvas* ControlPaintArea(const TGlimmetHtmlTag& control, const TGlimmetRenderItem* item, float x, float y,
                                 const TGlimmetPosition& clip, TGlimmetPosition& box);

// The control's one box, with the given parent; none when the element is not displayed.
std::unique_ptr<TGlimmetRenderItem> CreateControlRenderItem(TGlimmetElement& element, TGlimmetRenderItem* parent);

}  // namespace quenvail::html
