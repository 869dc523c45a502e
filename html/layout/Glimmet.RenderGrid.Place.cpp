// A grid container's placement of its items: definite areas first, then items with a definite
// row searched along it, then the rest row by row from a cursor that stays at the start of
// the last area placed. Every cell examined or marked is taken from a budget; once it is
// spent the searches stop where they stand and items may overlap.

#include <algorithm>

#include "html/layout/Glimmet.RenderGrid.h"

namespace quenvail::html {

namespace {

// Auto-placed rows end before this many rows of the current column count...
constexpr int64_t kRowLimitCells = 10000000;
// ...but there are at least and at most this many rows.
constexpr int32_t kFewestRowLimit = 1000, kMostRowLimit = 100000;

}  // namespace

bool TGlimmetRenderGrid::TakeBudget(int64_t a, int64_t b) {
    const int64_t cells = a * b;
    if (cells < 0 || cells > Budget) return false;
    Budget -= cells;
    return true;
}

void TGlimmetRenderGrid::PlaceArea(int32_t rowStart, int32_t rowEnd, int32_t columnStart, int32_t columnEnd) {
    while (TrackCount(ColumnTracks) < columnEnd) ColumnTracks.push_back(MakeImplicitGridTrack());
    while (TrackCount(RowTracks) < rowEnd) RowTracks.push_back(MakeImplicitGridTrack());
    const int64_t rows = std::max(rowEnd, Occupancy->RowCount());
    const int64_t columns = std::max(columnEnd, Occupancy->ColumnCount());
    if (rows * columns > kGridOccupancyCap) return;
    if (TakeBudget(rowEnd - rowStart, columnEnd - columnStart))
        Occupancy->Occupy(rowStart, columnStart, rowEnd, columnEnd);
}

void TGlimmetRenderGrid::AutoPlaceItems() {
    if (Occupancy)
        Occupancy->Clear();
    else
        Occupancy = std::make_unique<TGlimmetGridOccupancy>();
    Budget = kGridCellBudget;
    const int32_t explicitColumns = TrackCount(ColumnTracks), explicitRows = TrackCount(RowTracks);
    for (TGlimmetGridItem& item : GridItems) {
        ResolveLinePair(item.ColumnStart, item.ColumnEnd, explicitColumns);
        ResolveLinePair(item.RowStart, item.RowEnd, explicitRows);
    }
    for (const TGlimmetGridItem& item : GridItems)
        if (item.RowStart >= 0 && item.ColumnStart >= 0)
            PlaceArea(item.RowStart, item.RowEnd, item.ColumnStart, item.ColumnEnd);

    // A definite row: the first column from the left where the area is free.
    int32_t columnCount = std::max(1, TrackCount(ColumnTracks));
    for (TGlimmetGridItem& item : GridItems) {
        if (item.RowStart < 0 || item.ColumnStart >= 0) continue;
        const int32_t span = SpanOf(item.ColumnStart, item.ColumnEnd);
        int32_t c = 0;
        while (c < columnCount && TakeBudget(item.RowEnd - item.RowStart, span) &&
               Occupancy->IsOccupied(item.RowStart, c, item.RowEnd, c + span))
            ++c;
        c = std::min(c, kGridMaxSpan - span);
        item.ColumnStart = c;
        item.ColumnEnd = c + span;
        PlaceArea(item.RowStart, item.RowEnd, item.ColumnStart, item.ColumnEnd);
        columnCount = std::max(columnCount, TrackCount(ColumnTracks));
    }

    // The rest in order, searched from the cursor: down a definite column, or along the rows.
    int32_t cursorRow = 0, cursorColumn = 0;
    for (TGlimmetGridItem& item : GridItems) {
        if (item.RowStart >= 0) continue;
        const int32_t columnSpan = SpanOf(item.ColumnStart, item.ColumnEnd);
        const int32_t rowSpan = SpanOf(item.RowStart, item.RowEnd);
        columnCount = std::max(columnCount, columnSpan);
        const auto rowLimit = static_cast<int32_t>(
            std::min<int64_t>(std::max<int64_t>(kRowLimitCells / columnCount, kFewestRowLimit), kMostRowLimit));
        const auto occupied = [&](int32_t row, int32_t column) {
            return TakeBudget(rowSpan, columnSpan) &&
                   Occupancy->IsOccupied(row, column, row + rowSpan, column + columnSpan);
        };
        int32_t row = cursorRow, column = cursorColumn;
        if (item.ColumnStart >= 0) {
            column = item.ColumnStart;
            if (column < cursorColumn) ++row;
            while (row + rowSpan < rowLimit && occupied(row, column)) ++row;
        } else {
            while (row + rowSpan < rowLimit) {
                while (column + columnSpan <= columnCount && occupied(row, column)) ++column;
                if (column + columnSpan <= columnCount) break;
                column = 0;
                ++row;
            }
            if (column + columnSpan > columnCount) column = 0;
        }
        if (row + rowSpan > rowLimit) row = rowLimit - rowSpan;
        item.RowStart = row;
        item.RowEnd = row + rowSpan;
        item.ColumnStart = column;
        item.ColumnEnd = column + columnSpan;
        PlaceArea(item.RowStart, item.RowEnd, item.ColumnStart, item.ColumnEnd);
        columnCount = std::max(columnCount, TrackCount(ColumnTracks));
        cursorRow = row;
        cursorColumn = column;
    }
}

}  // namespace quenvail::html
