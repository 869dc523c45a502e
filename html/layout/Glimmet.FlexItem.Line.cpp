// A flex line's sizing: the flexible-length loop over factors in thousandths and the
// layout of every item at its main size, which measures the line's cross size and first
// baseline.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.FlexItem.h"
#include "html/layout/Glimmet.LayoutMemo.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

bool IsKnown(const TGlimmetSizeValue& value) { return value.kind != kSizeValueAuto && value.kind != kSizeValueNone; }
bool IsSet(const TGlimmetSizeValue& value) { return value.kind != kSizeValueNone; }


}  // namespace

TGlimmetFlexLine::TGlimmetFlexLine(bool reverse, bool wrapReverse) : Reverse(reverse), WrapReverse(wrapReverse) {
    FirstBaseline.Init();
}

float TGlimmetFlexLine::GapTotal() const {
    return Gap > 0 && Items.size() > 1 ? Gap * static_cast<float>(Items.size() - 1) : 0.0f;
}

void TGlimmetFlexLine::LayoutItems(bool skipFlexing, bool isRow, const TGlimmetContainingSize& cs,
                                   TGlimmetFormattingContext* fc, float mainSize) {
    if (!skipFlexing) ResolveFlexibleLengths(mainSize - GapTotal());
    CrossSize = 0;
    MainSize = 0;
    FirstBaseline.Init();
    if (isRow)
        LayoutRowItems(cs, fc);
    else
        LayoutColumnItems(cs, fc);
}

void TGlimmetFlexLine::LayoutRowItems(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc) {
    std::optional<float> limit;
    if (IsKnown(cs.height)) limit = cs.height.value;
    if (IsSet(cs.maxHeight)) limit = limit ? std::min(*limit, cs.maxHeight.value) : cs.maxHeight.value;
    if (limit && IsSet(cs.minHeight)) limit = std::max(*limit, cs.minHeight.value);

    bool anyBaseline = false;
    float lowestAbove = 0;   // the lowest -baseline
    float largestBelow = 0;  // the largest outer height - baseline
    float largestOuter = 0;
    for (const std::unique_ptr<TGlimmetFlexItem>& item : Items) {
        TGlimmetRenderItem& r = *item->Item;
        const float width = std::max(0.0f, item->MainSize - item->HorizontalExtras());
        {
            // An item laid out again when placed is laid out here for its sizes alone: inside
            // it, the same layouts answer from the memo (and nested stretched items, each
            // laid out here and again when placed, do not double the work at every level).
            std::optional<layoutmemo::TSizingScope> sizing;
            if (item->IsLaidOutWhenPlaced()) sizing.emplace();
            item->RenderAt(TGlimmetContainingSize::WithWidth(cs, 1, width), fc, 0, 0);
        }
        if (item->Align == TGlimmetFlexAlign::Baseline) {
            FirstBaseline.kind = WrapReverse ? 2 : 1;
            const float b = r.GetFirstBaseline();
            lowestAbove = anyBaseline ? std::min(lowestAbove, -b) : -b;
            largestBelow = anyBaseline ? std::max(largestBelow, r.OuterHeight() - b) : r.OuterHeight() - b;
            anyBaseline = true;
        } else {
            largestOuter = std::max(largestOuter, r.OuterHeight());
        }
        MainSize += r.OuterWidth();
    }
    CrossSize = anyBaseline ? std::max(largestBelow - lowestAbove, largestOuter) : largestOuter;
    if (limit && SingleLine) CrossSize = std::min(CrossSize, *limit);
    FirstBaseline.Adjust(lowestAbove, largestBelow);
}

void TGlimmetFlexLine::LayoutColumnItems(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc) {
    std::optional<float> limit;
    if (IsKnown(cs.width)) limit = cs.renderWidth.value;
    if (IsSet(cs.maxWidth)) limit = limit ? std::min(*limit, cs.maxWidth.value) : cs.maxWidth.value;

    for (const std::unique_ptr<TGlimmetFlexItem>& item : Items) {
        TGlimmetRenderItem& r = *item->Item;
        // The width the item needs in the container, then its layout at that width and at
        // its main size.
        const float need = item->RenderAt(TGlimmetContainingSize::WithWidth(cs, 4, std::max(0.0f, cs.renderWidth.value)), fc, 0, 0);
        const float width = std::max(0.0f, need - item->HorizontalExtras());
        const float height = std::max(0.0f, item->MainSize - item->VerticalExtras());
        if (item->IsLaidOutWhenPlaced() && r.Element()->Css().aspectRatio <= 0) {
            // Both sizes fixed: the box is as wide as measured and as high as given, and
            // placing it lays it out for good. A layout per line here would measure nested
            // columns once per height that each level around them offers.
            MainSize += std::max(0.0f, height - r.BoxSizingHeightPart()) + r.TopOffset() + r.BottomOffset();
        } else {
            item->RenderAt(TGlimmetContainingSize::WithSize(cs, 3, width, height), fc, 0, 0);
            MainSize += r.OuterHeight();
        }
        CrossSize = std::max(CrossSize, r.OuterWidth());
    }
    if (limit && SingleLine) CrossSize = std::min(CrossSize, *limit);
}

