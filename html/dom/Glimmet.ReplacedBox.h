#pragma once
// Where a replaced element paints its content for one render item.

#include "html/base/Glimmet.Types.h"

namespace quenvail::html {

class TGlimmetRenderItem;

// The item's placement moved by (x, y) and snapped to whole pixels; false when a clip is
// given (not empty) and the box misses it, or when the box has no area.
bool ReplacedContentBox(const TGlimmetRenderItem& item, float x, float y, const TGlimmetPosition& clip,
                        TGlimmetPosition& box);

}  // namespace quenvail::html
