#pragma once
// The box of a replaced element: how it is made, and where it paints its content.

#include <memory>

#include "html/base/Glimmet.Types.h"

namespace quenvail::html {

class TGlimmetElement;
class TGlimmetRenderItem;

// The replaced element's one box, with the given parent: the layout's image item (a plain
// item until the layout's classes are installed), without children (what lies inside an
// svg is drawn by the picture, not laid out); none when the element is not displayed.
std::unique_ptr<TGlimmetRenderItem> CreateReplacedRenderItem(TGlimmetElement& element, TGlimmetRenderItem* parent);

// The item's placement moved by (x, y) and snapped to whole pixels; false when a clip is
// given (not empty) and the box misses it, or when the box has no area.
bool ReplacedContentBox(const TGlimmetRenderItem& item, float x, float y, const TGlimmetPosition& clip,
                        TGlimmetPosition& box);

// Whether a box in drawing coordinates paints: it has area and meets the clip (an empty
// clip is no clip).
bool BoxMeetsClip(const TGlimmetPosition& box, const TGlimmetPosition& clip);

}  // namespace quenvail::html