void TGlimmetFlexLine::ResolveFlexibleLengths(float available) {
    if (MainSize - GapTotal() < available)
        DistributeGrow(available);
    else
        DistributeShrink(available);
}

bool TGlimmetFlexLine::FreezeInflexible(float available, bool growing, float& initialFree) {
    initialFree = available;
    bool anyFlexible = false;
    for (const std::unique_ptr<TGlimmetFlexItem>& item : Items) {
        const bool inflexible = growing ? item->Grow == 0 || item->BaseSize > item->MainSize
                                        : item->Shrink == 0 || item->BaseSize < item->MainSize;
        if (inflexible) {
            item->Frozen = true;
            item->ClampState = TGlimmetFlexClamp::Inflexible;
            initialFree -= item->MainSize;
        } else {
            initialFree -= item->BaseSize;
            anyFlexible = true;
        }
    }
    return anyFlexible;
}

float TGlimmetFlexLine::Remaining(float available) const {
    float remaining = available;
    for (const std::unique_ptr<TGlimmetFlexItem>& item : Items) remaining -= item->Frozen ? item->MainSize : item->BaseSize;
    return remaining;
}

void TGlimmetFlexLine::DistributeGrow(float available) {
    float initialFree = 0;
    if (!FreezeInflexible(available, true, initialFree)) return;
    do {
        float remaining = Remaining(available);
        int64_t sumGrow = 0;
        for (const std::unique_ptr<TGlimmetFlexItem>& item : Items)
            if (!item->Frozen) sumGrow += item->Grow;
        // Factors summing below one take only their share of the free space.
        const float partial = initialFree * static_cast<float>(sumGrow) / 1000.0f;
        if (sumGrow < 1000 && partial < remaining) remaining = partial;
        if (remaining != 0 && sumGrow > 0) {
            for (const std::unique_ptr<TGlimmetFlexItem>& item : Items)
                if (!item->Frozen)
                    item->MainSize = item->BaseSize +
                                     remaining * static_cast<float>(item->Grow) / static_cast<float>(sumGrow);
        }
    } while (!FixMinMaxViolations());
}

void TGlimmetFlexLine::DistributeShrink(float available) {
    float initialFree = 0;
    if (!FreezeInflexible(available, false, initialFree)) return;
    do {
        float remaining = Remaining(available);
        int64_t sumShrink = 0;
        float sumScaled = 0;
        for (const std::unique_ptr<TGlimmetFlexItem>& item : Items) {
            if (item->Frozen) continue;
            sumShrink += item->Shrink;
            sumScaled += item->ScaledShrink;
        }
        const float partial = initialFree * static_cast<float>(sumShrink) / 1000.0f;
        if (sumShrink < 1000 && partial > remaining) remaining = partial;
        if (remaining != 0 && sumScaled != 0) {
            for (const std::unique_ptr<TGlimmetFlexItem>& item : Items)
                if (!item->Frozen) item->MainSize = item->BaseSize + remaining * item->ScaledShrink / sumScaled;
        }
    } while (!FixMinMaxViolations());
}

bool TGlimmetFlexLine::FixMinMaxViolations() {
    float total = 0;
    for (const std::unique_ptr<TGlimmetFlexItem>& item : Items) {
        if (item->Frozen) continue;
        if (item->MainSize < item->MinSize) {
            total += item->MinSize - item->MainSize;
            item->MainSize = item->MinSize;
            item->ClampState = TGlimmetFlexClamp::Min;
        } else if (!item->MaxSize.IsUnset() && item->MainSize > item->MaxSize.Value()) {
            total += item->MaxSize.Value() - item->MainSize;
            item->MainSize = item->MaxSize.Value();
            item->ClampState = TGlimmetFlexClamp::Max;
        }
    }
    const auto freezeAll = [this] {
        for (const std::unique_ptr<TGlimmetFlexItem>& item : Items) item->Frozen = true;
        return true;
    };
    if (total == 0) return freezeAll();
    const TGlimmetFlexClamp wanted = total > 0 ? TGlimmetFlexClamp::Min : TGlimmetFlexClamp::Max;
    bool frozeOne = false;
    for (const std::unique_ptr<TGlimmetFlexItem>& item : Items) {
        if (item->Frozen) continue;
        if (item->ClampState == wanted) {
            item->Frozen = true;
            frozeOne = true;
        } else {
            item->ClampState = TGlimmetFlexClamp::None;
        }
    }
    // Finite violations of one sign always freeze an item of that sign; a total that is not
    // a number would freeze none and loop for ever.
    return frozeOne ? false : freezeAll();
}

}  // namespace quenvail::html
