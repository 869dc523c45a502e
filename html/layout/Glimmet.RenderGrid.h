#pragma once
// A grid container: its box is a block's, its content a grid of rows and columns. Init
// turns every in-flow child into a block-level box as a flex container does; LayoutContent
// collects the children (positioned ones too) as grid items, places them by their lines or
// row by row where they have none, sizes the columns and then the rows from what the items
// need, lays every item out in its area and aligns it there, and answers the width of the
// columns.
//
// Work and memory stay bounded for any lines and templates: auto-placement examines and
// marks at most kGridCellBudget cells per layout and the occupancy map never holds more than
// kGridOccupancyCap cells; past either limit items are placed where their search stood and
// may overlap.

#include <cstdint>
#include <memory>
#include <vector>

#include "html/layout/Glimmet.GridItem.h"
#include "html/layout/Glimmet.GridTracks.h"
#include "html/layout/Glimmet.RenderBlock.h"

namespace quenvail::html {

class TGlimmetRenderGrid : public TGlimmetRenderBlock {
public:
    using TGlimmetRenderBlock::TGlimmetRenderBlock;

    TGlimmetRenderItem* Init() override;
    std::unique_ptr<TGlimmetRenderItem> Clone() const override;
    float LayoutContent(bool secondPass, const TGlimmetContainingSize& selfSize, TGlimmetFormattingContext* fc,
                        float x, float y) override;

    // ---- The steps of a layout, in order
    // Every displayed child as an item: its lines decoded, its alignment and auto margins.
    void CollectGridItems();
    // Resolves every item's lines and places them: definite areas first, then items with a
    // definite row, then the rest row by row from a cursor.
    void AutoPlaceItems();
    // Adds implicit "auto" tracks up to the area's ends and marks its cells (unless the map
    // would pass its cap or the budget is spent).
    void PlaceArea(int32_t rowStart, int32_t rowEnd, int32_t columnStart, int32_t columnEnd);
    // Takes a x b cells from the placement budget when that many are left.
    bool TakeBudget(int64_t a, int64_t b);
    // Lays an item out in its area (final: the rows are sized); answers its outer width.
    float LayoutGridItem(TGlimmetGridItem& item, const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc,
                         bool final);
    void PositionGridItems();
    // Spreads the free width over the columns by justify-content.
    void JustifyColumnTracks(float availableWidth);

    std::vector<TGlimmetGridItem> GridItems;
    TGlimmetGridTracks ColumnTracks, RowTracks;
    std::unique_ptr<TGlimmetGridOccupancy> Occupancy;
    // What is left of the placement budget after the latest layout.
    int64_t Budget = kGridCellBudget;

private:
    // The item laid out at a width and, with withHeight, a height (both less its own margins,
    // borders and paddings as the size mode reads them), answered from its cache when the
    // last layout had the same inputs. widthOnly: the caller reads the width answered and not
    // the boxes, which a measure at a wider width may then answer without a layout.
    float CachedLayout(TGlimmetGridItem& item, uint32_t mode, bool withHeight, const TGlimmetContainingSize& cs,
                       TGlimmetFormattingContext* fc, float width, float height, bool widthOnly = false);
    // The items' lines on one axis, for the sizing.
    void FillContributions(bool columns);
    // Sizes the rows, lays every item out for them and answers whether one needs more
    // height than its rows give.
    bool LayOutRows(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc, bool definite,
                    float availableHeight);
    // The base of an item's percentage margins and paddings: the width of its area once the
    // columns are sized, the container's content width while they are measured.
    float PercentBase(const TGlimmetGridItem& item) const;

    std::vector<TGlimmetGridContribution> columnContributions_, rowContributions_;
    // The container's content width.
    float boxBase_ = 0;
    // Whether the columns of this layout are sized (the items' areas have widths).
    bool columnsSized_ = false;
};

}  // namespace quenvail::html
