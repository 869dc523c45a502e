// Pieces of painting a cell, in the row's coordinates: the cell's background with the
// selection and the focus rectangle, the expand button and the check glyph.

#include "tree/core/Ramulet.Core.h"
#include "tree/paint/Ramulet.Painting.h"

namespace quenvail::tree {

namespace {

const html::TGlimmetWebColor kFocusRectGrey{128, 128, 128, 255};

// Right and Bottom lie just outside the rectangle, so equal edges already mean empty: 10 to 10
// holds no pixel.
bool IsEmpty(const TTreeRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

}  // namespace

void TBaseRamulTree::PaintCellBackground(TCellPaintRecord& paintInfo) {
    html::TGlimmetDrawingCanvas& canvas = *paintInfo.Canvas;
    const PRamulNode node = paintInfo.Node;
    const TRamulTreeColumns& columns = Header().Columns();
    if (paintInfo.PaintFlags.Contains(TCellPaintFlag::cpfColumnColor) && columns.ColumnExists(paintInfo.Column)) {
        canvas.SetSolidBrush(GlimmetColorOf(ColorOfColumnColor(columns[paintInfo.Column].Color()), 255));
        FillRectWithBrush(canvas, paintInfo.CellRect);
    }
    // Comes after the column colour and before the selection, so a handler paints over the one and
    // under the other. ContentRect is open to change here, and the selection area below is
    // computed from what the handler leaves.
    RaiseBeforeCellPaint(&canvas, node, paintInfo.Column, TRTCellPaintMode::cpmPaint, paintInfo.CellRect,
                         paintInfo.ContentRect);
    // The handler may have changed the pen and brush, so the rest starts again from known styles.
    canvas.Pen.Style = html::TGlimmetPenStyle::psSolid;
    canvas.Pen.Width = 1;
    canvas.Brush.Style = html::TGlimmetBrushStyle::bsSolid;

    const bool gridExtensions = options_->MiscOptions().Contains(TRTMiscOption::toGridExtensions);
    const bool fullRowSelect = options_->SelectionOptions().Contains(TRTSelectionOption::toFullRowSelect);
    // The selection covers the node's own width of the content.
    TTreeRect r = paintInfo.ContentRect;
    // Narrows r to the node's width on the side the alignment asks for. With content from 20 to
    // 120 and a width of 40, left gives 20 to 60, right gives 80 to 120, and centre starts at (20
    // + 120 - 40) / 2 = 50 and ends at 90. A node wider than the content keeps the full content
    // rectangle.
    if (!gridExtensions) {
        const int32_t width = paintInfo.NodeWidth;
        switch (paintInfo.Alignment) {
            case TAlignment::taLeftJustify:
                if (r.Left + width < r.Right) r.Right = r.Left + width;
                break;
            case TAlignment::taRightJustify:
                if (r.Right - r.Left > width) r.Left = r.Right - width;
                break;
            case TAlignment::taCenter:
                if (r.Right - r.Left > width) {
                    r.Left = (r.Left + r.Right - width) / 2;
                    r.Right = r.Left + width;
                }
                break;
        }
    }
    if ((paintInfo.Column == FocusedColumn() || fullRowSelect) &&
        paintInfo.PaintFlags.Contains(TCellPaintFlag::cpfSelection)) {
        widgets::TColor fill = widgets::clNone, border = widgets::clNone;
        // The drop target is handled before the plain selection. With a drop mode other than
        // dmOnNode and the node not selected, both colours stay clNone and nothing is filled.
        if (node == DropTargetNode()) {
            if (LastDropMode() == TDropMode::dmOnNode || Selected(node)) {
                fill = colors_.DropTargetColor();
                border = colors_.DropTargetBorderColor();
            }
        } else if (Selected(node)) {
            const bool focused = ShowsFocusedSelection();
            fill = focused ? colors_.FocusedSelectionColor() : colors_.UnfocusedSelectionColor();
            border = focused ? colors_.FocusedSelectionBorderColor() : colors_.UnfocusedSelectionBorderColor();
        }
        if (fill != widgets::clNone) {
            TTreeRect area = gridExtensions || fullRowSelect ? paintInfo.CellRect : r;
            if (!IsEmpty(area)) {
                if (options_->PaintOptions().Contains(TRTPaintOption::toUseBlendedSelection)) {
                    canvas.SetSolidBrush(GlimmetColorOf(fill, selectionBlendFactor_));
                    FillRectWithBrush(canvas, area);
                } else {
                    canvas.SetOutlinePen(GlimmetColorOf(border, 255), html::TGlimmetPenStyle::psSolid, 1);
                    canvas.SetSolidBrush(GlimmetColorOf(fill, 255));
                    // A one-pixel pen straddles its path, so the path runs through pixel centres:
                    // an area from 10 to 30 starts at 10.5 with a width of 19 and ends at 29.5,
                    // and the stroke stays within 10 to 30.
                    canvas.RoundRect(static_cast<float>(area.Left) + 0.5f, static_cast<float>(area.Top) + 0.5f,
                                     static_cast<float>(area.Right - area.Left - 1),
                                     static_cast<float>(area.Bottom - area.Top - 1),
                                     static_cast<float>(selectionCurveRadius_) * 0.5f);
                }
            }
        }
    }
    // Full-row selection does not widen the focus rectangle: without grid extensions it stays
    // around r, the node's own width.
    if (paintInfo.PaintFlags.Contains(TCellPaintFlag::cpfFocusRect) && ShowsFocusedSelection() &&
        node == FocusedNode() && paintInfo.Column == FocusedColumn())
        FrameRectangle(canvas, gridExtensions ? paintInfo.CellRect : r, kFocusRectGrey, true);
}

int32_t TBaseRamulTree::NodeButtonSize() const {
    int32_t size = ScaledToHost(13);
    // An odd size has a true middle pixel, so a scaled size of 26 becomes 25.
    if (size % 2 == 0) --size;
    return size;
}

void TBaseRamulTree::PaintNodeButton(html::TGlimmetDrawingCanvas& canvas, PRamulNode node, TColumnIndex /*column*/,
                                     const TTreeRect& cellRect, int32_t buttonX, int32_t buttonY,
                                     TBiDiMode biDiMode) {
    const int32_t size = NodeButtonSize();
    // In any mode but left to right the offset counts from the right edge. In a cell from 0 to 100
    // with buttonX 4 and size 13, x is 4 one way and 100 - 4 - 13 = 83 the other, so the gap to
    // the edge is 4 in both.
    const int32_t x = biDiMode != TBiDiMode::bdLeftToRight ? cellRect.Right - buttonX - size : cellRect.Left + buttonX;
    const int32_t y = cellRect.Top + buttonY;
    // With hot tracking, the button of the hot node is hot while the mouse is over it.
    const bool hot = options_->PaintOptions().Contains(TRTPaintOption::toHotTrack) && node == hotNode_ && hotButton_;
    renderer_.DrawButton(canvas, {x, y, x + size, y + size}, node->States.Contains(TRamulNodeState::vsExpanded),
                         hot);
}

void TBaseRamulTree::PaintCheckImage(html::TGlimmetDrawingCanvas& canvas, const TCellImageInfo& imageInfo,
                                     bool /*selected*/) {
    // The override may last for this glyph only, since the same renderer also draws the buttons. A
    // kind other than ckLight and ckDark keeps the renderer's own setting.
    const bool dark = renderer_.DarkBackground;
    if (checkImageKind_ == TCheckImageKind::ckLight) renderer_.DarkBackground = false;
    if (checkImageKind_ == TCheckImageKind::ckDark) renderer_.DarkBackground = true;
    const int32_t size = CheckImageWidth();
    try {
        renderer_.DrawCheckGlyph(canvas, {imageInfo.XPos, imageInfo.YPos, imageInfo.XPos + size, imageInfo.YPos + size},
                                 imageInfo.Index);
    } catch (...) {
        renderer_.DarkBackground = dark;
        throw;
    }
    renderer_.DarkBackground = dark;
}

}  // namespace quenvail::tree
