#pragma once
// One child of a grid container for the length of one layout: the lines of its area, its
// alignment and the cache of its latest layout; the decoding of the four grid-line
// properties and the resolution of a line pair against the explicit tracks; and the map of
// occupied cells that auto-placement searches.
//
// A line field holds a zero-based line index (0 to 1000), -1 for auto, -2 to -1000 for a
// span of that many tracks, or -100000 - n for line n counted from the end. Whatever the
// page gives, a line index never passes 1001 and a span never passes 1000.

#include <cstdint>
#include <vector>

#include "html/base/Glimmet.CssLength.h"
#include "html/layout/Glimmet.FlexItem.h"

namespace quenvail::html {

class TGlimmetRenderItem;

inline constexpr int32_t kGridLineAuto = -1;
// Line n from the end is stored as kGridLineFromEnd - n.
inline constexpr int32_t kGridLineFromEnd = -100000;
// The largest line number a page may give (either way); spans go up to kGridMaxSpan.
inline constexpr int32_t kGridMaxLineNumber = 1001;
inline constexpr int32_t kGridMaxSpan = 1000;
// Cells auto-placement may examine or mark in one layout, and cells the occupancy map may
// ever hold.
inline constexpr int64_t kGridCellBudget = 10000000;
inline constexpr int64_t kGridOccupancyCap = 10000000;

// One grid-line property in the line-field encoding. The style parser stores a line number
// n as a unitless n, -n as an fr length -n, "span n" as a unitless -n and auto as a
// keyword; anything else is auto. Rounds half to even.
int32_t DecodeGridLine(const TGlimmetCssLength& value);

// Turns a start and end line of one axis into a definite area where the start or the end is
// definite: lines from the end are counted against the explicit track count, a span before
// a definite end ends there, a reversed pair is swapped, a definite start takes its span;
// the start is then at most 999 and the end after it, at most 1000. A pair with neither
// line definite stays as it is (auto or span).
void ResolveLinePair(int32_t& start, int32_t& end, int32_t explicitCount);
// The number of tracks a resolved pair covers: 1 for auto.
int32_t SpanOf(int32_t start, int32_t end);

class TGlimmetGridItem {
public:
    TGlimmetGridItem(TGlimmetRenderItem* item, int32_t sourceIndex);

    TGlimmetRenderItem* Item;  // not owned
    int32_t RowStart = kGridLineAuto, RowEnd = kGridLineAuto;
    int32_t ColumnStart = kGridLineAuto, ColumnEnd = kGridLineAuto;
    int32_t SourceIndex;
    float OuterHeight = 0;  // the row contribution
    // The effective justify-self and align-self: normal is stretch, and auto margins have
    // turned into start, end or center.
    TGlimmetFlexAlign Justify = TGlimmetFlexAlign::Stretch;
    TGlimmetFlexAlign Align = TGlimmetFlexAlign::Stretch;
    bool StretchWidth = false;
    bool StretchHeight = false;
    bool AutoMarginH = false;
    bool AutoMarginV = false;
    // The latest layout of the item in this container's layout: its width, height (or
    // kNoHeight), size mode and the width it answered.
    static constexpr float kNoHeight = -1e9f;
    bool CacheValid = false;
    float CacheWidth = 0, CacheHeight = 0;
    float CacheResult = 0;
    uint32_t CacheMode = 0;
    // The width a shrink-to-fit item needs in its area, measured by its latest final layout
    // at that area's width and height (or kNoHeight) and size mode: a final layout again in
    // the same area (the rows sized once more) lays it out at that width without measuring
    // it again, which would leave it with the measure's box and lay it out anew.
    bool NeedValid = false;
    float NeedWidth = 0, NeedHeight = 0;
    float Need = 0;
    uint32_t NeedMode = 0;
};

// Which cells of the grid are taken, by rows and columns. It grows by doubling its
// capacities, but never beyond kGridOccupancyCap allocated cells: a growth that would pass
// it allocates the counts exactly, and one whose counts pass it is refused.
class TGlimmetGridOccupancy {
public:
    void Clear();
    // Grows the counts to at least rows and columns; false (nothing changed) when that
    // would need more than the cap.
    bool Ensure(int32_t rows, int32_t columns);
    // Marks rows [rowStart, rowEnd) x columns [columnStart, columnEnd); nothing when the
    // counts cannot grow to hold them.
    void Occupy(int32_t rowStart, int32_t columnStart, int32_t rowEnd, int32_t columnEnd);
    // Whether a cell of the range that lies inside the counts is taken.
    bool IsOccupied(int32_t rowStart, int32_t columnStart, int32_t rowEnd, int32_t columnEnd) const;

    int32_t RowCount() const { return rowCount_; }
    int32_t ColumnCount() const { return columnCount_; }
    int32_t RowCapacity() const { return rowCapacity_; }
    int32_t ColumnCapacity() const { return columnCapacity_; }
    // The most cells ever allocated since the map was made.
    int64_t CellsHighWater() const { return cellsHighWater_; }

private:
    std::vector<uint8_t> cells_;  // [row * columnCapacity_ + column]
    int32_t rowCount_ = 0, columnCount_ = 0;
    int32_t rowCapacity_ = 0, columnCapacity_ = 0;
    int64_t cellsHighWater_ = 0;
};

}  // namespace quenvail::html
