#pragma once
// A tree whose cells its owner paints: the content of each cell, its width and its margins
// come from events.

#include <functional>

#include "html/canvas/Glimmet.DrawingCanvas.h"
#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using TRTDrawNodeEvent = std::function<void(TBaseRamulTree* sender, const TCellPaintRecord& paintInfo)>;
using TRTGetCellContentMarginEvent =
    std::function<void(TBaseRamulTree* sender, html::TGlimmetDrawingCanvas* targetCanvas, PRamulNode node,
                       TColumnIndex column, uint8_t marginKind, TTreePoint& margin)>;
using TRTGetNodeWidthEvent =
    std::function<void(TBaseRamulTree* sender, html::TGlimmetDrawingCanvas* targetCanvas, PRamulNode node,
                       TColumnIndex column, int32_t& nodeWidth)>;

class TCustomRamulDrawTree : public TBaseRamulTree {
public:
    using TBaseRamulTree::TBaseRamulTree;

    TRTDrawNodeEvent OnPaintNodeCell;
    TRTGetCellContentMarginEvent OnQueryContentMargin;
    TRTGetNodeWidthEvent OnMeasureNodeWidth;

    void PaintCellText(TCellPaintRecord& paintInfo) override;
    // The owner draws the hints too.
    TRTHintKind DefaultHintKind() const override { return TRTHintKind::vhkOwnerDraw; }
    // Two text margins unless OnMeasureNodeWidth says otherwise; canvas nullptr: the
    // measuring canvas.
    virtual int32_t GetNodeWidth(PRamulNode node, TColumnIndex column, html::TGlimmetDrawingCanvas* canvas);
    // (0, 0) unless OnQueryContentMargin says otherwise.
    TTreePoint GetCellContentMargin(PRamulNode node, TColumnIndex column, uint8_t marginKind,
                                    html::TGlimmetDrawingCanvas* canvas) override;

protected:
    int32_t GetNodeWidth(PRamulNode node, TColumnIndex column) override { return GetNodeWidth(node, column, nullptr); }
};

}  // namespace quenvail::tree
