// A flex line's placement along the main axis: free space to auto margins first, then
// justify-content with its fallbacks. The shares stay fractional pixels.

#include <algorithm>

#include "html/layout/Glimmet.FlexItem.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

// Shares out a flex line's leftover main-axis space and sets each item in place. PlaceItems drives
// it: auto margins take positive free space first, justify-content works on what remains, and a
// running position then walks the items in order. The items need their final sizes, and the line
// its CrossStart and CrossSize, beforehand, since placing an item also aligns it in the line.
bool TGlimmetFlexLine::DistributeAutoMargins(float freeSpace) {
    const int32_t count = AutoMarginStartCount + AutoMarginEndCount;
    if (freeSpace <= 0 || count == 0) return false;
    const float share = freeSpace / static_cast<float>(count);
    for (const std::unique_ptr<TGlimmetFlexItem>& item : Items) {
        for (TGlimmetOptionalFloat* margin : {&item->AutoMarginMainStart, &item->AutoMarginMainEnd}) {
            if (margin->IsUnset()) continue;
            margin->Assign(share);
            item->MainSize += share;
        }
    }
    // Counting the space as used leaves justify-content nothing to share. With a main size of 500,
    // items of 300 and gaps of 20, two auto margins get 90 each and the free space becomes 0.
    MainSize += freeSpace;
    return true;
}

float TGlimmetFlexLine::PlaceItems(TGlimmetFlexJustify justify, bool isRow, const TGlimmetContainingSize& cs,
                                   TGlimmetFormattingContext* fc, float mainSize) {
    using J = TGlimmetFlexJustify;
    float freeSpace = mainSize - MainSize - GapTotal();
    DistributeAutoMargins(freeSpace);
    freeSpace = mainSize - MainSize - GapTotal();

    const size_t n = Items.size();
    // An empty line passes these fallbacks unchanged, hence the checks on n in the switch.
    if (justify == J::SpaceBetween && (n == 1 || freeSpace < 0)) justify = J::FlexStart;
    if ((justify == J::SpaceAround || justify == J::SpaceEvenly) && (n == 1 || freeSpace < 0)) justify = J::Center;
    if ((justify == J::Left || justify == J::Right) && !isRow) justify = J::Start;

    const float count = static_cast<float>(n);
    float p = 0, before = 0, after = 0;
    switch (justify) {
    case J::FlexEnd: p = Reverse ? 0 : freeSpace; break;
    case J::Center: p = freeSpace * 0.5f; break;
    case J::SpaceBetween: after = n > 1 ? freeSpace / (count - 1) : 0; break;
    case J::SpaceAround: before = after = n > 0 ? freeSpace / (2 * count) : 0; break;
    case J::Start: case J::Left: p = 0; break;
    case J::End: case J::Right: p = freeSpace; break;
    // The last share is left over after the final item: 100 free over three items puts 25 before
    // each and 25 at the end.
    case J::SpaceEvenly: before = freeSpace / (count + 1); break;
    default: p = Reverse ? freeSpace : 0; break;  // normal, flex-start, stretch
    }

    float bottom = 0;
    for (size_t i = 0; i < n; ++i) {
        TGlimmetFlexItem& item = *Items[i];
        p += before;
        if (i > 0 && Gap > 0) p += Gap;
        item.Place(p, *this, cs, fc);
        p += item.GetMainOuterSize() + after;
        const TGlimmetRenderItem& r = *item.Item;
        bottom = std::max(bottom, r.Pos.y - r.TopOffset() + r.OuterHeight());
    }
    return bottom;
}

}  // namespace quenvail::html
