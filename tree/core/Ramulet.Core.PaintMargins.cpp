// The content margins a cell's owner reserves: an OnBeforeCellPaint handler asked in margin
// mode moves the content rectangle inside the cell's text box, and the difference is the
// margin that measuring, hit testing and hints leave free.

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

void TBaseRamulTree::RaiseBeforeCellPaint(html::TGlimmetDrawingCanvas* canvas, PRamulNode node, TColumnIndex column,
                                          TRTCellPaintMode mode, const TTreeRect& cellRect, TTreeRect& contentRect) {
    if (OnBeforeCellPaint) OnBeforeCellPaint(this, canvas, node, column, mode, cellRect, contentRect);
}

TTreePoint TBaseRamulTree::GetCellContentMargin(PRamulNode node, TColumnIndex column, uint8_t marginKind,
                                                html::TGlimmetDrawingCanvas* canvas) {
    if (!OnBeforeCellPaint) return {};
    if (!canvas) canvas = &DrawingCanvas();
    const TTreeRect cell = GetDisplayRect(node, column, true, false, false);
    TTreeRect content = cell;
    RaiseBeforeCellPaint(canvas, node, column, TRTCellPaintMode::cpmGetContentMargin, cell, content);
    const int32_t left = content.Left - cell.Left, top = content.Top - cell.Top;
    const int32_t right = cell.Right - content.Right, bottom = cell.Bottom - content.Bottom;
    switch (marginKind) {
        case 0: return {left + right, top + bottom};
        case 1: return {left, top};
        case 2: return {right, bottom};
        default: return {};
    }
}

TTreeRect TBaseRamulTree::CellContentMargins(PRamulNode node, TColumnIndex column) {
    const TTreePoint leading = GetCellContentMargin(node, column, 1, nullptr);
    const TTreePoint trailing = GetCellContentMargin(node, column, 2, nullptr);
    return {leading.X, leading.Y, trailing.X, trailing.Y};
}

}  // namespace quenvail::tree
