// The content box a replaced element paints in.

#include "html/dom/Glimmet.ReplacedBox.h"

#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

bool ReplacedContentBox(const TGlimmetRenderItem& item, float x, float y, const TGlimmetPosition& clip,
                        TGlimmetPosition& box) {
    box = item.GetPlacement();
    box.x += x;
    box.y += y;
    box.Round();
    const bool hasClip = clip.width > 0 || clip.height > 0;
    return !(hasClip && !TGlimmetPosition::Intersects(box, clip)) && box.width > 0 && box.height > 0;
}

}  // namespace quenvail::html
