/*
 * Turns grid-line properties into track ranges and records which cells are taken. A property is
 * first decoded into a single integer, then a start and end pair is resolved against the explicit
 * track count, and only after that does SpanOf give a meaningful track count. The occupancy map
 * keeps its cells row by row in one array whose stride is the column capacity, and grows as areas
 * are marked.
 */
#include "html/layout/Glimmet.GridItem.h"

#include <algorithm>
#include <cmath>

namespace quenvail::html {

namespace {

// The largest zero-based start line and end line of a definite area.
constexpr int32_t kLastStartLine = 999, kLastEndLine = 1000;

// nearbyint rounds halves to even in the default rounding mode; the argument is clamped.
int32_t RoundClamped(float value, float low, float high) {
    return static_cast<int32_t>(std::nearbyint(std::clamp(value, low, high)));
}

// Spans reach down to -1000 only, so they can't be mistaken for lines from the end.
bool IsFromEnd(int32_t line) { return line < kGridLineFromEnd + 1; }

}  // namespace

int32_t DecodeGridLine(const TGlimmetCssLength& value) {
    if (value.IsPredefined() || std::isnan(value.value)) return kGridLineAuto;
    const float v = value.value;
    if (value.Units() == TGlimmetCssUnits::cssUnitsNone) {
        if (v >= 1) return RoundClamped(v, 1, kGridMaxLineNumber) - 1;
        // A span of 1 gives -1, the same value as auto; both cover one track.
        if (v <= -1) return RoundClamped(v, -kGridMaxSpan, -1);
        return kGridLineAuto;
    }
    if (value.Units() == TGlimmetCssUnits::cssUnitsFr && v <= -1)
        return RoundClamped(v, -kGridMaxLineNumber, -1) + kGridLineFromEnd;
    return kGridLineAuto;
}

void ResolveLinePair(int32_t& start, int32_t& end, int32_t explicitCount) {
    // Line -1 is the line after the last explicit track.
    const auto fromEnd = [explicitCount](int32_t& line) {
        // With 3 explicit tracks, line -1 becomes 3 and line -4 becomes 0; line -5 would fall
        // before the grid and is held at 0.
        if (IsFromEnd(line)) line = std::max(0, line - kGridLineFromEnd + explicitCount + 1);
    };
    // Has to come first: the steps below read any negative value as a span.
    fromEnd(start);
    fromEnd(end);
    if (start < 0 && end >= 0) {
        const int32_t span = -start;
        start = end < span ? 0 : end - span;
    }
    if (start >= 0 && end >= 0 && end < start) std::swap(start, end);
    // Subtracting the negative span adds it: start 2 with a span of 3 ends at 5.
    if (start >= 0 && end < 0) end = start - end;
    if (start >= 0) {
        start = std::min(start, kLastStartLine);
        end = std::min(end, kLastEndLine);
        // Equal lines, or lines the limits brought together, still leave one track.
        if (end <= start) end = start + 1;
    }
}

int32_t SpanOf(int32_t start, int32_t end) {
    if (start >= 0) return end - start;
    // When both ends are spans, the start's wins.
    if (start <= -2) return -start;
    if (end < 0) return -end;
    return 1;
}

TGlimmetGridItem::TGlimmetGridItem(TGlimmetRenderItem* item, int32_t sourceIndex)
    : Item(item), SourceIndex(sourceIndex) {}

void TGlimmetGridOccupancy::Clear() {
    cells_.clear();
    cells_.shrink_to_fit();
    // The high-water mark is kept, as it covers the whole life of the map.
    rowCount_ = columnCount_ = rowCapacity_ = columnCapacity_ = 0;
}

bool TGlimmetGridOccupancy::Ensure(int32_t rows, int32_t columns) {
    const int32_t newRows = std::max(rowCount_, rows), newColumns = std::max(columnCount_, columns);
    if (static_cast<int64_t>(newRows) * newColumns > kGridOccupancyCap) return false;
    const auto grown = [](int32_t capacity, int32_t count) {
        return capacity < count ? std::max(2 * capacity, count) : capacity;
    };
    int32_t rowCapacity = grown(rowCapacity_, newRows), columnCapacity = grown(columnCapacity_, newColumns);
    // Going from 2000 x 2000 to 2500 x 2500 would double to 16 million cells, so exactly 6.25
    // million are allocated. A capacity may shrink here, but not below its count.
    if (static_cast<int64_t>(rowCapacity) * columnCapacity > kGridOccupancyCap) {
        rowCapacity = newRows;
        columnCapacity = newColumns;
    }
    if (rowCapacity != rowCapacity_ || columnCapacity != columnCapacity_) {
        // A new column capacity changes the stride, so the old rows are copied one at a time; the
        // added cells start free.
        std::vector<uint8_t> cells(static_cast<size_t>(rowCapacity) * static_cast<size_t>(columnCapacity), 0);
        for (int32_t r = 0; r < rowCount_; ++r)
            std::copy_n(cells_.begin() + static_cast<std::ptrdiff_t>(r) * columnCapacity_, columnCount_,
                        cells.begin() + static_cast<std::ptrdiff_t>(r) * columnCapacity);
        cells_ = std::move(cells);
        rowCapacity_ = rowCapacity;
        columnCapacity_ = columnCapacity;
        cellsHighWater_ = std::max(cellsHighWater_, static_cast<int64_t>(cells_.size()));
    }
    rowCount_ = newRows;
    columnCount_ = newColumns;
    return true;
}

void TGlimmetGridOccupancy::Occupy(int32_t rowStart, int32_t columnStart, int32_t rowEnd, int32_t columnEnd) {
    // Growing first keeps each mark inside the counts, so cells beyond them stay 0 and later
    // growth within the capacity finds them free.
    if (!Ensure(rowEnd, columnEnd)) return;
    const int32_t firstColumn = std::max(0, columnStart);
    for (int32_t r = std::max(0, rowStart); r < rowEnd; ++r) {
        const auto row = cells_.begin() + static_cast<std::ptrdiff_t>(r) * columnCapacity_;
        if (firstColumn < columnEnd) std::fill(row + firstColumn, row + columnEnd, 1);
    }
}

bool TGlimmetGridOccupancy::IsOccupied(int32_t rowStart, int32_t columnStart, int32_t rowEnd,
                                       int32_t columnEnd) const {
    // Cells outside the counts are free; reading them could run into the next row or past the
    // array.
    const int32_t lastRow = std::min(rowEnd, rowCount_), lastColumn = std::min(columnEnd, columnCount_);
    const int32_t firstColumn = std::max(0, columnStart);
    for (int32_t r = std::max(0, rowStart); r < lastRow; ++r) {
        const auto row = cells_.begin() + static_cast<std::ptrdiff_t>(r) * columnCapacity_;
        for (int32_t c = firstColumn; c < lastColumn; ++c)
            if (row[c]) return true;
    }
    return false;
}

}  // namespace quenvail::html
