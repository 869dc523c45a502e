// A table's layout: every cell measured at its narrowest and widest (measuring passes the
// layout memo remembers, so nested tables are measured once per width), column widths,
// the cells laid out in their columns, row heights raised by cells and row spans and spread
// over a set table height, rows placed, captions above and below, and the boxes of rows,
// row groups, columns and column groups. A measuring pass of the table stops at its width.

#include <algorithm>
#include <utility>

#include "html/css/Glimmet.CssKeywords.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderTable.h"
#include "html/layout/Glimmet.Table.h"

namespace quenvail::html {

namespace {

using TSize = TGlimmetContainingSize;

constexpr uint32_t kContentMode = 4;

// A length that is neither a keyword nor a percentage.
bool IsPlainLength(const TGlimmetCssLength& length) {
    return !IsAutoTableLength(length) && !IsPercentTableLength(length);
}

float HorizontalOffsets(const TGlimmetRenderItem& item) { return item.LeftOffset() + item.RightOffset(); }

// The last grid row a cell starting in row r covers.
int32_t LastRowOf(const TGlimmetTableGrid& grid, const TGlimmetTableCell& cell, int32_t r) {
    return static_cast<int32_t>(std::min<int64_t>(int64_t{r} + std::max(cell.RowSpan, 1) - 1, grid.RowCount() - 1));
}

int32_t LastColumnOf(const TGlimmetTableGrid& grid, const TGlimmetTableCell& cell, int32_t c) {
    return static_cast<int32_t>(std::min<int64_t>(int64_t{c} + std::max(cell.ColSpan, 1) - 1, grid.ColCount() - 1));
}

// How far collapsed borders overlap along one axis: the narrower of each two touching borders,
// the table's own at both ends. edges(i) gives track i's leading and trailing border.
template <typename TEdges>
float CollapsedOverlap(int32_t count, float tableStart, float tableEnd, TEdges&& edges) {
    if (count == 0) return 0;
    float overlap = std::min(edges(0).first, tableStart) + std::min(edges(count - 1).second, tableEnd);
    for (int32_t i = 0; i + 1 < count; ++i) overlap += std::min(edges(i).second, edges(i + 1).first);
    return overlap;
}

// A cell's outer width measured with the whole available width. Content measured at a wider
// width that fitted this one breaks its lines at the same places: measuring it again at each
// width the tables around it offer would measure the levels inside it once per such width.
float MeasureWidest(TGlimmetRenderItem& cell, const TSize& size, TGlimmetFormattingContext* fc) {
    float need = 0;
    if (cell.FindShrinkNeed(size, size.width.value - HorizontalOffsets(cell), need))
        return need + HorizontalOffsets(cell);
    const float measured = cell.Render(size, fc, false, 0, 0);
    cell.KeepShrinkNeed(size, measured - HorizontalOffsets(cell));
    return measured;
}

// Calls visit(cell, column, row) for every slot that holds a cell, row by row.
template <typename TVisit>
void ForEachCell(TGlimmetTableGrid& grid, TVisit&& visit) {
    for (int32_t r = 0; r < grid.RowCount(); ++r)
        for (int32_t c = 0; c < grid.ColCount(); ++c)
            if (TGlimmetTableCell* cell = grid.CellAt(c, r); cell && cell->Item) visit(*cell, c, r);
}

}  // namespace

float TGlimmetRenderTable::HorizontalExtra() const {
    const TGlimmetTableGrid& grid = *grid_;
    if (Element()->Css().borderCollapse == kBorderCollapseSeparate)
        return spacingX_ * (static_cast<float>(grid.ColCount()) + 1);
    return -CollapsedOverlap(grid.ColCount(), Borders.left, Borders.right, [&grid](int32_t c) {
        const TGlimmetTableColumn column = grid.GetColumn(c);
        return std::pair{column.BorderLeft, column.BorderRight};
    });
}

float TGlimmetRenderTable::VerticalExtra() const {
    const TGlimmetTableGrid& grid = *grid_;
    if (Element()->Css().borderCollapse == kBorderCollapseSeparate)
        return spacingY_ * (static_cast<float>(grid.RowCount()) + 1);
    return -CollapsedOverlap(grid.RowCount(), Borders.top, Borders.bottom, [&grid](int32_t r) {
        const TGlimmetTableRow row = grid.GetRow(r);
        return std::pair{row.BorderTop, row.BorderBottom};
    });
}

void TGlimmetRenderTable::MeasureCells(const TSize& s, TGlimmetFormattingContext* fc, float extra) {
    TGlimmetTableGrid& grid = *grid_;
    const float available = s.renderWidth.value - extra;
    // One column in a table of a known width: each cell takes the whole width. Every measure
    // here is a measuring pass, remembered for the layout: measured by exact layouts, tables
    // of a known width inside each other would lay out the levels below twice per level.
    const bool wholeWidth = grid.ColCount() == 1 && s.width.kind != kSizeValueAuto;
    ForEachCell(grid, [&](TGlimmetTableCell& cell, int32_t c, int32_t) {
        TGlimmetRenderItem& item = *cell.Item;
        if (wholeWidth) {
            cell.MinWidth = cell.MaxWidth = item.Render(TSize::WithWidth(s, kContentMode, available), fc, false, 0, 0);
            item.Pos.width = cell.MinWidth - HorizontalOffsets(item);
            return;
        }
        const TGlimmetCssLength columnWidth = grid.GetColumn(c).CssWidth;
        if (!IsPlainLength(columnWidth)) {
            // Inside a table measured at its narrowest the available width runs below the
            // narrowest measure's, a little further at every level: measured there, the
            // widest measure is the narrowest one, remembered.
            const float narrowest = HorizontalOffsets(item);
            cell.MinWidth = item.Render(TSize::WithWidth(s, kContentMode, narrowest), fc, false, 0, 0);
            cell.MaxWidth = MeasureWidest(item, TSize::WithWidth(s, kContentMode, std::max(available, narrowest)), fc);
            return;
        }
        const float w = TGlimmetCssLength::CalcPercent(columnWidth, s.width.value);
        cell.MinWidth = cell.MaxWidth = std::max(w, item.Render(TSize::WithWidth(s, kContentMode, w), fc, false, 0, 0));
        item.Pos.width = cell.MinWidth - HorizontalOffsets(item);
    });
}

void TGlimmetRenderTable::MeasureColumns() {
    TGlimmetTableGrid& grid = *grid_;
    std::vector<TGlimmetTableColumn> columns(static_cast<size_t>(grid.ColCount()));
    for (int32_t c = 0; c < grid.ColCount(); ++c) {
        columns[static_cast<size_t>(c)] = grid.GetColumn(c);
        columns[static_cast<size_t>(c)].MinWidth = columns[static_cast<size_t>(c)].MaxWidth = 0;
    }
    ForEachCell(grid, [&](TGlimmetTableCell& cell, int32_t c, int32_t) {
        if (cell.ColSpan != 1) return;
        TGlimmetTableColumn& column = columns[static_cast<size_t>(c)];
        column.MinWidth = std::max(column.MinWidth, cell.MinWidth);
        column.MaxWidth = std::max(column.MaxWidth, cell.MaxWidth);
    });
    for (int32_t c = 0; c < grid.ColCount(); ++c) grid.SetColumn(c, columns[static_cast<size_t>(c)]);

    // Spanning cells give their columns what those lack of the cell's widths.
    ForEachCell(grid, [&](TGlimmetTableCell& cell, int32_t c, int32_t) {
        if (cell.ColSpan <= 1) return;
        const int32_t last = LastColumnOf(grid, cell, c);
        float minSum = 0, maxSum = 0;
        for (int32_t i = c; i <= last; ++i) {
            const TGlimmetTableColumn column = grid.GetColumn(i);
            minSum += column.MinWidth;
            maxSum += column.MaxWidth;
        }
        const int32_t spanEnd = static_cast<int32_t>(std::min<int64_t>(int64_t{c} + cell.ColSpan - 1, INT32_MAX));
        if (cell.MinWidth > minSum) grid.DistributeMinWidth(c, spanEnd, cell.MinWidth - minSum);
        if (cell.MaxWidth > maxSum) grid.DistributeMaxWidth(c, spanEnd, cell.MaxWidth - maxSum);
    });
}

bool TGlimmetRenderTable::LayOutCells(const TSize& s, TGlimmetFormattingContext* fc) {
    TGlimmetTableGrid& grid = *grid_;
    for (int32_t r = 0; r < grid.RowCount(); ++r) {
        TGlimmetTableRow row = grid.GetRow(r);
        row.Height = 0;
        grid.SetRow(r, row);
    }
    const TGlimmetDocument* document = Element()->Document();
    const bool quirks = document && document->QuirksMode() == 1;
    bool spansRows = false;
    ForEachCell(grid, [&](TGlimmetTableCell& cell, int32_t c, int32_t r) {
        TGlimmetRenderItem& item = *cell.Item;
        const int32_t last = LastColumnOf(grid, cell, c);
        const TGlimmetTableColumn first = grid.GetColumn(c);
        const float boxWidth = grid.GetColumn(last).Right - first.Left;
        float spanWidth = static_cast<float>(last - c) * spacingX_;
        for (int32_t i = c; i <= last; ++i) spanWidth += grid.GetColumn(i).Width;
        // Whole-pixel column edges may leave the box a little wider than the columns.
        if (spanWidth < boxWidth || spanWidth - boxWidth >= 1) spanWidth = boxWidth;
        item.Render(TSize::WithWidth(s, 0, spanWidth), fc, true, first.Left, 0);
        item.Pos.width = boxWidth - HorizontalOffsets(item);

        const TGlimmetCssLength& cssHeight = cell.CssHeight;
        float h = IsPlainLength(cssHeight) ? TGlimmetCssLength::CalcPercent(cssHeight, 0) : 0;
        if (!quirks && item.Element()->Css().boxSizing != kBoxSizingBorderBox)
            h += item.TopOffset() + item.BottomOffset();
        if (cell.RowSpan > 1) {
            spansRows = true;
            return;
        }
        TGlimmetTableRow row = grid.GetRow(r);
        row.Height = std::max({row.Height, item.OuterHeight(), h});
        grid.SetRow(r, row);
    });
    return spansRows;
}

void TGlimmetRenderTable::GrowRowsUnderSpans() {
    TGlimmetTableGrid& grid = *grid_;
    ForEachCell(grid, [&](TGlimmetTableCell& cell, int32_t, int32_t r) {
        if (cell.RowSpan <= 1) return;
        const int32_t last = LastRowOf(grid, cell, r);
        float sum = 0;
        for (int32_t i = r; i <= last; ++i) sum += grid.GetRow(i).Height;
        const float outer = cell.Item->OuterHeight();
        if (sum >= outer) return;
        TGlimmetTableRow row = grid.GetRow(last);
        row.Height += outer - sum;
        grid.SetRow(last, row);
    });
}

float TGlimmetRenderTable::PlaceCellsVertically() {
    TGlimmetTableGrid& grid = *grid_;
    float gridBottom = 0;
    ForEachCell(grid, [&](TGlimmetTableCell& cell, int32_t, int32_t r) {
        TGlimmetRenderItem& item = *cell.Item;
        const int32_t last = LastRowOf(grid, cell, r);
        const float top = grid.GetRow(r).Top, bottom = grid.GetRow(last).Bottom;
        item.Pos.y = top + item.TopOffset();
        item.Pos.height = bottom - top - item.TopOffset() - item.BottomOffset();
        item.ApplyVerticalAlign();
        gridBottom = std::max(gridBottom, bottom);
    });
    if (Element()->Css().borderCollapse == kBorderCollapseSeparate)
        gridBottom += spacingY_;
    else if (grid.RowCount() > 0)
        gridBottom -= std::min(grid.GetRow(grid.RowCount() - 1).BorderBottom, Borders.bottom);
    return gridBottom;
}

float TGlimmetRenderTable::LayOutCaptions(const TSize& s, TGlimmetFormattingContext* fc, bool bottom, float width,
                                          float y) {
    float height = 0;
    for (TGlimmetRenderItem* caption : grid_->Captions) {
        if ((caption->Element()->Css().captionSide == kCaptionSideBottom) != bottom) continue;
        caption->Render(TSize::WithWidth(s, 0, width), fc, false, -Borders.left, y + height);
        height += caption->OuterHeight();
    }
    return height;
}

void TGlimmetRenderTable::PlaceRowsAndGroups(float t) {
    TGlimmetTableGrid& grid = *grid_;
    if (grid.RowCount() == 0 || grid.ColCount() == 0) return;
    const float left = grid.GetColumn(0).Left;
    const float width = grid.GetColumn(grid.ColCount() - 1).Right - left;
    // Groups first, their rows' boxes being kept relative to them. A group's rows follow
    // each other in the grid: one walk over the rows finds every group's first and last.
    // A group without rows keeps the box it had.
    TGlimmetRenderItem* group = nullptr;
    float top = 0, bottom = 0;
    const auto placeGroup = [&] {
        if (group) group->Pos = MakePosition(left, t + top, width, bottom - top);
    };
    for (int32_t r = 0; r < grid.RowCount(); ++r) {
        const TGlimmetTableRow row = grid.GetRow(r);
        TGlimmetRenderItem* parent = row.Item ? row.Item->Parent() : nullptr;
        if (parent == this) parent = nullptr;
        if (parent != group) {
            placeGroup();
            group = parent;
            top = row.Top;
        }
        bottom = row.Bottom;
    }
    placeGroup();
    for (int32_t r = 0; r < grid.RowCount(); ++r) {
        const TGlimmetTableRow row = grid.GetRow(r);
        if (row.Item) PlaceInTable(*row.Item, *this, MakePosition(left, t + row.Top, width, row.Bottom - row.Top));
    }
}

void TGlimmetRenderTable::MoveCellsIntoRows(float t) {
    ForEachCell(*grid_, [&](TGlimmetTableCell& cell, int32_t, int32_t) {
        TGlimmetRenderItem& item = *cell.Item;
        TGlimmetPosition box = item.Pos;
        box.y += t;
        PlaceInTable(item, *this, box);
    });
}

float TGlimmetRenderTable::Layout(const TSize& cs, TGlimmetFormattingContext* fc, bool, float x, float y) {
    if (!grid_ || !Element()) return 0;
    TGlimmetTableGrid& grid = *grid_;
    const TGlimmetCssProperties& css = Element()->Css();
    const bool separate = css.borderCollapse == kBorderCollapseSeparate;
    const TSize s = CalcChildContainingSize(cs);

    const float extraX = HorizontalExtra();
    MeasureCells(s, fc, extraX);
    MeasureColumns();
    float minWidth = 0, maxWidth = 0;
    const bool autoWidth = s.width.kind == kSizeValueAuto;
    float width = grid.CalcColumnWidths(autoWidth, css.tableLayout == kTableLayoutFixed, minWidth, maxWidth,
                                        s.renderWidth.value - extraX);
    width += extraX;
    minWidth += extraX;
    maxWidth += extraX;
    grid.CalcColumnPositions(Borders, separate, spacingX_);
    const bool keepsWidth = s.width.kind == kSizeValueAbsolute || grid.HasPercentColumns();
    const float result = (keepsWidth ? width : std::min(width, maxWidth)) + LeftOffset() + RightOffset();
    // A measuring pass answers the width alone: its geometry is always laid out again by a
    // final pass. Laying the cells out in their columns here would offer every level inside
    // a new width per width offered to this one, and so multiply the measures level by level.
    if (cs.sizeMode & kContentMode) {
        Pos = MakePosition(x + LeftOffset(), y + TopOffset(), width, MeasuredHeight(s, cs));
        return result;
    }

    if (LayOutCells(s, fc)) GrowRowsUnderSpans();
    SizeRows(s, cs);
    const float gridBottom = PlaceCellsVertically();

    const float captionWidth = width + Borders.left + Borders.right;
    const float t = LayOutCaptions(s, fc, false, captionWidth, -Borders.top);
    grid.TopCaptionsHeight = t;
    const float b = LayOutCaptions(s, fc, true, captionWidth, gridBottom + t);
    grid.BottomCaptionsHeight = b;

    PlaceRowsAndGroups(t);
    MoveCellsIntoRows(t);
    WalkColumns(*this, grid, TGlimmetColumnWalk::Boxes, nullptr, TGlimmetPosition(), t, 0, 0);

    Pos = MakePosition(x + LeftOffset(), y + TopOffset(), width, gridBottom + t + b);
    return result;
}

void TGlimmetRenderTable::SizeRows(const TSize& s, const TSize& cs) {
    const TGlimmetCssProperties& css = Element()->Css();
    const float h1 = s.height.kind != kSizeValueAuto && s.height.value > 0
                         ? s.height.value - Paddings.Height() - Borders.Height()
                         : 0;
    const float h2 = css.minHeight.IsPredefined() ? 0 : LengthPx(css.minHeight, cs.height.value);
    grid_->CalcRowHeights(std::max(h1, h2) - VerticalExtra());
    grid_->CalcRowPositions(Borders, css.borderCollapse == kBorderCollapseSeparate, spacingY_);
}

float TGlimmetRenderTable::MeasuredHeight(const TSize& s, const TSize& cs) {
    TGlimmetTableGrid& grid = *grid_;
    // The rows' heights from their cells' latest layouts; the set heights still count.
    for (int32_t r = 0; r < grid.RowCount(); ++r) {
        TGlimmetTableRow row = grid.GetRow(r);
        row.Height = 0;
        grid.SetRow(r, row);
    }
    ForEachCell(grid, [&](TGlimmetTableCell& cell, int32_t, int32_t r) {
        if (cell.RowSpan > 1) return;
        TGlimmetTableRow row = grid.GetRow(r);
        row.Height = std::max(row.Height, cell.Item->OuterHeight());
        grid.SetRow(r, row);
    });
    SizeRows(s, cs);
    if (grid.RowCount() == 0) return 0;
    return grid.GetRow(grid.RowCount() - 1).Bottom + spacingY_;
}

}  // namespace quenvail::html
