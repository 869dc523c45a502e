#pragma once
// A flex container: its box is a block's, its content the flex lines. Init turns every
// in-flow child into a block-level box (runs of text and inline children into anonymous
// blocks, white space alone into nothing); LayoutContent collects the children into
// lines, flexes and places them, and answers the content's preferred width. The lines stay
// after layout for the baseline queries.

#include <memory>
#include <vector>

#include "html/layout/Glimmet.FlexItem.h"
#include "html/layout/Glimmet.RenderBlock.h"

namespace quenvail::html {

class TGlimmetRenderFlex : public TGlimmetRenderBlock {
public:
    using TGlimmetRenderBlock::TGlimmetRenderBlock;

    TGlimmetRenderItem* Init() override;
    float GetFirstBaseline() const override;
    float GetLastBaseline() const override;
    std::unique_ptr<TGlimmetRenderItem> Clone() const override;
    float LayoutContent(bool secondPass, const TGlimmetContainingSize& selfSize, TGlimmetFormattingContext* fc,
                        float x, float y) override;

    // The children as flex items in order-modified document order, broken into lines
    // no longer than mainSize unless singleLine.
    std::vector<std::unique_ptr<TGlimmetFlexLine>> CollectLines(const TGlimmetContainingSize& cs,
                                                                TGlimmetFormattingContext* fc, bool isRow,
                                                                bool singleLine, float mainSize);

    std::vector<std::unique_ptr<TGlimmetFlexLine>> Lines;

private:
    float Baseline(bool first) const;
};

// The preparation flex and grid containers share: every in-flow child becomes a
// block-level box (runs of text and inline children are wrapped into anonymous blocks,
// white space alone is dropped), the container registers with its element; answers the
// container.
TGlimmetRenderItem* InitBlockLevelChildren(TGlimmetRenderItem& container);

}  // namespace quenvail::html
