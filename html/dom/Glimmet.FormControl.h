#pragma once
// What the form controls share: they draw their own fixed shapes on the container's canvas
// (when it has one), in a box that is not snapped to whole pixels, and each is laid out as
// one control box.

#include <memory>

#include "html/base/Glimmet.Borders.h"
#include "html/base/Glimmet.CanvasHandles.h"
#include "html/base/Glimmet.Types.h"
#include "html/base/Glimmet.WebColor.h"

namespace quenvail::html {

class TGlimmetCanvas;
class TGlimmetElement;
class TGlimmetHtmlTag;
class TGlimmetRenderItem;

// The controls' accent colour.
inline constexpr TGlimmetWebColor kControlAccentColor{0, 112, 201, 255, false};

// The canvas of the element's container; nullptr without a container or when it has none.
TGlimmetCanvas* ControlCanvas(const TGlimmetHtmlTag& element);

// A control's painting starts with the styled element's (background, border); then it
// paints its own shapes on the canvas this answers, in box: the item's placement moved by
// (x, y), unsnapped. nullptr when it paints nothing of its own: no canvas, no item,
// a box without area, or a clip given (not empty) that the box misses.
TGlimmetCanvas* DrawStyledControl(TGlimmetHtmlTag& control, TGlimmetPaintTarget target, float x, float y,
                                  const TGlimmetPosition& clip, TGlimmetRenderItem* item, TGlimmetPosition& box);

// What the author's style gives a framed control (a button, a text field): a border when
// the computed left border style is above hidden or border-left-style is declared, a
// background when the computed colour shows or background-color is declared.
struct TControlAuthorStyle {
    bool border = false;
    bool background = false;
    TGlimmetWebColor backgroundColor;  // the computed one, transparent without any
    TGlimmetWebColor borderColor;      // the computed left one
    float borderWidth = 1;             // the computed left width, at least 1, with a border; else 1
    bool Any() const { return border || background; }
};
TControlAuthorStyle AuthorStyleOf(const TGlimmetHtmlTag& control);

// The corners of a control's frame of the given size: defaultRadius each unless the author
// gives the top-left corner a length, else the computed radii fitted to the size.
TGlimmetBorderRadii ControlRadii(const TGlimmetHtmlTag& control, float defaultRadius, float width, float height);

// The control's one box, with the given parent; none when the element is not displayed.
std::unique_ptr<TGlimmetRenderItem> CreateControlRenderItem(TGlimmetElement& element, TGlimmetRenderItem* parent);

}  // namespace quenvail::html
