/*
 * Builds a table's slot grid from rows and cells handed over in order, then works out the sizes
 * and edges of its columns and rows. AddRow opens a row, AddCell fills the latest one, EndRowGroup
 * closes the rows added since the last group, and Finish makes the grid rectangular and creates
 * the columns, so the width and position steps come after it. Width and height steps write sizes
 * which the position steps turn into edges. While the grid grows, a count of held slots keeps it
 * within a fixed budget, cutting long rows where needed.
 */
#include "html/layout/Glimmet.Table.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quenvail::html {

namespace {


}  // namespace

// Only a plain numeric length is clamped; predefined, calc and math lengths pass through as they
// are.
TGlimmetCssLength ClampCssLength(const TGlimmetCssLength& length) {
    TGlimmetCssLength result = length;
    if (!result.IsPredefined() && !result.IsCalc() && !result.IsMath()) {
        if (result.value >= kTableLengthLimit) result.value = kTableLengthLimit;
        else if (result.value < -kTableLengthLimit) result.value = -kTableLengthLimit;
    }
    return result;
}

// The limits are tested before rounding. 2.5 gives 2 and 3.5 gives 4.
float ClampRound(float x) {
    if (x >= kTableLengthLimit) return kTableLengthLimit;
    if (x < -kTableLengthLimit) return -kTableLengthLimit;
    return std::nearbyint(x);  // the default rounding mode: halves to even
}

// ---- Building

int32_t TGlimmetTableGrid::RowSlotLimit() const {
    // The limit is an equal share of the budget for the rows added so far, so it falls as rows
    // arrive. If the budget were 1000, the third row would bring it down to 333. It stays at least
    // 1 however many rows there are.
    const int64_t rows = std::max<int64_t>(1, static_cast<int64_t>(cellRows_.size()));
    return static_cast<int32_t>(std::max<int64_t>(1, kTableSlotBudget / rows));
}

// Both lists grow together, so one index finds a row's cells in cellRows_ and its height and
// borders in rows_.
void TGlimmetTableGrid::AddRow(TGlimmetRenderItem* item, const TGlimmetCssLength& cssHeight) {
    cellRows_.emplace_back();
    TGlimmetTableRow row;
    row.Item = item;
    row.CssHeight = ClampCssLength(cssHeight);
    rows_.push_back(row);
}

void TGlimmetTableGrid::CutRow(TGlimmetTableCellList& row, int32_t limit) {
    if (static_cast<int64_t>(row.size()) <= limit) return;
    // The count has to drop by the slots about to be cut, while the row still has its old size.
    slotsHeld_ -= static_cast<int64_t>(row.size()) - limit;
    row.resize(static_cast<size_t>(limit));
    // Halving the capacity at least on every reallocation keeps the copies linear.
    if (row.capacity() > 2 * row.size()) row.shrink_to_fit();
}

void TGlimmetTableGrid::CutRows(int32_t limit) {
    for (TGlimmetTableCellList& row : cellRows_) CutRow(row, limit);
    cutLimit_ = limit;
}

// Answers how many of the wanted slots the latest row may take. They are counted as held at once,
// so the caller must add exactly that many to the row.
int64_t TGlimmetTableGrid::GrantSlots(int64_t count) {
    const TGlimmetTableCellList& row = cellRows_.back();
    const int32_t limit = RowSlotLimit();
    const int64_t granted = std::max<int64_t>(0, std::min<int64_t>(count, limit - static_cast<int64_t>(row.size())));
    // All rows within the limit hold at most rows x limit <= the budget slots, so cutting
    // is needed only after the limit fell since the last cut.
    if (slotsHeld_ + granted > kTableSlotBudget && limit < cutLimit_) CutRows(limit);
    slotsHeld_ += granted;
    slotsHighWater_ = std::max(slotsHighWater_, slotsHeld_);
    return granted;
}

