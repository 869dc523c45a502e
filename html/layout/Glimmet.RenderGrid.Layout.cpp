// A grid container's content layout: the items collected and placed, the columns sized from
// the items' widths, the items laid out in their columns to size the rows, laid out for good
// in their areas (the rows sized again when one needs more height than it was measured
// at), and aligned there.
//
// Every layout of an item before its rows are known only measures it and runs in content
// mode, so that the layout memo answers repeated measures of the same box at the same size:
// grids nested in grids lay each level out a bounded number of times, not once per layout
// of every level around it.

#include <algorithm>

#include "html/css/Glimmet.CssKeywords.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.FlexItem.h"
#include "html/layout/Glimmet.RenderGrid.h"

namespace quenvail::html {

namespace {

constexpr uint32_t kExactWidth = 1u, kExactHeight = 2u, kContentMode = 4u;

bool SizesInPixels(const TGlimmetCssLength& length) {
    return length.Units() == TGlimmetCssUnits::cssUnitsPx;
}

}  // namespace

float TGlimmetRenderGrid::CachedLayout(TGlimmetGridItem& item, uint32_t mode, bool withHeight,
                                       const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc, float width,
                                       float height, bool widthOnly) {
    if (!withHeight) height = TGlimmetGridItem::kNoHeight;
    if (item.CacheValid && item.CacheWidth == width && item.CacheHeight == height && item.CacheMode == mode)
        return item.CacheResult;
    TGlimmetRenderItem& child = *item.Item;
    // An exact size is the box's own CSS size; any other is the room the box lays out in, from
    // which it takes its margins, borders and paddings itself (at width 0 its content has none).
    float w = width, h = height;
    if (!(mode & kExactWidth)) w = std::max(width + HorizontalExtrasOf(child), child.LeftOffset() + child.RightOffset());
    if (withHeight && !(mode & kExactHeight)) h = height + VerticalExtrasOf(child);
    TGlimmetContainingSize size = TGlimmetFlexItem::ItemSize(
        withHeight ? TGlimmetContainingSize::WithSize(cs, mode, w, h) : TGlimmetContainingSize::WithWidth(cs, mode, w));
    // A given height is the area's, definite even in a grid of auto height: percentages of
    // the item resolve against it.
    if (withHeight) size.height = MakeSizeValue(kSizeValueAbsolute, h);
    // A width alone, measured at a wider width whose need fits this one, is that need: the
    // lines break where they broke there. The boxes keep their last layout.
    const float offsets = child.LeftOffset() + child.RightOffset();
    float need = 0;
    if (widthOnly && mode == kContentMode && !withHeight &&
        child.FindShrinkNeed(size, size.width.value - offsets, need)) {
        item.CacheValid = false;
        return need + offsets;
    }
    const float result = child.Render(size, fc, false, 0, 0);
    if (widthOnly && mode == kContentMode && !withHeight) child.KeepShrinkNeed(size, result - offsets);
    // Content mode resolves the box model against 0; the item's own comes back.
    if (size.sizeMode & kContentMode) {
        child.CalcBoxModel(PercentBase(item));
        child.Pos.x = child.LeftOffset();
        child.Pos.y = child.TopOffset();
    }
    item.CacheValid = true;
    item.CacheWidth = width;
    item.CacheHeight = height;
    item.CacheMode = mode;
    item.CacheResult = result;
    return result;
}

float TGlimmetRenderGrid::LayoutGridItem(TGlimmetGridItem& item, const TGlimmetContainingSize& cs,
                                         TGlimmetFormattingContext* fc, bool final) {
    TGlimmetRenderItem& child = *item.Item;
    const TGlimmetCssProperties& css = child.Element()->Css();
    const float areaWidth = SpanSize(ColumnTracks, item.ColumnStart, item.ColumnEnd);
    const float areaHeight = SpanSize(RowTracks, item.RowStart, item.RowEnd);
    uint32_t mode = final && item.StretchHeight ? kExactHeight : 0;
    if (css.width.IsPredefined()) mode += item.StretchWidth ? kExactWidth : kContentMode;
    const bool withHeight =
        final && (item.StretchHeight || (!css.height.IsPredefined() && !SizesInPixels(css.height)));
    child.CalcBoxModel(columnsSized_ ? areaWidth : boxBase_);  // PercentBase(item), the area known
    const float width = areaWidth - HorizontalExtrasOf(child);
    const float height = areaHeight - VerticalExtrasOf(child);
    if (!final) return CachedLayout(item, mode | kContentMode, withHeight, cs, fc, width, height);
    if (!(mode & kContentMode)) return CachedLayout(item, mode, withHeight, cs, fc, width, height);
    // Shrink-to-fit: measured in its area, then laid out for good at the width it needs (a
    // measure leaves the boxes inside it as measured, not placed).
    // Rows sized again lay the item out in an area of the same width: the need measured then
    // holds, and the final layout at that width is still the item's last.
    const float neededHeight = withHeight ? height : TGlimmetGridItem::kNoHeight;
    const bool needKnown =
        item.NeedValid && item.NeedWidth == width && item.NeedHeight == neededHeight && item.NeedMode == mode;
    const float need = needKnown ? item.Need : CachedLayout(item, mode, withHeight, cs, fc, width, height);
    item.NeedValid = true;
    item.NeedWidth = width;
    item.NeedHeight = neededHeight;
    item.NeedMode = mode;
    item.Need = need;
    // Inside a grid that is only measured, the measure's box answers: the grid is laid out
    // for good later, and a layout at each width needed would offer the levels inside a width
    // per level around them.
    if (cs.sizeMode & kContentMode) return need;
    const float content = std::max(0.0f, need - (child.LeftOffset() + child.RightOffset()));
    CachedLayout(item, (mode & ~kContentMode) | kExactWidth, withHeight, cs, fc,
                 content + child.BoxSizingWidthPart(), height);
    return need;
}

float TGlimmetRenderGrid::PercentBase(const TGlimmetGridItem& item) const {
    return columnsSized_ ? SpanSize(ColumnTracks, item.ColumnStart, item.ColumnEnd) : boxBase_;
}

void TGlimmetRenderGrid::FillContributions(bool columns) {
    std::vector<TGlimmetGridContribution>& contributions = columns ? columnContributions_ : rowContributions_;
    contributions.resize(GridItems.size());
    for (size_t i = 0; i < GridItems.size(); ++i) {
        const TGlimmetGridItem& item = GridItems[i];
        TGlimmetGridContribution& contribution = contributions[i];
        contribution.Start = columns ? item.ColumnStart : item.RowStart;
        contribution.End = columns ? item.ColumnEnd : item.RowEnd;
        if (!columns) contribution.MinContent = contribution.MaxContent = item.OuterHeight;
    }
}

bool TGlimmetRenderGrid::LayOutRows(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc, bool definite,
                                    float availableHeight) {
    FillContributions(false);
    // align-content stretch (the initial value) gives the free height to the auto rows.
    SizeTracks(RowTracks, rowContributions_, UsedGap(Element()->Css().rowGap, availableHeight), definite,
               Element()->Css().alignContent == kAlignContentStretch, availableHeight);
    bool grew = false;
    for (TGlimmetGridItem& item : GridItems) {
        LayoutGridItem(item, cs, fc, true);
        const float outer = item.Item->OuterHeight();
        if (outer > SpanSize(RowTracks, item.RowStart, item.RowEnd) + 0.01f) {
            item.OuterHeight = outer;
            grew = true;
        }
    }
    return grew;
}

float TGlimmetRenderGrid::LayoutContent(bool, const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc, float,
                                        float) {
    const TGlimmetCssProperties& css = Element()->Css();
    const float availableWidth = cs.renderWidth.value;
    boxBase_ = std::max(0.0f, availableWidth);
    columnsSized_ = false;
    // The minimum height of the child containing size is already a content height.
    const bool heightAuto = cs.height.kind == kSizeValueAuto;
    const bool hasMinHeight = cs.minHeight.kind != kSizeValueNone;
    const float availableHeight =
        !heightAuto ? cs.height.value - BoxSizingHeightPart() : (hasMinHeight ? cs.minHeight.value : 0);
    const bool autoNoMin = heightAuto && !hasMinHeight;

    CollectGridItems();
    BuildTemplateTracks(css.gridTemplateColumns.get(), ColumnTracks);
    BuildTemplateTracks(css.gridTemplateRows.get(), RowTracks);
    AutoPlaceItems();

    const bool notShrink = (cs.sizeMode & kContentMode) == 0;
    const auto justify = static_cast<TGlimmetFlexJustify>(css.justifyContent);
    const bool stretchAuto =
        notShrink && (justify == TGlimmetFlexJustify::Normal || justify == TGlimmetFlexJustify::FlexStart);
    // A percentage gap takes nothing from a grid measured for its content (the width it
    // would take a share of is the one being found) and its share of the width it is laid
    // out at: the measure then does not change with every width it is offered, which grids
    // nested in grids would each offer the level inside.
    const float columnGap = UsedGap(css.columnGap, notShrink ? availableWidth : 0.0f);

    // Columns: sized from the items' widths, refined once when they overflow.
    FillContributions(true);
    const TGlimmetGridMeasureItem measure = [&](size_t index, TGlimmetGridMeasure at) {
        TGlimmetGridItem& item = GridItems[index];
        item.Item->CalcBoxModel(boxBase_);
        const float width = at == TGlimmetGridMeasure::AvailableWidth ? availableWidth - HorizontalExtrasOf(*item.Item)
                            : at == TGlimmetGridMeasure::MaxContent   ? kMaxContentWidth
                                                                      : 0.0f;
        return CachedLayout(item, kContentMode, false, cs, fc, width, 0, true);
    };
    // Measured for its content, the grid sizes its columns for its widest content (its
    // narrowest when it is offered no width) rather than for the width it is offered.
    const bool definiteWidth = notShrink;
    const bool minContent = !notShrink && availableWidth <= 0;
    MeasureColumnContributions(ColumnTracks, columnContributions_, false, measure);
    SizeTracks(ColumnTracks, columnContributions_, columnGap, definiteWidth, stretchAuto, availableWidth, minContent);
    if (SpanSize(ColumnTracks, 0, TrackCount(ColumnTracks)) > availableWidth + 0.5f &&
        MeasureColumnContributions(ColumnTracks, columnContributions_, true, measure))
        SizeTracks(ColumnTracks, columnContributions_, columnGap, definiteWidth, stretchAuto, availableWidth,
                   minContent);
    if (notShrink) JustifyColumnTracks(availableWidth);
    const float width = SpanSize(ColumnTracks, 0, TrackCount(ColumnTracks));
    // Percentage margins and paddings of the items resolve against their areas from here
    // on: a column's size counted them as 0, as every intrinsic contribution does.
    columnsSized_ = true;

    // Rows: sized from the items laid out in their columns, then again when the final layouts
    // need more height.
    for (TGlimmetGridItem& item : GridItems) {
        LayoutGridItem(item, cs, fc, false);
        item.OuterHeight = item.Item->OuterHeight();
    }
    if (LayOutRows(cs, fc, !autoNoMin, availableHeight)) LayOutRows(cs, fc, !autoNoMin, availableHeight);

    PositionGridItems();
    Pos.height = RowTracks.empty() ? 0 : RowTracks.back().Position + RowTracks.back().BaseSize;
    return width;
}

}  // namespace quenvail::html
