#pragma once
// The slot grid of one table: cells placed row by row with their column and row spans, one
// record per column and per row with what the table layout measures and places, the
// captions, and the arithmetic that turns the cells' minimum and maximum widths into column
// widths (automatic and fixed layout), spreads extra width and height, and puts column and
// row edges on whole pixels. It knows nothing of painting; the table's render item builds it
// once and drives it in every layout.
//
// The grid stays small whatever the markup says: column spans add at most 1,000,000 extra
// slots per table, and the slots held (cells, the slots their spans cover and the fillers
// under row spans from above) never pass 1,000,000 while the grid is built, for tables of up
// to 1,000,000 rows: a row stops growing once it would be longer than the budget shared by
// the rows so far, and earlier rows are cut to that length when the total would pass the
// budget. Every row and column cut so is one the finished grid would lose anyway, so the
// finished grid does not depend on when the cuts were made.

#include <cstdint>
#include <vector>

#include "html/base/Glimmet.CssLength.h"
#include "html/base/Glimmet.Types.h"

namespace quenvail::html {

class TGlimmetRenderItem;

inline constexpr int32_t kTableSlotBudget = 1000000;  // rows x columns
inline constexpr int32_t kTableSpanBudget = 1000000;  // extra slots made by column spans
// The largest width or height a table, column or cell length may ask for, in pixels.
inline constexpr float kTableLengthLimit = 1e7f;

// One grid slot. A slot covered by another cell's column or row span, and a filler slot,
// has no item and spans 1.
struct TGlimmetTableCell {
    TGlimmetRenderItem* Item = nullptr;  // not owned
    int32_t ColSpan = 1;
    int32_t RowSpan = 1;
    float MinWidth = 0;  // outer widths, filled by the table layout
    float MaxWidth = 0;
    TGlimmetMargins Borders;  // the cell's border widths
    TGlimmetCssLength CssWidth = MakePredefinedLength(0);
    TGlimmetCssLength CssHeight = MakePredefinedLength(0);
};

struct TGlimmetTableColumn {
    float MinWidth = 0, MaxWidth = 0, Width = 0;
    float BorderLeft = 0, BorderRight = 0;  // widest borders of the cells starting in the column
    float Left = 0, Right = 0;              // whole-pixel edges in the table's content box
    TGlimmetCssLength CssWidth = MakePredefinedLength(0);  // auto until a cell or column gives one
};

struct TGlimmetTableRow {
    float Height = 0;
    float BorderTop = 0, BorderBottom = 0;  // widest borders of the cells starting in the row
    float Top = 0, Bottom = 0;              // whole-pixel edges
    float MinHeight = 0;                    // the height before extra height was spread
    TGlimmetRenderItem* Item = nullptr;     // not owned
    TGlimmetCssLength CssHeight = MakePredefinedLength(0);
};

using TGlimmetTableCellList = std::vector<TGlimmetTableCell>;
using TGlimmetTableColumnList = std::vector<TGlimmetTableColumn>;
using TGlimmetTableRowList = std::vector<TGlimmetTableRow>;

// A keyword (auto and the other width keywords) gives the grid no length to work with.
inline bool IsAutoTableLength(const TGlimmetCssLength& length) { return length.IsPredefined(); }
inline bool IsPercentTableLength(const TGlimmetCssLength& length) {
    return !length.IsPredefined() && length.Units() == TGlimmetCssUnits::cssUnitsPercentage;
}

class TGlimmetTableGrid {
public:
    TGlimmetTableGrid() = default;
    TGlimmetTableGrid(const TGlimmetTableGrid&) = delete;
    TGlimmetTableGrid& operator=(const TGlimmetTableGrid&) = delete;

    // ---- Building: rows and cells in document order, EndRowGroup before and after each row
    // group, then Finish.
    // Appends an empty cell row and its row record (metrics 0, the clamped height).
    void AddRow(TGlimmetRenderItem* item, const TGlimmetCssLength& cssHeight);
    // Places a cell in the last row, after the slots that row spans from above cover. Does
    // nothing before the first row.
    void AddCell(TGlimmetRenderItem* item, int32_t colSpan, int32_t rowSpan, const TGlimmetMargins& borders,
                 const TGlimmetCssLength& cssWidth, const TGlimmetCssLength& cssHeight);
    // Cuts row spans at the rows that exist, so that none crosses the end of a row group.
    void EndRowGroup();
    // Fixes RowCount and ColCount (at most kTableSlotBudget slots), pads every row, builds
    // the columns and takes the borders and CSS widths of the cells that start in them.
    void Finish();

