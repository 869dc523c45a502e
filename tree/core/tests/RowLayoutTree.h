#pragma once
// A tree for row-layout tests: texts of a set width, rows of 20, indent 18 and margin 4 with
// buttons and root lines, so a top-level text starts at 22 and a button sits at 5..18.

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree::testing {

class RowLayoutTree : public TBaseRamulTree {
public:
    explicit RowLayoutTree(TreeHost& host) : TBaseRamulTree(host) {
        SetDefaultNodeHeight(20);
        SetIndent(18);
        SetMargin(4);
        TRTPaintOptions paint = TreeOptions().PaintOptions();
        paint.Include(TRTPaintOption::toShowButtons);
        paint.Include(TRTPaintOption::toShowRoot);
        paint.Exclude(TRTPaintOption::toFixedIndent);
        TreeOptions().SetPaintOptions(paint);
    }
    using TBaseRamulTree::HotNode;
    int32_t textWidth = 50;

protected:
    int32_t GetNodeWidth(PRamulNode, TColumnIndex) override { return textWidth; }
};

}  // namespace quenvail::tree::testing
