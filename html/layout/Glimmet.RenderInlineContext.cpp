#include "html/layout/Glimmet.RenderInlineContext.h"

#include <algorithm>

#include "html/dom/Glimmet.Element.h"

namespace quenvail::html {

std::unique_ptr<TGlimmetRenderItem> TGlimmetRenderInlineContext::Clone() const {
    return std::make_unique<TGlimmetRenderInlineContext>(Element());
}

float TGlimmetRenderInlineContext::LayoutContent(bool, const TGlimmetContainingSize& selfSize,
                                                 TGlimmetFormattingContext* fc, float, float) {
    float widest = 0;
    for (TGlimmetRenderItem* child : Children())
        if (child->Element() && child->Element()->IsFloated())
            widest = std::max(widest, PlaceFloat(child, selfSize, fc, 0));
    Pos.height = 0;
    return widest;
}

}  // namespace quenvail::html