    int32_t RowCount() const { return rowCount_; }
    int32_t ColCount() const { return colCount_; }
    // nullptr when either index lies outside the finished grid.
    TGlimmetTableCell* CellAt(int32_t col, int32_t row);
    const TGlimmetTableCell* CellAt(int32_t col, int32_t row) const;

    // Records are read as copies and written back whole; indexes must be inside the lists.
    TGlimmetTableColumn GetColumn(int32_t index) const { return columns_[index]; }
    void SetColumn(int32_t index, const TGlimmetTableColumn& column) { columns_[index] = column; }
    TGlimmetTableRow GetRow(int32_t index) const { return rows_[index]; }
    void SetRow(int32_t index, const TGlimmetTableRow& row) { rows_[index] = row; }
    const TGlimmetTableColumnList& Columns() const { return columns_; }
    const TGlimmetTableRowList& Rows() const { return rows_; }

    // ---- Layout. Ranges outside 0 .. ColCount - 1 make the spreading operations do nothing.
    // Adds amount to the MinWidth (MaxWidth) of columns first .. last, by their MaxWidth.
    void DistributeMinWidth(int32_t first, int32_t last, float amount);
    void DistributeMaxWidth(int32_t first, int32_t last, float amount);
    // Spreads width over the auto columns, then the percentage ones, then all of the range.
    void DistributeWidth(int32_t first, int32_t last, float amount);
    // Spreads width over the range's auto columns by their MaxWidth.
    void DistributeExtraWidth(int32_t first, int32_t last, float amount);
    // Sets every column's Width for the available width; answers the table's content width.
    float CalcColumnWidths(bool widthIsAuto, bool fixedLayout, float& minWidth, float& maxWidth,
                           float availableWidth);
    // Left and Right of every column on whole pixels; x accumulates unrounded.
    void CalcColumnPositions(const TGlimmetMargins& tableBorders, bool separate, float spacing);
    // Raises rows to their CSS heights and spreads the rest of the available height.
    void CalcRowHeights(float availableHeight);
    // Top and Bottom of every row on whole pixels.
    void CalcRowPositions(const TGlimmetMargins& tableBorders, bool separate, float spacing);
    bool HasPercentColumns() const { return hasPercentColumns_; }

    std::vector<TGlimmetRenderItem*> Captions;  // in document order, not owned
    float TopCaptionsHeight = 0;
    float BottomCaptionsHeight = 0;

    // The most slots the grid held at any one time since it was made.
    int64_t SlotsHighWater() const { return slotsHighWater_; }
    int64_t SlotsHeld() const { return slotsHeld_; }

private:
    // The longest a row may be with the rows there are now.
    int32_t RowSlotLimit() const;
    // How many of count slots the last row may still take; counts them as held, cutting
    // the rows first when they would pass the budget.
    int64_t GrantSlots(int64_t count);
    // Cuts every row longer than limit to it.
    void CutRows(int32_t limit);
    void CutRow(TGlimmetTableCellList& row, int32_t limit);
    // The column's CSS width in pixels for the available width, noting percentages.
    float ResolveColumnWidth(const TGlimmetTableColumn& column, float availableWidth);
    float SumWidths() const;
    bool RangeInside(int32_t first, int32_t last) const;
    void DistributeByMaxWidth(int32_t first, int32_t last, float amount, bool toMinimum);
    void CalcFixedWidths(float availableWidth);

    int32_t rowCount_ = 0;
    int32_t colCount_ = 0;
    std::vector<TGlimmetTableCellList> cellRows_;
    TGlimmetTableColumnList columns_;
    TGlimmetTableRowList rows_;
    bool hasPercentColumns_ = false;
    // Per column the first row no longer covered by a row span from above.
    std::vector<int32_t> rowSpanEnds_;
    int32_t closedRows_ = 0;
    int32_t spanCount_ = 0;  // the sum of (column span - 1) over the cells added
    int64_t slotsHeld_ = 0;
    int64_t slotsHighWater_ = 0;
    int32_t cutLimit_ = kTableSlotBudget + 1;  // the limit the rows were last cut to
};

// A plain length (not a keyword, calc or math) within -1e7 .. 1e7.
TGlimmetCssLength ClampCssLength(const TGlimmetCssLength& length);
// -1e7 .. 1e7, else the nearest whole number with halves to even.
float ClampRound(float x);

}  // namespace quenvail::html