void TGlimmetTableGrid::AddCell(TGlimmetRenderItem* item, int32_t colSpan, int32_t rowSpan,
                                const TGlimmetMargins& borders, const TGlimmetCssLength& cssWidth,
                                const TGlimmetCssLength& cssHeight) {
    if (cellRows_.empty()) return;
    // Only the columns beyond a cell's first are charged to the span budget. With 3 left of it, a
    // span of 5 becomes 3 and spends 2; once it is used up, cells get a span of 1.
    const int32_t c = std::max(1, std::min(colSpan, kTableSpanBudget - spanCount_));
    spanCount_ += c - 1;
    const int32_t r = std::max(1, rowSpan);
    const int32_t rowIndex = static_cast<int32_t>(cellRows_.size()) - 1;
    TGlimmetTableCellList& row = cellRows_.back();
    const int64_t limit = RowSlotLimit();

    // Fillers under the row spans from above, then the cell and the slots its span covers.
    int64_t k = static_cast<int64_t>(row.size());
    while (k < limit && k < static_cast<int64_t>(rowSpanEnds_.size()) && rowIndex < rowSpanEnds_[k]) ++k;
    const int64_t wanted = std::min<int64_t>(k + c, limit);
    // Doubling the capacity keeps repeated appends cheap, and capping it at the row's limit stops
    // a row from reserving more than it may hold.
    if (static_cast<int64_t>(row.capacity()) < wanted)
        row.reserve(static_cast<size_t>(std::max<int64_t>(wanted, std::min<int64_t>(2 * row.capacity(), limit))));
    const int64_t fillers = k - static_cast<int64_t>(row.size());
    row.resize(row.size() + static_cast<size_t>(GrantSlots(fillers)));
    // When the fillers or the cell itself find no room within the limit, the item gets no slot,
    // and the steps that walk the grid don't meet it.
    if (static_cast<int64_t>(row.size()) < k || GrantSlots(1) == 0) return;
    TGlimmetTableCell& cell = row.emplace_back();
    cell.Item = item;
    cell.ColSpan = c;
    cell.RowSpan = r;
    cell.Borders = borders;
    cell.CssWidth = ClampCssLength(cssWidth);
    cell.CssHeight = ClampCssLength(cssHeight);
    // The slots under the span carry no item, which is how Finish tells them from real cells. If
    // fewer are granted, ColSpan is still c here and Finish trims it to the last column.
    row.resize(row.size() + static_cast<size_t>(GrantSlots(c - 1)));
    // rowSpanEnds_ holds, for each column, the index of the first row below the spans reaching
    // down it. A cell in row 4 with a row span of 3 stores 7, so rows 5 and 6 put a filler there
    // and row 7 does not.
    if (r >= 2) {
        // Columns past the row's limit are never reached by a later, shorter row.
        const int64_t end = std::min<int64_t>(k + c, limit);
        if (static_cast<int64_t>(rowSpanEnds_.size()) < end) rowSpanEnds_.resize(static_cast<size_t>(end), 0);
        // The sum is taken in 64 bits, as a huge row span added to the row index could overflow
        // 32.
        const int32_t spanEnd = static_cast<int32_t>(
            std::min<int64_t>(static_cast<int64_t>(rowIndex) + r, std::numeric_limits<int32_t>::max()));
        // The larger end is kept, so a shorter span can't uncover a column that a longer one still
        // holds.
        for (int64_t col = k; col < end; ++col) rowSpanEnds_[col] = std::max(rowSpanEnds_[col], spanEnd);
    }
}

// Row spans stop at the end of their group. Capping the ends at n, the index the next row will
// get, frees all columns for the next group, and the cells' own spans are cut to match: in a group
// of rows 0 to 2, a span of 5 starting in row 1 becomes 2.
void TGlimmetTableGrid::EndRowGroup() {
    const int32_t n = static_cast<int32_t>(cellRows_.size());
    for (int32_t& end : rowSpanEnds_) end = std::min(end, n);
    // Starting at closedRows_ visits only the rows of the group being closed.
    for (int32_t row = closedRows_; row < n; ++row)
        for (TGlimmetTableCell& cell : cellRows_[row])
            if (static_cast<int64_t>(row) + cell.RowSpan > n) cell.RowSpan = n - row;
    closedRows_ = n;
}

