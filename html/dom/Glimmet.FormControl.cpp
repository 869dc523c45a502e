// The form controls' canvas, drawing box and layout box.

#include "html/dom/Glimmet.FormControl.h"

#include "html/base/Glimmet.Container.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/Glimmet.ReplacedBox.h"
#include "html/layout/Glimmet.RenderInput.h"

namespace quenvail::html {

// Drawing and layout meet here only through the element: DrawStyledControl paints it as a styled
// tag, then hands out the canvas from ControlCanvas with the control's box, while
// CreateControlRenderItem makes the item that layout places.
TGlimmetCanvas* ControlCanvas(const TGlimmetHtmlTag& element) {
    const TGlimmetContainer* container = element.Container();
    return container ? container->Canvas() : nullptr;
}

TGlimmetCanvas* DrawStyledControl(TGlimmetHtmlTag& control, TGlimmetPaintTarget target, float x, float y,
                                  const TGlimmetPosition& clip, TGlimmetRenderItem* item, TGlimmetPosition& box) {
    // The class-qualified call bypasses any override, so a control's own Draw can call this helper
    // without recursing.
    control.TGlimmetHtmlTag::Draw(target, x, y, clip, item);
    TGlimmetCanvas* canvas = ControlCanvas(control);
    if (!canvas || !item) return nullptr;
    // Until here box is untouched, so after an early nullptr it still holds the caller's value.
    box = item->GetPlacement();
    box.x += x;
    box.y += y;
    return BoxMeetsClip(box, clip) ? canvas : nullptr;
}

std::unique_ptr<TGlimmetRenderItem> CreateControlRenderItem(TGlimmetElement& element, TGlimmetRenderItem* parent) {
    if (element.Css().display == TGlimmetDisplay::None) return nullptr;
    auto item = std::make_unique<TGlimmetRenderInput>(&element);
    item->SetParent(parent);
    return item;
}

}  // namespace quenvail::html
