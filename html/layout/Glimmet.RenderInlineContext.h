#pragma once
// A block container whose children are inline-level. Line building is not here yet: the
// content takes no room and records no fragments; only floats among the children are
// placed, at the container's top.

#include <memory>

#include "html/layout/Glimmet.RenderBlock.h"

namespace quenvail::html {

class TGlimmetRenderInlineContext : public TGlimmetRenderBlock {
public:
    using TGlimmetRenderBlock::TGlimmetRenderBlock;

    std::unique_ptr<TGlimmetRenderItem> Clone() const override;
    float LayoutContent(bool secondPass, const TGlimmetContainingSize& selfSize, TGlimmetFormattingContext* fc,
                        float x, float y) override;
};

}  // namespace quenvail::html