void TGlimmetTableGrid::Finish() {
    rowCount_ = static_cast<int32_t>(cellRows_.size());
    size_t longest = 0;
    for (const TGlimmetTableCellList& row : cellRows_) longest = std::max(longest, row.size());
    colCount_ = static_cast<int32_t>(longest);
    // Padding every row to the longest could break the budget even when the held slots fit. With a
    // budget of 1000, one row of 600 slots and nine of 1 hold only 609, but the rectangle would
    // need 6000, so the columns are cut to 100.
    if (rowCount_ > 0 && kTableSlotBudget / rowCount_ < colCount_) {
        colCount_ = std::max(1, kTableSlotBudget / rowCount_);
        CutRows(colCount_);
    }
    // Rows cut while the grid was built may end inside a cell's span: every span ends at
    // the last column.
    for (TGlimmetTableCellList& row : cellRows_)
        for (int32_t col = 0; col < static_cast<int32_t>(row.size()); ++col)
            row[col].ColSpan = std::min(row[col].ColSpan, colCount_ - col);
    for (TGlimmetTableCellList& row : cellRows_) {
        slotsHeld_ += colCount_ - static_cast<int64_t>(row.size());
        // Equal row lengths are what let CellAt index any slot after checking only the two counts.
        row.resize(static_cast<size_t>(colCount_));
    }
    slotsHighWater_ = std::max(slotsHighWater_, slotsHeld_);

    columns_.assign(static_cast<size_t>(colCount_), TGlimmetTableColumn());
    for (int32_t r = 0; r < rowCount_; ++r) {
        TGlimmetTableRow& row = rows_[r];
        row.BorderTop = 0;
        row.BorderBottom = 0;
        for (int32_t c = 0; c < colCount_; ++c) {
            const TGlimmetTableCell& cell = cellRows_[r][c];
            if (!cell.Item) continue;
            TGlimmetTableColumn& column = columns_[c];
            // Each column and row keeps the widest border found among the cells that start in it;
            // the position steps use these for the overlap of collapsed borders.
            column.BorderLeft = std::max(column.BorderLeft, cell.Borders.left);
            column.BorderRight = std::max(column.BorderRight, cell.Borders.right);
            row.BorderTop = std::max(row.BorderTop, cell.Borders.top);
            row.BorderBottom = std::max(row.BorderBottom, cell.Borders.bottom);
            // The first cell from the top with a set width and a column span of 1 decides the
            // column's width: 50 in one row wins over 80 in a later one. Spanning cells have no
            // say here.
            if (cell.ColSpan == 1 && !IsAutoTableLength(cell.CssWidth) && IsAutoTableLength(column.CssWidth))
                column.CssWidth = cell.CssWidth;
        }
    }
}

// Answers nullptr outside the grid. A slot covered by a span or added as padding is still
// answered, but has no item.
TGlimmetTableCell* TGlimmetTableGrid::CellAt(int32_t col, int32_t row) {
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return nullptr;
    return &cellRows_[row][col];
}

const TGlimmetTableCell* TGlimmetTableGrid::CellAt(int32_t col, int32_t row) const {
    return const_cast<TGlimmetTableGrid*>(this)->CellAt(col, row);
}

// ---- Spreading width

bool TGlimmetTableGrid::RangeInside(int32_t first, int32_t last) const {
    return first >= 0 && last >= 0 && first < colCount_ && last < colCount_;
}

// Shares amount in proportion to the maximum widths, or equally when they are all 0: 30 over
// maxima of 100 and 200 gives 10 and 20. An empty or outside range changes nothing.
void TGlimmetTableGrid::DistributeByMaxWidth(int32_t first, int32_t last, float amount, bool toMinimum) {
    if (!RangeInside(first, last) || first > last) return;
    float total = 0;
    for (int32_t c = first; c <= last; ++c) total += columns_[c].MaxWidth;
    const float count = static_cast<float>(last - first + 1);
    float given = 0;
    for (int32_t c = first; c <= last; ++c) {
        // Each maximum is read before it is raised, and total was summed beforehand, so the shares
        // follow the old widths even when the maxima themselves grow.
        const float share = total == 0 ? amount / count : amount * columns_[c].MaxWidth / total;
        (toMinimum ? columns_[c].MinWidth : columns_[c].MaxWidth) += share;
        given += share;
    }
    // What rounding left over goes to the first column, so the range doesn't fall short of amount.
    if (given < amount) (toMinimum ? columns_[first].MinWidth : columns_[first].MaxWidth) += amount - given;
}

