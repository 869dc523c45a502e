#pragma once
// The tree's header as far as the rows need it: its height, its options and the column
// indexes the tree reads (main column, sort column and direction). Columns, painting and
// mouse handling of the header are built on this object later.

#include <cstdint>

#include "tree/core/Ramulet.Core.Types.h"
#include "tree/core/Ramulet.Sets.h"

namespace quenvail::tree {

enum class TRTHeaderOption : uint8_t {
    hoAutoResize,
    hoColumnResize,
    hoDblClickResize,
    hoDrag,
    hoGroupView,
    hoHotTrack,
    hoOwnerDraw,
    hoShowHint,
    hoShowImages,
    hoShowSortGlyphs,
    hoVisible,
    hoAutoSpring,
    hoFullRepaintOnResize,
    hoHeightResize,
    hoHeightDblClickResize,
    hoHeaderClickAutoSort,
};
using TRTHeaderOptions = TEnumSet<TRTHeaderOption, uint16_t>;

inline constexpr TRTHeaderOptions kDefaultHeaderOptions{TRTHeaderOption::hoColumnResize, TRTHeaderOption::hoDrag,
                                                        TRTHeaderOption::hoHotTrack,
                                                        TRTHeaderOption::hoShowSortGlyphs};

class TRTHeader {
public:
    // Heights start at their design values scaled to the given resolution.
    explicit TRTHeader(int32_t pixelsPerInch);
    virtual ~TRTHeader() = default;
    TRTHeader(const TRTHeader&) = delete;
    TRTHeader& operator=(const TRTHeader&) = delete;

    int32_t Height() const { return height_; }
    // Stores the height as given; the tree's density sets it this way.
    void SetHeight(int32_t value) { height_ = value; }
    int32_t DefaultHeight() const { return defaultHeight_; }
    void SetDefaultHeight(int32_t value) { defaultHeight_ = value; }
    int32_t MinHeight() const { return minHeight_; }
    void SetMinHeight(int32_t value) { minHeight_ = value; }
    int32_t MaxHeight() const { return maxHeight_; }
    void SetMaxHeight(int32_t value) { maxHeight_ = value; }

    TRTHeaderOptions Options() const { return options_; }
    // Switching hoGroupView on doubles the height, switching it off halves it.
    void SetOptions(TRTHeaderOptions value);

    TColumnIndex MainColumn() const { return mainColumn_; }
    void SetMainColumn(TColumnIndex value) { mainColumn_ = value; }
    TColumnIndex SortColumn() const { return sortColumn_; }
    void SetSortColumn(TColumnIndex value) { sortColumn_ = value; }
    TSortDirection SortDirection() const { return sortDirection_; }
    void SetSortDirection(TSortDirection value) { sortDirection_ = value; }

    // Copies the settings of another header.
    virtual void Assign(const TRTHeader& source);
    // The tree's layout adjustment: the heights that differ from their scaled design values
    // are multiplied by the vertical factor (halves to even).
    virtual void ScaleByFactors(double xFactor, double yFactor);

private:
    int32_t pixelsPerInch_;
    int32_t height_;
    int32_t defaultHeight_;
    int32_t minHeight_;
    int32_t maxHeight_ = 10000;
    TRTHeaderOptions options_ = kDefaultHeaderOptions;
    TColumnIndex mainColumn_ = NoColumn;
    TColumnIndex sortColumn_ = NoColumn;
    TSortDirection sortDirection_ = TSortDirection::sdAscending;
};

}  // namespace quenvail::tree
