#pragma once
// The box of a form control: sized from the control's natural size and its specified
// width and height, with no content layout and no floats. Min and max sizes do not apply.

#include <memory>

#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

class TGlimmetRenderInput : public TGlimmetRenderItem {
public:
    using TGlimmetRenderItem::TGlimmetRenderItem;

    std::unique_ptr<TGlimmetRenderItem> Clone() const override;
    float Layout(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc, bool secondPass, float x,
                 float y) override;
};

}  // namespace quenvail::html