void TGlimmetTableGrid::DistributeMinWidth(int32_t first, int32_t last, float amount) {
    DistributeByMaxWidth(first, last, amount, true);
}

void TGlimmetTableGrid::DistributeMaxWidth(int32_t first, int32_t last, float amount) {
    DistributeByMaxWidth(first, last, amount, false);
}

// Spreads amount in up to three passes: over the auto columns, then the percentage columns, then
// all columns of the range. Within a pass the shares follow the gap between maximum and minimum
// width, so 30 over gaps of 20 and 40 gives 10 and 20. A pass without columns is skipped, and the
// first to place everything ends the work.
void TGlimmetTableGrid::DistributeWidth(int32_t first, int32_t last, float amount) {
    if (!RangeInside(first, last) || first > last) return;
    float rest = amount;
    std::vector<int32_t> pass;
    for (int32_t p = 0; p < 3; ++p) {
        pass.clear();
        for (int32_t c = first; c <= last; ++c) {
            const TGlimmetCssLength& css = columns_[c].CssWidth;
            if (p == 2 || (p == 0 && IsAutoTableLength(css)) || (p == 1 && IsPercentTableLength(css)))
                pass.push_back(c);
        }
        if (pass.empty()) continue;
        float spread = 0;
        for (int32_t c : pass) spread += columns_[c].MaxWidth - columns_[c].MinWidth;
        float given = 0;
        // With no gap to weigh by, dividing by spread would fail, so the pass's last column takes
        // the whole rest.
        if (spread == 0) {
            columns_[pass.back()].Width += rest;
            given = rest;
        } else {
            for (int32_t c : pass) {
                TGlimmetTableColumn& column = columns_[c];
                const float share = rest * (column.MaxWidth - column.MinWidth) / spread;
                if (column.Width + share >= column.MinWidth) {
                    column.Width += share;
                    given += share;
                } else {
                    // A share that would leave the column below its minimum is replaced by the
                    // step to that minimum, and only this step counts as given.
                    given += column.MinWidth - column.Width;
                    column.Width = column.MinWidth;
                }
            }
            // The auto pass hands any shortfall on to the next pass; the later passes settle
            // theirs on their first column.
            if (p > 0 && given < rest) {
                columns_[pass.front()].Width += rest - given;
                given = rest;
            }
        }
        if (given == rest) return;
        rest -= given;
    }
}

// Gives the extra width to the auto columns alone, weighted by maximum width: 60 over maxima of
// 100 and 200 gives 20 and 40. Without auto columns, or when their maxima add up to 0,
// DistributeWidth spreads it instead.
void TGlimmetTableGrid::DistributeExtraWidth(int32_t first, int32_t last, float amount) {
    if (!RangeInside(first, last) || first > last) return;
    float total = 0;
    int32_t lastAuto = -1;
    for (int32_t c = first; c <= last; ++c)
        if (IsAutoTableLength(columns_[c].CssWidth)) {
            total += columns_[c].MaxWidth;
            lastAuto = c;
        }
    if (lastAuto < 0 || total <= 0) {
        DistributeWidth(first, last, amount);
        return;
    }
    float given = 0;
    for (int32_t c = first; c <= last; ++c)
        if (IsAutoTableLength(columns_[c].CssWidth)) {
            const float share = amount * columns_[c].MaxWidth / total;
            columns_[c].Width += share;
            given += share;
        }
    // The last auto column takes the rounding difference, whether it is over or under.
    columns_[lastAuto].Width += amount - given;
}

// ---- Column widths

float TGlimmetTableGrid::ResolveColumnWidth(const TGlimmetTableColumn& column, float availableWidth) {
    // Resolving a width also records that a percentage was met. CalcColumnWidths clears the flag
    // first and later reads it to decide whether an auto-width table may stay narrower than the
    // available width.
    if (IsPercentTableLength(column.CssWidth)) hasPercentColumns_ = true;
    return TGlimmetCssLength::CalcPercent(column.CssWidth, availableWidth);
}

float TGlimmetTableGrid::SumWidths() const {
    float sum = 0;
    for (const TGlimmetTableColumn& column : columns_) sum += column.Width;
    return sum;
}

