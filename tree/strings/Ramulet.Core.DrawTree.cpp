// The owner-drawn tree: every answer about a cell's content comes from its events.

#include "tree/strings/Ramulet.Core.DrawTree.h"

namespace quenvail::tree {

// Passes questions about a cell's content to the owner's events and supplies the answer when no
// handler is set: nothing painted, a width of two text margins, no content margin. The measuring
// calls replace a null canvas with the tree's own before a handler sees it.
void TCustomRamulDrawTree::PaintCellText(TCellPaintRecord& paintInfo) {
    if (OnPaintNodeCell) OnPaintNodeCell(this, paintInfo);
}

int32_t TCustomRamulDrawTree::GetNodeWidth(PRamulNode node, TColumnIndex column,
                                           html::TGlimmetDrawingCanvas* canvas) {
    int32_t width = 2 * TextMargin();
    // The width is preset, so a handler that leaves it alone keeps the two margins.
    if (OnMeasureNodeWidth) OnMeasureNodeWidth(this, canvas ? canvas : &DrawingCanvas(), node, column, width);
    return width;
}

TTreePoint TCustomRamulDrawTree::GetCellContentMargin(PRamulNode node, TColumnIndex column, uint8_t marginKind,
                                                      html::TGlimmetDrawingCanvas* canvas) {
    TTreePoint margin;
    if (OnQueryContentMargin)
        OnQueryContentMargin(this, canvas ? canvas : &DrawingCanvas(), node, column, marginKind, margin);
    return margin;
}

}  // namespace quenvail::tree
