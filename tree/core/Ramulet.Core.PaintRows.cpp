// Painting the tree: the update area split into header, fixed and scrolled parts, and each
// part's rows drawn into the tree's bitmap and copied to the window in one step. Every
// saved canvas state is restored on every way out, and a failure copies nothing.

#include <cmath>
#include <functional>

#include "html/base/Glimmet.ScopeExit.h"
#include "tree/core/Ramulet.Core.h"
#include "tree/paint/Ramulet.Painting.h"

namespace quenvail::tree {

using enum TRamulNodeState;
using enum TCellPaintFlag;

namespace {

// A canvas state saved for one scope, restored on every way out of it.
class TSavedCanvasState {
public:
    // The canvas is captured by reference and must outlive this object. Saves nest as scopes do: a
    // cell's state is restored before its row's, and the row's before the whole paint's.
    explicit TSavedCanvasState(html::TGlimmetDrawingCanvas& canvas)
        : restore_([&canvas] { canvas.RestoreState(); }) {
        canvas.SaveState();
    }

private:
    html::TOnScopeExit<std::function<void()>> restore_;
};

// The canvas origin moved by (x, y), composed with the transform in force.
void Translate(html::TGlimmetDrawingCanvas& canvas, int32_t x, int32_t y) {
    // The first four values are the identity, so nothing is scaled or turned. Nested calls add up,
    // which lets PaintRow shift from client to row coordinates without knowing the bitmap's
    // offset.
    canvas.Target->SetMatrix(1, 0, 0, 1, static_cast<float>(x), static_cast<float>(y));
}

// Ties go to the even neighbour in the default rounding mode: 4.5 becomes 4 and 5.5 becomes 6.
int32_t RoundHalfEven(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

TAlignment Mirrored(TAlignment alignment) {
    if (alignment == TAlignment::taLeftJustify) return TAlignment::taRightJustify;
    if (alignment == TAlignment::taRightJustify) return TAlignment::taLeftJustify;
    return alignment;
}

bool IsEmptyRect(const TTreeRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// Rectangles that do not meet give an inverted result rather than an error: 0 to 10 against 20 to
// 30 yields Left 20 and Right 10, which IsEmptyRect reports as empty. Test the result before using
// it.
TTreeRect Intersect(const TTreeRect& a, const TTreeRect& b) {
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
}

}  // namespace

void TBaseRamulTree::SetNodeAlignment(TRTNodeAlignment value) {
    if (value == nodeAlignment_) return;
    nodeAlignment_ = value;
    RepaintUnlessLoading();
}

// Gives the distance from the row's top to the line on which button, images and tree lines are
// centred. Align is a pixel distance from one edge, or in proportional mode a percentage.
int32_t TBaseRamulTree::NodeVerticalCentre(PRamulNode node) const {
    const int32_t height = node->NodeHeight;
    switch (nodeAlignment_) {
        case TRTNodeAlignment::naFromBottom: return height - node->Align;
        case TRTNodeAlignment::naFromTop: return node->Align;
        case TRTNodeAlignment::naProportional: break;
    }
    if (images_ != nullptr || stateImages_ != nullptr) {
        // The percentage is applied to the room the image leaves free, so that 0 and 100 keep the
        // image within the row. Height 20, image 16 and Align 50 give 2 + 8 = 10. Normal images
        // take precedence over state images for the size.
        const int32_t image = ImageSize(images_ != nullptr ? *images_ : *stateImages_).Height;
        return MulDiv(height - image, node->Align, 100) + image / 2;
    }
    if (options_->PaintOptions().Contains(TRTPaintOption::toShowButtons)) {
        // Without images the button takes the image's place in the same sum: height 19, button 9
        // and Align 50 give 5 + 4 = 9.
        const int32_t button = NodeButtonSize();
        return MulDiv(height - button, node->Align, 100) + button / 2;
    }
    return MulDiv(height, node->Align, 100);
}

// Only the modes above and below have a mark between rows; in the others nothing is drawn. The
// flag passed on tells the renderer which of the two it is.
void TBaseRamulTree::PaintDropMark(html::TGlimmetDrawingCanvas& canvas, PRamulNode /*node*/, const TTreeRect& r) {
    if (lastDropMode_ != TDropMode::dmAbove && lastDropMode_ != TDropMode::dmBelow) return;
    renderer_.DrawDropMark(canvas, r, lastDropMode_ == TDropMode::dmAbove,
                           GlimmetColorOf(colors_.DropMarkColor(), 255));
}

// Without a handler the result is false, and PaintRowsInto then paints the columns below the rows
// itself.
bool TBaseRamulTree::RaisePaintBackground(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& r) {
    bool handled = false;
    if (OnPaintBackground) OnPaintBackground(this, &canvas, r, handled);
    return handled;
}

// Refreshes scale and theme, paints the header if the update touches it, then hands one or two row
// areas to PaintRows. Each area is given twice: as a rectangle in the tree's scrolled coordinates
// and as the client point where it is copied.
void TBaseRamulTree::Paint(html::TGlimmetPaintTarget target, const TTreeRect& updateRect) {
    // Scales under 1 are raised to 1.
    paintDeviceScale_ = std::max(1.0f, bitmap_->Canvas().GetDeviceScale(target));
    renderer_.DarkBackground = TTreeRenderer::IsDarkBackground();
    if (IsEmptyRect(updateRect)) return;
    // The shift is non-zero only for a right-to-left tree with columns, and is taken off both
    // horizontal edges of each area, so widths stay the same.
    const int32_t shift = UseRightToLeftAlignment() && Header().ColumnsPresent() ? RightToLeftOffset(true) : 0;
    const bool headerShown = Header().Options().Contains(TRTHeaderOption::hoVisible);
    const int32_t headerHeight = headerShown ? Header().Height() : 0;
    const TTreeSize client = host_.ClientSize();
    const TCellPaintFlags all{cpfColumnColor, cpfFocusRect, cpfSelection, cpfDropMark, cpfGridLines};
    // The update area in client terms below the header, and where it lands on the window.
    const auto belowHeader = [&](TTreeRect r, TTreePoint& targetPoint) {
        targetPoint = {r.Left, r.Top};
        if (headerShown) {
            // With a header of 24, an update from 10 to 100 becomes 0 to 76 copied to y 24, while
            // one from 40 to 100 becomes 16 to 76 copied to y 40. An update wholly inside the
            // header gets a Bottom below its Top, which PaintRows drops as empty.
            if (headerHeight > r.Top) {
                r.Top = 0;
                targetPoint.Y = headerHeight;
            } else {
                r.Top -= headerHeight;
            }
            r.Bottom -= headerHeight;
        }
        return r;
    };
    if (headerShown) {
        // The header is painted over its full width even if the update touches only part of it,
        // shifted by the horizontal scroll offset.
        const TTreeRect headerRect{0, 0, client.Width, headerHeight};
        if (!IsEmptyRect(Intersect(headerRect, updateRect)))
            Header().Columns().PaintHeader(target, headerRect, -effectiveOffsetX_);
    }
    const int32_t fixed = Header().Columns().FixedAreaWidth();
    if (fixed == 0) {
        TTreePoint targetPoint;
        TTreeRect r = belowHeader(updateRect, targetPoint);
        // From client to scrolled coordinates the horizontal offset is added but the vertical one
        // subtracted: with offsetY_ at -100, a Top of 16 becomes 116.
        r = {r.Left + effectiveOffsetX_ - shift, r.Top - offsetY_, r.Right + effectiveOffsetX_ - shift,
             r.Bottom - offsetY_};
        PaintRows(target, r, targetPoint, all);
        return;
    }
    // The fixed columns do not scroll sideways.
    TTreeRect fixedArea = Intersect({0, headerHeight, fixed, client.Height}, updateRect);
    if (!IsEmptyRect(fixedArea)) {
        TTreePoint targetPoint;
        TTreeRect r = belowHeader(fixedArea, targetPoint);
        // No horizontal offset is added here, which is what holds these columns still; the
        // vertical one applies as in the scrolled part, so that rows line up across the seam.
        r = {r.Left - shift, r.Top - offsetY_, r.Right - shift, r.Bottom - offsetY_};
        PaintRows(target, r, targetPoint, all);
    }
    // Once the fixed columns fill the client width there is no scrolled part left to paint.
    if (client.Width <= fixed) return;
    // This area starts at the fixed columns' right edge, so scrolled cells are cut off there and
    // cannot paint over the fixed ones.
    TTreeRect scrolledArea = Intersect({fixed, headerHeight, client.Width, client.Height}, updateRect);
    if (!IsEmptyRect(scrolledArea)) {
        TTreePoint targetPoint;
        TTreeRect r = belowHeader(scrolledArea, targetPoint);
        r = {r.Left + effectiveOffsetX_ - shift, r.Top - offsetY_, r.Right + effectiveOffsetX_ - shift,
             r.Bottom - offsetY_};
        PaintRows(target, r, targetPoint, all);
    }
}

// Draws one area into the shared bitmap and copies it to the target at targetPoint. The window
// rectangle fixes both the bitmap's size and which rows are drawn.
void TBaseRamulTree::PaintRows(html::TGlimmetPaintTarget target, const TTreeRect& window, TTreePoint targetPoint,
                               TCellPaintFlags flags) {
    // A paint requested while one is running, for instance out of an event handler, is dropped,
    // since both would draw into the same bitmap. This return comes before the guard below, so the
    // outer call's state is left alone.
    if (IsEmptyRect(window) || HasTreeState(TRamulTreeState::tsPainting)) return;
    ChangeTreeState({TRamulTreeState::tsPainting}, {});
    // Declared before the guard that ends drawing, so it is destroyed after it: tsPainting is
    // cleared only once the bitmap is no longer being drawn into.
    const html::TOnScopeExit leavePainting([this] { ChangeTreeState({}, {TRamulTreeState::tsPainting}); });

    const int32_t width = window.Right - window.Left, height = window.Bottom - window.Top;
    html::TGlimmetDrawingCanvas* drawing = bitmap_->BeginScaledDraw(
        target, static_cast<float>(width), static_cast<float>(height),
        GlimmetColorOf(colors_.TreeBackColor(), 255), 1.0f);
    if (!drawing) return;
    // Drawing into the bitmap ends on every way out; only a finished paint is copied.
    const html::TOnScopeExit endDraw([this] { bitmap_->EndDraw(); });
    html::TGlimmetDrawingCanvas& canvas = *drawing;
    {
        // The inner block makes the saved state go back onto the canvas before EndDraw; at the
        // function's end it would come too late.
        TSavedCanvasState paintState(canvas);
        PaintRowsInto(canvas, window, targetPoint, flags);
    }
    // Drawing has to be finished before the copy below, so it is ended here and not left to the
    // guard. If PaintRowsInto throws, both this call and the copy are skipped.
    bitmap_->EndDraw();
    bitmap_->BlitToDC(target, targetPoint.X, targetPoint.Y, width, height, true);
}

// Sets up the coordinates, walks the visible rows from the one at the window's top down to the
// bitmap's end, then fills what is left below them. The one record is reused for all rows, so
// PaintRow and PaintCells must set its fields anew.
void TBaseRamulTree::PaintRowsInto(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& window,
                                   TTreePoint targetPoint, TCellPaintFlags flags) {
    const TRTPaintOptions paint = options_->PaintOptions();
    const int32_t width = window.Right - window.Left, height = window.Bottom - window.Top;
    TCellPaintRecord record;
    record.Canvas = &canvas;
    Translate(canvas, -targetPoint.X, -targetPoint.Y);  // client coordinates
    AssignCanvasFont(canvas, font_);
    if (OnBeforePaint) OnBeforePaint(this, &canvas);

    // A drag may run up or left, so the corners are put in order before the rectangle is tested
    // for emptiness.
    TTreeRect band = OrderRect(newSelRect_);
    const bool rubberBand = IsMouseSelecting() && !IsEmptyRect(band) &&
                            HasTreeState(TRamulTreeState::tsLeftButtonDown);
    // toAlwaysHideSelection holds in any state, toHideSelection only while the host lacks the
    // focus. Clearing cpfSelection here reaches both EraseRow and PaintCells through the flags.
    if (options_->PaintOptions().Contains(TRTPaintOption::toAlwaysHideSelection) ||
        (!host_.IsFocused() && paint.Contains(TRTPaintOption::toHideSelection)))
        flags.Exclude(cpfSelection);
    if (paint.Contains(TRTPaintOption::toHideFocusRect)) flags.Exclude(cpfFocusRect);

    int32_t firstTop = 0;
    PRamulNode node = GetNodeAt(0, window.Top, false, firstTop);
    // With no row at this height the remainder starts right at the window's top, so rowTop equals
    // targetPoint.Y and the whole area is treated as lying below the rows.
    if (!node) firstTop = window.Top;
    if (rubberBand) {
        // From here on the band is kept in the coordinates of the row being painted; only its
        // vertical edges change.
        band.Top -= firstTop;
        band.Bottom -= firstTop;
    }
    // The first row may begin above the area: with window.Top 116, firstTop 108 and targetPoint.Y
    // 40 it starts at 32, and its upper 8 pixels fall outside the bitmap.
    int32_t rowTop = targetPoint.Y - (window.Top - firstTop);
    const int32_t endY = targetPoint.Y + height;
    TLineImage lineImage;
    while (node && rowTop < endY) {
        PaintRow(record, node, window, targetPoint, rowTop, flags, lineImage);
        if (rubberBand) {
            TSavedCanvasState bandState(canvas);
            Translate(canvas, targetPoint.X - window.Left, rowTop);
            PaintSelectionRectangle(canvas, band);
            // Keeps the band relative to the next row: a Top of 30 becomes 12 after a row of 18.
            // It may turn negative once the band began in an earlier row.
            band.Top -= node->NodeHeight;
            band.Bottom -= node->NodeHeight;
        }
        // The height must be read after PaintRow, which may initialise and measure the node and so
        // change it.
        rowTop += node->NodeHeight;
        node = NextVisibleNode(node);
    }

    if (rowTop < endY) {
        TSavedCanvasState belowState(canvas);
        // The origin here is the window's left edge, not the tree's as in the rows, which is why
        // columns and band below have window.Left taken off.
        Translate(canvas, targetPoint.X, rowTop);
        const TTreeRect r{0, 0, width, endY - rowTop};
        canvas.ClipRect(0, 0, static_cast<float>(r.Right), static_cast<float>(r.Bottom));
        // A handler that reports the area as handled also suppresses the column colours and grid
        // lines. Without columns the background colour the bitmap was started with remains.
        if (!RaisePaintBackground(canvas, r) && Header().ColumnsPresent()) PaintColumnsBelowRows(canvas, window, r, flags);
        if (rubberBand)
            PaintSelectionRectangle(canvas, {band.Left - window.Left, band.Top, band.Right - window.Left, band.Bottom});
    }

    // Drawn after the area below the rows so that column colours do not cover it. The text
    // rectangle is as large as the client area but placed in scrolled coordinates, so the message
    // moves with the contents and each area draws its own part of it.
    if (root_->ChildCount == 0 && !emptyListMessage_.empty()) {
        AssignCanvasFont(canvas, font_);
        canvas.Font.Color = GlimmetColorOf(widgets::clGrayText, 255);
        const html::TGlimmetTextFormat format = TextFormatFor(TAlignment::taCenter, biDiMode_, false);
        canvas.DrawText(emptyListMessage_, format, static_cast<float>(targetPoint.X - window.Left),
                        static_cast<float>(targetPoint.Y - window.Top), static_cast<float>(ClientWidth()),
                        static_cast<float>(ClientHeight()));
    }
    // Raised after the nested states are restored, so the handler draws in client coordinates, as
    // in OnBeforePaint.
    if (OnAfterPaint) OnAfterPaint(this, &canvas);
}

// Carries the columns on under the last row, in coordinates that start at the window's left edge
// and at the remainder's top.
void TBaseRamulTree::PaintColumnsBelowRows(html::TGlimmetDrawingCanvas& canvas, const TTreeRect& window,
                                           const TTreeRect& r, TCellPaintFlags flags) {
    const TRamulTreeColumns& columns = Header().Columns();
    const TRTPaintOptions paint = options_->PaintOptions();
    // Vertical lines go on below the rows only if both options are set; toShowVertGridLines alone
    // stops them at the last row.
    const bool gridLines = flags.Contains(cpfGridLines) && paint.Contains(TRTPaintOption::toShowVertGridLines) &&
                           paint.Contains(TRTPaintOption::toFullVertGridLines);
    const bool autoResize = Header().Options().Contains(TRTHeaderOption::hoAutoResize);
    for (TColumnIndex column = columns.FirstVisibleColumn(); columns.ColumnExists(column);
         column = columns.NextVisibleColumn(column)) {
        const TRamulTreeColumn& c = columns[column];
        const int32_t left = c.Left(), right = c.Left() + c.Width();
        // A column with the parent's colour is left unfilled, so the tree's background shows.
        if (!c.Options().Contains(TRTColumnOption::coParentColor)) {
            canvas.SetSolidBrush(GlimmetColorOf(ColorOfColumnColor(c.Color()), 255));
            FillRectWithBrush(canvas, {left - window.Left, 0, right - window.Left, r.Bottom});
        }
        // With auto-resize the last visible column gets no closing line; the same rule holds for
        // the cells in PaintCells.
        if (gridLines && (!autoResize || columns.ColumnExists(columns.NextVisibleColumn(column)))) {
            canvas.Font.Color = GlimmetColorOf(colors_.GridLineColor(), 255);
            // The line takes the column's last pixel, as in the rows: for a right edge of 120 it
            // lies at 119.
            DrawDottedVertLine(canvas, 0, r.Bottom, right - window.Left - 1);
        }
    }
}

// Measures the node, moves the canvas into the row's coordinates, then paints background, cells
// and drop mark in that order. All canvas changes are undone when it returns.
void TBaseRamulTree::PaintRow(TCellPaintRecord& record, PRamulNode node, const TTreeRect& window,
                              TTreePoint targetPoint, int32_t rowTop, TCellPaintFlags flags, TLineImage& lineImage) {
    html::TGlimmetDrawingCanvas& canvas = *record.Canvas;
    const TRTPaintOptions paint = options_->PaintOptions();
    ComputeLineImage(node, lineImage);
    const auto levels = static_cast<int32_t>(lineImage.size());
    const auto indent = static_cast<int32_t>(indent_);
    const bool fixedIndent = paint.Contains(TRTPaintOption::toFixedIndent);
    const int32_t buttonSize = NodeButtonSize();
    // Centres the button within one indentation: indent 18 and button 9 give 4.5, rounded to 4,
    // plus 1, so 5. At three levels the button starts at 36 + 5 = 41, but with a fixed indent it
    // stays at 5.
    const int32_t buttonCentring = RoundHalfEven((indent - buttonSize) * 0.5) + 1;
    const int32_t buttonLeft = fixedIndent ? buttonCentring : indent * (levels - 1) + buttonCentring;
    // Initialising comes before measuring, and the height is read only after both, so that clip,
    // item rectangle and centring below use the current value.
    if (!node->States.Contains(vsInitialized)) InitNode(node);
    MeasureItemHeight(canvas.Target, node);
    const int32_t nodeHeight = node->NodeHeight;

    TSavedCanvasState rowState(canvas);
    // Moves x so that window.Left lands on targetPoint.X; cells can then use the columns' own
    // positions. The clip below is stated in these coordinates and therefore starts at
    // window.Left.
    Translate(canvas, targetPoint.X - window.Left, rowTop);  // row coordinates
    canvas.ClipRect(static_cast<float>(window.Left), 0, static_cast<float>(window.Right - window.Left),
                    static_cast<float>(nodeHeight));
    canvas.Pen.Style = html::TGlimmetPenStyle::psSolid;
    canvas.Pen.Width = 1;
    canvas.Brush.Style = html::TGlimmetBrushStyle::bsSolid;
    AssignCanvasFont(canvas, font_);
    // Spans at least the client width, so a tree narrower than its window still has rows reaching
    // across it.
    const TTreeRect itemRect{0, 0, std::max(ClientWidth(), static_cast<int32_t>(rangeX_)), nodeHeight};
    const int32_t vAlign = NodeVerticalCentre(node);
    // An odd size is rounded up when halved: a button of 9 centred on 9 starts at 9 - 4 - 1 = 4.
    const int32_t buttonTop = vAlign - buttonSize / 2 - buttonSize % 2;

    bool customDraw = false;
    if (OnBeforeItemPaint) OnBeforeItemPaint(this, &canvas, node, itemRect, customDraw);
    // A handler that draws the row itself skips everything after this, including OnAfterItemPaint
    // and the drop mark; the saved state is still restored.
    if (customDraw) return;
    record.Node = node;
    record.PaintFlags = flags;
    EraseRow(record, {window.Left, 0, window.Right, nodeHeight});
    PaintCells(record, window, itemRect, flags, lineImage, vAlign, buttonLeft, buttonTop);
    if (OnAfterItemPaint) OnAfterItemPaint(this, &canvas, node, itemRect);
    // Comes after the cells and the after-event so that neither covers the mark.
    if (node == dropTargetNode_ && paint.Contains(TRTPaintOption::toShowDropmark) && flags.Contains(cpfDropMark))
        PaintDropMark(canvas, node, itemRect);
}

// Walks the cells from left to right. For each one it first places the images and narrows the
// content rectangle, then draws grid lines, background, tree parts, images and text. Without
// columns it makes a single pass over the whole row.
void TBaseRamulTree::PaintCells(TCellPaintRecord& record, const TTreeRect& window, const TTreeRect& itemRect,
                                TCellPaintFlags flags, const TLineImage& lineImage, int32_t vAlign,
                                int32_t buttonLeft, int32_t buttonTop) {
    html::TGlimmetDrawingCanvas& canvas = *record.Canvas;
    const PRamulNode node = record.Node;
    const TRTPaintOptions paint = options_->PaintOptions();
    const TRamulTreeColumns& columns = Header().Columns();
    const bool hasColumns = Header().ColumnsPresent();
    const TColumnIndex mainColumn = Header().MainColumn();
    const auto indent = static_cast<int32_t>(indent_);
    const int32_t levels = static_cast<int32_t>(lineImage.size());
    // The number of indentation steps given to the main cell's content; a fixed indent counts as
    // one step at every depth.
    const int32_t n = paint.Contains(TRTPaintOption::toFixedIndent) ? 1 : levels;

    record.CellRect = itemRect;
    TColumnIndex column = NoColumn;
    if (hasColumns) {
        column = columns.FirstVisibleColumn();
        // Columns exist but none is visible, so there is no cell to paint.
        if (!columns.ColumnExists(column)) return;
        record.Position = columns[column].Position();
        record.CellRect.Left = columns[column].Left();
        record.CellRect.Right = record.CellRect.Left + columns[column].Width();
    }
    for (;;) {
        record.Column = column;
        if (hasColumns) {
            const TRamulTreeColumn& c = columns[column];
            record.BiDiMode = c.BiDiMode();
            record.Alignment = c.Alignment();
        } else {
            record.BiDiMode = biDiMode_;
            record.Alignment = alignment_;
        }
        // Restarted from the row's flags for each cell, as an exclusion made for one column must
        // not carry over to the next.
        record.PaintFlags = flags;
        // The test for columns must stay first: without them column is NoColumn, and the last
        // operand would index the columns with it. A full-row selection also drops the column
        // colour, which would otherwise cover the selection painted by EraseRow.
        if (!hasColumns || (Selected(node) &&
                            options_->SelectionOptions().Contains(TRTSelectionOption::toFullRowSelect) &&
                            flags.Contains(cpfSelection)) ||
            columns[column].Options().Contains(TRTColumnOption::coParentColor))
            record.PaintFlags.Exclude(cpfColumnColor);
        const bool rightToLeft = record.BiDiMode != TBiDiMode::bdLeftToRight;
        if (rightToLeft) record.Alignment = Mirrored(record.Alignment);
        const bool isMain = column == mainColumn;
        TColumnIndex next = NoColumn;
        FindSpanColumn(record, next);

        // A cell that ends left of the window is not drawn, but the loop still advances past it.
        if (window.Left < record.CellRect.Right) {
            TSavedCanvasState cellState(canvas);
            record.NodeWidth = GetNodeWidth(node, column);
            TTreeRect& content = record.ContentRect;
            content = record.CellRect;
            // The margin goes to the side where reading starts, as do the images and the
            // indentation below.
            if (rightToLeft) content.Right -= margin_;
            else content.Left += margin_;
            // The record is shared by all cells, so an index left from the previous one would pass
            // the tests further down and draw its image again.
            for (TCellImageInfo& entry : record.ImageInfo) entry = TCellImageInfo{};
            TCellImageInfo& check = record.ImageInfo[iiCheck];
            if (isMain && options_->MiscOptions().Contains(TRTMiscOption::toCheckSupport)) {
                check.Index = GetCheckImageIndex(node, node->CheckType, node->CheckState, true);
                if (check.Index >= 0) {
                    // The check box takes its size plus a gap of 2 from the content: at Left 4
                    // with size 16 it sits at 4 and the content moves to 22. With vAlign 9 its top
                    // is 9 - 8 = 1.
                    const int32_t size = CheckImageWidth();
                    check.XPos = rightToLeft ? content.Right - size : content.Left;
                    if (rightToLeft) content.Right -= size + 2;
                    else content.Left += size + 2;
                    check.YPos = content.Top + vAlign - size / 2;
                }
            }
            // The order check, state, normal decides how the images line up, because each one is
            // placed at the edge the previous one left in content.
            if (stateImages_ != nullptr) {
                FillImageInfo(record, TRTImageKind::ikState, iiState, stateImages_);
                TCellImageInfo& state = record.ImageInfo[iiState];
                if (state.Index >= 0 && state.Images) PlaceImage(*state.Images, rightToLeft, vAlign, content, state);
            }
            if (images_ != nullptr) {
                FillImageInfo(record, Selected(node) ? TRTImageKind::ikSelected : TRTImageKind::ikNormal, iiNormal,
                              images_);
                TCellImageInfo& normal = record.ImageInfo[iiNormal];
                if (normal.Index >= 0 && normal.Images)
                    PlaceImage(*normal.Images, rightToLeft, vAlign, content, normal);
            }
            if (isMain) {
                // The images were placed as if there were no indentation; now they and the content
                // move together. Two levels of 18 shift them by 36, to the left when reading from
                // right to left.
                const int32_t shiftBy = n * indent;
                if (rightToLeft) content.Right -= shiftBy;
                else content.Left += shiftBy;
                for (TCellImageInfo& entry : record.ImageInfo) entry.XPos += rightToLeft ? -shiftBy : shiftBy;
            }
            // Keeps images and text from running into neighbouring columns. Without columns the
            // row's own clip is enough.
            if (hasColumns)
                canvas.ClipRect(static_cast<float>(record.CellRect.Left), static_cast<float>(record.CellRect.Top),
                                static_cast<float>(record.CellRect.Right - record.CellRect.Left),
                                static_cast<float>(record.CellRect.Bottom - record.CellRect.Top));
            // The line takes the cell's last pixel row, then cell and content shrink by one so
            // that the background painted later does not cover it.
            if (flags.Contains(cpfGridLines) && paint.Contains(TRTPaintOption::toShowHorzGridLines)) {
                canvas.Font.Color = GlimmetColorOf(colors_.GridLineColor(), 255);
                int32_t left = record.CellRect.Left, right = record.CellRect.Right;
                // In band mode PaintTreeLines draws the bottom edges within the indentation, level
                // by level, so the main cell's own line leaves that part out.
                if (isMain && lineMode_ == TRTLineMode::lmBands) {
                    if (rightToLeft) right -= n * indent + 1;
                    else {
                        left += n * indent;
                        right -= 1;
                    }
                }
                DrawDottedHorzLine(canvas, left, right, record.CellRect.Bottom - 1);
                --record.CellRect.Bottom;
                --content.Bottom;
            }
            const bool lastShown = column == columns.LastVisibleColumn();
            // An auto-resized header gets no line after its last visible column, and the cell
            // keeps its full width there.
            if (hasColumns && flags.Contains(cpfGridLines) && paint.Contains(TRTPaintOption::toShowVertGridLines) &&
                !(lastShown && Header().Options().Contains(TRTHeaderOption::hoAutoResize))) {
                // For an empty right-to-left cell the line is left out, yet the cell still gives
                // up the pixel.
                if (!(rightToLeft && RaiseGetCellIsEmpty(node, column))) {
                    canvas.Font.Color = GlimmetColorOf(colors_.GridLineColor(), 255);
                    DrawDottedVertLine(canvas, record.CellRect.Top, record.CellRect.Bottom, record.CellRect.Right - 1);
                }
                --record.CellRect.Right;
                --content.Right;
            }
            PaintCellBackground(record);
            if (isMain) {
                // Tree lines come first, so the button is painted over the line running through
                // its centre.
                if (paint.Contains(TRTPaintOption::toShowTreeLines)) PaintTreeLines(record, vAlign, n, lineImage);
                // When all children are hidden the button stays unless toAutoHideButtons is set; a
                // node without vsHasChildren has none.
                if (paint.Contains(TRTPaintOption::toShowButtons) && node->States.Contains(vsHasChildren) &&
                    (!node->States.Contains(vsAllChildrenHidden) ||
                     !options_->AutoOptions().Contains(TRTAutoOption::toAutoHideButtons)))
                    PaintNodeButton(canvas, node, column, record.CellRect, buttonLeft, buttonTop, record.BiDiMode);
                if (check.Index >= 0) PaintCheckImage(canvas, check, Selected(node));
            }
            if (record.ImageInfo[iiState].Index >= 0 && record.ImageInfo[iiState].Images)
                PaintImage(record, iiState, false);
            if (record.ImageInfo[iiNormal].Index >= 0 && record.ImageInfo[iiNormal].Images)
                PaintImage(record, iiNormal, true);
            // Text is drawn over background and images; the after-event follows and may draw over
            // the text.
            PaintCellText(record);
            if (OnAfterCellPaint) OnAfterCellPaint(this, &canvas, node, column, record.CellRect);
        }
        // Ends the walk after the only cell, after the last column, or when this cell already
        // starts at or beyond the window's right edge.
        if (!hasColumns || !columns.ColumnExists(next) || window.Right <= record.CellRect.Left) return;
        column = next;
        record.Position = columns[column].Position();
        record.CellRect.Left = columns[column].Left();
        record.CellRect.Right = record.CellRect.Left + columns[column].Width();
        // Undoes the pixel taken for the horizontal grid line. Otherwise it would be taken again
        // in each column, and a row of 18 would give cells of 17, 16, 15 and so on.
        record.CellRect.Bottom = record.ContentRect.Bottom = itemRect.Bottom;
        if (window.Right <= record.CellRect.Left) return;
    }
}

}  // namespace quenvail::tree