// Cell contents play no part here: set widths are taken as given and the auto columns share the
// rest equally. With 300 available and one column of 100, two auto columns get 100 each; when
// nothing is left they stay at 0.
void TGlimmetTableGrid::CalcFixedWidths(float availableWidth) {
    int32_t autoCount = 0;
    float sum = 0;
    for (TGlimmetTableColumn& column : columns_) {
        if (IsAutoTableLength(column.CssWidth)) {
            column.Width = 0;
            ++autoCount;
        } else {
            column.Width = ResolveColumnWidth(column, availableWidth);
            sum += column.Width;
        }
    }
    if (autoCount == 0 || sum >= availableWidth) return;
    const float share = (availableWidth - sum) / static_cast<float>(autoCount);
    for (TGlimmetTableColumn& column : columns_)
        if (IsAutoTableLength(column.CssWidth)) column.Width = share;
}

// Starts the auto columns at their minimum and the others at their set width or minimum, then
// widens or narrows the columns towards availableWidth. Answers the widths' sum, which can exceed
// availableWidth when the columns can't shrink enough. minWidth and maxWidth receive the sums of
// the columns' minima and maxima, or availableWidth under fixed layout.
float TGlimmetTableGrid::CalcColumnWidths(bool widthIsAuto, bool fixedLayout, float& minWidth, float& maxWidth,
                                          float availableWidth) {
    hasPercentColumns_ = false;
    const float w = availableWidth;
    if (fixedLayout) {
        CalcFixedWidths(w);
        minWidth = w;
        maxWidth = w;
        return w;
    }
    minWidth = 0;
    maxWidth = 0;
    float autoMin = 0, autoMax = 0;
    for (TGlimmetTableColumn& column : columns_) {
        minWidth += column.MinWidth;
        maxWidth += column.MaxWidth;
        if (IsAutoTableLength(column.CssWidth)) {
            column.Width = column.MinWidth;
            autoMin += column.MinWidth;
            autoMax += column.MaxWidth;
        } else {
            column.Width = std::max(ResolveColumnWidth(column, w), column.MinWidth);
        }
    }
    float sum = SumWidths();
    if (sum == w) return sum;
    const int32_t last = colCount_ - 1;
    if (sum < w) {
        // Asks whether the auto columns fit at their maximum. With a set column of 100 and an auto
        // one from 50 to 200, 400 is enough for both, leaving 100 to spread; 250 is not, and the
        // auto column grows to 150.
        if (w >= sum - autoMin + autoMax) {
            for (TGlimmetTableColumn& column : columns_)
                if (IsAutoTableLength(column.CssWidth)) column.Width = column.MaxWidth;
            sum = SumWidths();
            // An auto-width table keeps its preferred width.
            if (sum == w || (widthIsAuto && !hasPercentColumns_)) return sum;
            DistributeExtraWidth(0, last, w - sum);
        } else {
            DistributeWidth(0, last, w - sum);
        }
        return SumWidths();
    }
    // Too wide: the percentage columns share what the others leave, normalised to 100 %.
    float fixedPart = 0, percents = 0;
    for (const TGlimmetTableColumn& column : columns_) {
        if (IsPercentTableLength(column.CssWidth)) percents += column.CssWidth.Value();
        else fixedPart += column.Width;
    }
    // Without percentage columns nothing can give way, so the table stays wider than the available
    // width.
    if (percents <= 0) return sum;
    // Percentages of 30 and 20 get a factor of 2 and count as 60 and 40.
    const float factor = 100 / percents;
    float available = w - fixedPart;
    for (const TGlimmetTableColumn& column : columns_) {
        if (!IsPercentTableLength(column.CssWidth)) continue;
        const float p = column.CssWidth.Value() * factor;
        // The shared width grows until each percentage column reaches its minimum: a minimum of 60
        // at 40 % needs 150. A share of 0 is left out, as it would divide by zero.
        if (p > 0) available = std::max(available, column.MinWidth * 100 / p);
    }
    sum = fixedPart;
    for (TGlimmetTableColumn& column : columns_) {
        if (!IsPercentTableLength(column.CssWidth)) continue;
        column.Width = column.CssWidth.Value() * factor / 100 * available;
        sum += column.Width;
    }
    return sum;
}

