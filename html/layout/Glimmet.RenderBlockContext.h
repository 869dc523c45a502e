#pragma once
// A block container with block-level children: stacks them vertically with margin
// collapsing (also through empty boxes), clearance, boxes that establish a formatting
// context placed between floats, auto margins and the -webkit- alignments. Absolute and
// fixed children get only their static position here; they are laid out when placed.

#include <memory>

#include "html/layout/Glimmet.RenderBlock.h"

namespace quenvail::html {

class TGlimmetRenderBlockContext : public TGlimmetRenderBlock {
public:
    using TGlimmetRenderBlock::TGlimmetRenderBlock;

    std::unique_ptr<TGlimmetRenderItem> Clone() const override;
    float LayoutContent(bool secondPass, const TGlimmetContainingSize& selfSize, TGlimmetFormattingContext* fc,
                        float x, float y) override;
    // Moves the children down for a table cell's vertical-align middle or bottom.
    void ApplyVerticalAlign() override;
    float GetFirstBaseline() const override;
    float GetLastBaseline() const override;
};

}  // namespace quenvail::html
