// A flex container's content layout: its children collected into lines, the lines sized
// and spread over the cross axis by align-content, the items placed by justify-content.

#include <algorithm>

#include "html/css/Glimmet.CssKeywords.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.GridTracks.h"
#include "html/layout/Glimmet.RenderFlex.h"

namespace quenvail::html {

namespace {

// align-content, in the order of its keyword list.
enum class TAlignContent : uint8_t {
    FlexStart = 0,
    Start = 1,
    FlexEnd = 2,
    End = 3,
    Center = 4,
    SpaceBetween = 5,
    SpaceAround = 6,
    Stretch = 7,
    SpaceEvenly = 8,
};

// The maximum is applied before the minimum, so the minimum wins when they conflict: with a
// maximum of 100 and a minimum of 150, a value of 120 becomes 100 and then 150. A limit that isn't
// set leaves the value alone.
float ClampToHeightLimits(const TGlimmetContainingSize& cs, float v) {
    if (HasSizeValue(cs.maxHeight)) v = std::min(v, cs.maxHeight.value);
    if (HasSizeValue(cs.minHeight)) v = std::max(v, cs.minHeight.value);
    return v;
}

bool IsOutOfFlow(const TGlimmetRenderItem* item) {
    const TGlimmetPositionKind position = item->Element()->Css().position;
    return position == TGlimmetPositionKind::Absolute || position == TGlimmetPositionKind::Fixed;
}

}  // namespace

std::vector<std::unique_ptr<TGlimmetFlexLine>> TGlimmetRenderFlex::CollectLines(const TGlimmetContainingSize& cs,
                                                                              TGlimmetFormattingContext* fc,
                                                                              bool isRow, bool singleLine,
                                                                              float mainSize) {
    const TGlimmetCssProperties& css = Element()->Css();
    std::vector<std::unique_ptr<TGlimmetFlexItem>> items;
    int32_t index = 0;
    for (TGlimmetRenderItem* child : Children()) {
        if (!child->Element() || IsOutOfFlow(child)) continue;
        std::unique_ptr<TGlimmetFlexItem> item;
        if (isRow)
            item = std::make_unique<TGlimmetFlexItemRow>(child);
        else
            item = std::make_unique<TGlimmetFlexItemColumn>(child);
        item->Init(cs, fc, css.alignItems);
        // Only in-flow children with an element are numbered, so the indices run without gaps over
        // the flex items. The sort below is not stable and would not by itself keep document order
        // among items of equal order.
        item->SourceIndex = index++;
        items.push_back(std::move(item));
    }
    // Items that all share one order are already in document order and skip the sort. For an empty
    // list the test is true without its lambda ever running, so items.front() is not reached.
    const bool ordered = std::all_of(items.begin(), items.end(),
                                     [&items](const auto& item) { return item->Order == items.front()->Order; });
    if (!ordered)
        std::sort(items.begin(), items.end(),
                  [](const auto& a, const auto& b) { return CompareFlexItems(*a, *b) < 0; });

    const bool reverse =
        css.flexDirection == kFlexDirectionRowReverse || css.flexDirection == kFlexDirectionColumnReverse;
    const bool wrapReverse = css.flexWrap == kFlexWrapWrapReverse;
    const float gap = isRow ? UsedGap(css.columnGap, cs.renderWidth.value) : UsedGap(css.rowGap, cs.height.value);
    std::vector<std::unique_ptr<TGlimmetFlexLine>> lines;
    const auto newLine = [&] {
        auto line = std::make_unique<TGlimmetFlexLine>(reverse, wrapReverse);
        line->Gap = gap;
        return line;
    };
    std::unique_ptr<TGlimmetFlexLine> line = newLine();
    for (std::unique_ptr<TGlimmetFlexItem>& item : items) {
        // A line break ends the line, even in a single-line container, and takes no room.
        if (item->Item->Element()->IsBreak()) {
            // Leading or repeated breaks add no empty line, so each line returned holds at least
            // one item.
            if (!line->Items.empty()) {
                lines.push_back(std::move(line));
                line = newLine();
            }
            continue;
        }
        // A hundredth of a pixel over the main size still fits.
        if (!line->Items.empty() && !singleLine && line->MainSize + line->Gap + item->MainSize > mainSize + 0.01f) {
            // With a main size of 300, a gap of 10 and items of 100 each, two items take 210; a
            // third would need 320, so it starts the next line. An item wider than the main size
            // still gets a line, because an empty line takes its first item untested.
            lines.push_back(std::move(line));
            line = newLine();
        }
        // The gap counts only between items, never before the first, and goes into both sums:
        // MainSize decides the breaks above, BaseSize becomes the row container's width in
        // LayoutContent.
        if (!line->Items.empty()) {
            line->BaseSize += line->Gap;
            line->MainSize += line->Gap;
        }
        line->BaseSize += item->BaseSize;
        line->MainSize += item->MainSize;
        if (!item->AutoMarginMainStart.IsUnset()) ++line->AutoMarginStartCount;
        if (!item->AutoMarginMainEnd.IsUnset()) ++line->AutoMarginEndCount;
        line->Items.push_back(std::move(item));
    }
    if (!line->Items.empty()) lines.push_back(std::move(line));
    return lines;
}

// Fills Lines, Pos.height and PreferredWidth, and answers a width: for a row the sum of the lines'
// base sizes, for a column the sum of the lines' cross sizes with their gaps, taken before
// align-content stretches them. PreferredWidth stays 0 for a column.
float TGlimmetRenderFlex::LayoutContent(bool, const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc, float,
                                        float) {
    const TGlimmetCssProperties& css = Element()->Css();
    const bool isRow = css.flexDirection <= kFlexDirectionRowReverse;
    const bool reverse =
        css.flexDirection == kFlexDirectionRowReverse || css.flexDirection == kFlexDirectionColumnReverse;
    bool singleLine = css.flexWrap == kFlexWrapNowrap;
    const bool heightAuto = cs.height.kind == kSizeValueAuto;
    const float heightExtras = BoxSizingHeightPart();

    // The main size available.
    bool autoMain = false;
    float d;
    if (isRow) {
        d = cs.renderWidth.value;
    } else if (heightAuto) {
        autoMain = true;
        // An auto-height column without a maximum height has nothing to break against, so it
        // becomes one line and its main size waits until the items are collected. With a maximum,
        // the lines break at that height, raised to the minimum if that is larger.
        if (singleLine || !HasSizeValue(cs.maxHeight)) {
            singleLine = true;
            d = 0;
        } else {
            d = ClampToHeightLimits(cs, cs.maxHeight.value);
        }
    } else {
        d = ClampToHeightLimits(cs, cs.height.value - heightExtras);
    }

    Lines.clear();
    Lines = CollectLines(cs, fc, isRow, singleLine, d);
    // An auto-height column is as high as its longest line, within the limits: lines of 120 and 80
    // with a minimum height of 150 give 150.
    if (autoMain) {
        float longest = 0;
        for (const auto& line : Lines) longest = std::max(longest, line->MainSize);
        d = ClampToHeightLimits(cs, longest);
    }

    PreferredWidth = 0;
    Pos.height = 0;
    float width = 0, crossTotal = 0, longestLaidOut = 0;
    for (const std::unique_ptr<TGlimmetFlexLine>& line : Lines) {
        if (isRow) {
            width += line->BaseSize;
            // The narrowest width the row can take: without wrapping, all minimum sizes and gaps
            // add up, with wrapping, the largest item decides. Minimums of 50 and 80 with a gap of
            // 10 give 140 or 80.
            float minimum = 0;
            for (const auto& item : line->Items)
                minimum = singleLine ? minimum + item->MinSize : std::max(minimum, item->MinSize);
            if (singleLine) minimum += line->GapTotal();
            PreferredWidth = std::max(PreferredWidth, minimum);
        }
        // Set from the CSS value, not from singleLine, which is also true for a wrapping column of
        // auto height.
        line->SingleLine = css.flexWrap == kFlexWrapNowrap;
        // The first argument holds only for a line that fills the automatic height exactly. The
        // exact float comparison works because d was copied from the longest line unless a limit
        // changed it.
        line->LayoutItems(autoMain && line->MainSize == d, isRow, cs, fc, d);
        crossTotal += line->CrossSize;
        longestLaidOut = std::max(longestLaidOut, line->MainSize);
        // Reversed only after the lines were broken and laid out, so the breaks follow the forward
        // order and just the placement below sees the turned list.
        if (reverse) std::reverse(line->Items.begin(), line->Items.end());
    }
    // A main size of 0 gives the items no room to be placed in, so the longest line after layout
    // stands in for it.
    if (d == 0) d = longestLaidOut;

    const float crossGap = isRow ? UsedGap(css.rowGap, cs.height.value) : UsedGap(css.columnGap, cs.renderWidth.value);
    const size_t lineCount = Lines.size();
    if (lineCount > 1) crossTotal += crossGap * static_cast<float>(lineCount - 1);

    float freeCross;
    if (!isRow) {
        freeCross = cs.renderWidth.value - crossTotal;
        width = crossTotal;
    } else if (!heightAuto) {
        freeCross = ClampToHeightLimits(cs, cs.height.value - heightExtras) - crossTotal;
    } else {
        // An auto height grows with its lines, so only a larger minimum leaves free space: a
        // minimum of 200 over lines totalling 150 leaves 50.
        freeCross = HasSizeValue(cs.minHeight) && cs.minHeight.value > crossTotal ? cs.minHeight.value - crossTotal : 0;
    }

    using A = TAlignContent;
    A align = static_cast<A>(css.alignContent);
    if (lineCount == 1 && css.flexWrap == kFlexWrapNowrap) align = A::Stretch;
    // Spacing needs several lines and room to share. Otherwise space-between falls back to
    // flex-start, and the two values below to center, where a negative free space overflows both
    // edges equally.
    if (align == A::SpaceBetween && (lineCount == 1 || freeCross < 0)) align = A::FlexStart;
    if ((align == A::SpaceAround || align == A::SpaceEvenly) && (lineCount == 1 || freeCross < 0)) align = A::Center;
    // Each line gets an equal share, so 60 over three lines adds 20 to each. The free space is
    // then used up and must be zeroed, or wrap-reverse would shift the lines by it again.
    if (align == A::Stretch && freeCross > 0 && lineCount > 0) {
        for (const auto& line : Lines) line->CrossSize += freeCross / static_cast<float>(lineCount);
        freeCross = 0;
    }
    const bool wrapReverse = css.flexWrap == kFlexWrapWrapReverse;
    // The last line now comes first on the cross axis. Lines stays in this order after layout, so
    // the baseline queries find the topmost line, or leftmost in a column, at the front.
    if (wrapReverse) std::reverse(Lines.begin(), Lines.end());

    const float count = static_cast<float>(lineCount);
    float start = 0, before = 0, after = 0;
    switch (align) {
    // flex-start and flex-end follow the lines' direction, which wrap-reverse turns round;
    // start and end are the container's own edges.
    case A::FlexStart: case A::Stretch: start = wrapReverse ? freeCross : 0; break;
    case A::Start: start = 0; break;
    case A::FlexEnd: start = wrapReverse ? 0 : freeCross; break;
    case A::End: start = freeCross; break;
    case A::Center: start = freeCross * 0.5f; break;
    case A::SpaceBetween: after = lineCount > 1 ? freeCross / (count - 1) : 0; break;
    // Free space of 60 over three lines puts 10 on both sides of each, so 20 between neighbours.
    // Space-evenly puts 15 before each line and leaves the last 15 behind them.
    case A::SpaceAround: before = after = lineCount > 0 ? freeCross / (2 * count) : 0; break;
    case A::SpaceEvenly: before = freeCross / (count + 1); break;
    }
    float pos = start;
    for (size_t i = 0; i < lineCount; ++i) {
        pos += before;
        if (i > 0 && crossGap > 0) pos += crossGap;
        Lines[i]->CrossStart = pos;
        pos += Lines[i]->CrossSize + after;
    }

    auto justify = static_cast<TGlimmetFlexJustify>(css.justifyContent);
    // Left and right name no edge of a vertical main axis, so a column treats them as start.
    if (!isRow && (justify == TGlimmetFlexJustify::Left || justify == TGlimmetFlexJustify::Right))
        justify = TGlimmetFlexJustify::Start;
    for (const auto& line : Lines) Pos.height = std::max(Pos.height, line->PlaceItems(justify, isRow, cs, fc, d));

    // Out-of-flow children are no flex items: their static position is the content origin,
    // and they are laid out when placed.
    for (TGlimmetRenderItem* child : Children()) {
        if (!child->Element() || !IsOutOfFlow(child)) continue;
        child->CalcBoxModel(cs.width.value);
        child->SetStaticPosition(0, 0);
    }
    return width;
}

}  // namespace quenvail::html