// ---- Positions and heights

void TGlimmetTableGrid::CalcColumnPositions(const TGlimmetMargins& tableBorders, bool separate, float spacing) {
    if (columns_.empty()) return;
    // Separate borders begin one spacing in; collapsed ones begin before the origin, by the
    // overlap of the first column's border with the table's.
    float x = separate ? spacing : -std::min(columns_[0].BorderLeft, tableBorders.left);
    for (size_t i = 0; i < columns_.size(); ++i) {
        TGlimmetTableColumn& column = columns_[i];
        // Collapsed neighbours share the narrower of their two touching borders.
        if (!separate && i > 0) x -= std::min(column.BorderLeft, columns_[i - 1].BorderRight);
        // Edges are rounded but x is not, so rounding errors don't add up: from 0, three touching
        // columns of 33.4 end at 33, 67 and 100.
        column.Left = ClampRound(x);
        x += column.Width;
        column.Right = ClampRound(x);
        if (separate) x += spacing;
    }
}

void TGlimmetTableGrid::CalcRowPositions(const TGlimmetMargins& tableBorders, bool separate, float spacing) {
    if (rows_.empty()) return;
    float y = separate ? spacing : -std::min(rows_[0].BorderTop, tableBorders.top);
    for (size_t i = 0; i < rows_.size(); ++i) {
        TGlimmetTableRow& row = rows_[i];
        if (!separate && i > 0) y -= std::min(row.BorderTop, rows_[i - 1].BorderBottom);
        row.Top = ClampRound(y);
        row.Bottom = ClampRound(y + row.Height);
        // Unlike the columns, each row starts from the rounded bottom of the one above: from 0,
        // three touching rows of 33.4 end at 33, 66 and 99.
        y = row.Bottom + (separate ? spacing : 0);
    }
}

// Raises rows to their set heights, then hands out what availableHeight leaves, first to
// percentage rows and then to auto rows. The heights present on entry are kept as a floor.
void TGlimmetTableGrid::CalcRowHeights(float availableHeight) {
    float sum = 0;
    for (TGlimmetTableRow& row : rows_) {
        if (!IsAutoTableLength(row.CssHeight) && !IsPercentTableLength(row.CssHeight))
            row.Height = std::max(row.Height, TGlimmetCssLength::CalcPercent(row.CssHeight, 0));
        // The percentage rows may later give back height, but only down to this value.
        row.MinHeight = row.Height;
        sum += row.Height;
    }
    if (rows_.empty() || availableHeight <= sum) return;
    float rest = availableHeight - sum;
    int32_t autoRows = 0;
    for (TGlimmetTableRow& row : rows_) {
        // Stopping early can leave autoRows short, which does no harm: the count is used only when
        // some height remains, and then every row was visited.
        if (rest <= 0) break;
        if (IsAutoTableLength(row.CssHeight)) {
            ++autoRows;
        } else if (IsPercentTableLength(row.CssHeight)) {
            const float old = row.Height;
            row.Height = std::max(row.MinHeight, row.CssHeight.Value() * availableHeight / 100);
            rest -= row.Height - old;
        }
    }
    // With 200 available, rows of 80 % and 60 % with minimum 20 grow to 160 and 120, which is 80
    // too much; the second gives it back and ends at 40.
    if (rest < 0) {
        // The percentage rows took too much: the last ones give it back first.
        for (auto it = rows_.rbegin(); it != rows_.rend() && rest < 0; ++it) {
            const float give = std::min(it->Height - it->MinHeight, -rest);
            if (give <= 0) continue;
            it->Height -= give;
            rest += give;
        }
        return;
    }
    if (rest <= 0) return;
    // Without auto rows the remainder goes to all rows equally, those with set heights included;
    // otherwise only auto rows grow.
    if (autoRows == 0) {
        const float share = rest / static_cast<float>(rows_.size());
        for (TGlimmetTableRow& row : rows_) row.Height += share;
    } else {
        const float share = rest / static_cast<float>(autoRows);
        for (TGlimmetTableRow& row : rows_)
            if (IsAutoTableLength(row.CssHeight)) row.Height += share;
    }
}

}  // namespace quenvail::html
