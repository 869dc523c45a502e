// The replaced element's box and the content box it paints in.

#include "html/dom/Glimmet.ReplacedBox.h"

#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

// Makes the render item of a replaced element and decides where and whether it paints. The item
// comes from the maker registered in the image slot, or is a plain one when there is none;
// painting then moves and rounds its placement and tests the result against the clip.
std::unique_ptr<TGlimmetRenderItem> CreateReplacedRenderItem(TGlimmetElement& element, TGlimmetRenderItem* parent) {
    if (element.Css().display == TGlimmetDisplay::None) return nullptr;
    const TGlimmetRenderItemMaker make = RenderClassOf(TGlimmetRenderClassSlot::Image);
    std::unique_ptr<TGlimmetRenderItem> item = make ? make(&element) : std::make_unique<TGlimmetRenderItem>(&element);
    item->SetParent(parent);
    return item;
}

bool ReplacedContentBox(const TGlimmetRenderItem& item, float x, float y, const TGlimmetPosition& clip,
                        TGlimmetPosition& box) {
    // The box is filled in even when the answer is false.
    box = item.GetPlacement();
    box.x += x;
    box.y += y;
    box.Round();
    return BoxMeetsClip(box, clip);
}

bool BoxMeetsClip(const TGlimmetPosition& box, const TGlimmetPosition& clip) {
    // One positive side is enough: a clip of 100 by 0 is still tested.
    const bool hasClip = clip.width > 0 || clip.height > 0;
    return !(hasClip && !TGlimmetPosition::Intersects(box, clip)) && box.width > 0 && box.height > 0;
}

}  // namespace quenvail::html
