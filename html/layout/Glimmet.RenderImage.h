#pragma once
// The box of a replaced element (image, inline svg, video poster): sized from the element's
// intrinsic size, its computed width and height, the picture's aspect ratio and the min and
// max sizes; it lays out no content of its own.

#include <memory>

#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

class TGlimmetRenderImage : public TGlimmetRenderItem {
public:
    using TGlimmetRenderItem::TGlimmetRenderItem;

    std::unique_ptr<TGlimmetRenderItem> Clone() const override;
    float Layout(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc, bool secondPass, float x,
                 float y) override;
};

}  // namespace quenvail::html
