/*
 * Answers geometry and ordering questions about render items for code that visits them layer by
 * layer. The functions keep no state and change no item; positions derive from Pos, the content
 * box.
 */
#include "html/layout/Glimmet.PaintOrder.h"

#include <algorithm>

#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

bool ClipsOverflow(const TGlimmetCssProperties& css) {
    return css.overflow != TGlimmetOverflow::Visible || css.overflowX != TGlimmetOverflow::Visible;
}

// With Pos.x 20, width 100 and paddings of 5, the box starts at 15 and is 110 wide.
TGlimmetPosition PaddingBox(const TGlimmetRenderItem& item) {
    return MakePosition(item.Pos.x - item.Paddings.left, item.Pos.y - item.Paddings.top,
                        item.Pos.width + item.Paddings.Width(), item.Pos.height + item.Paddings.Height());
}

TGlimmetPosition BorderBox(const TGlimmetRenderItem& item) {
    TGlimmetPosition box = PaddingBox(item);
    box.Grow(item.Borders);
    return box;
}

// The search starts at the parent and ends before root, so neither the item itself nor root counts
// as a group.
bool IsInside(const TGlimmetRenderItem& item, const TGlimmetRenderItem& group, const TGlimmetRenderItem& root) {
    for (const TGlimmetRenderItem* up = item.Parent(); up && up != &root; up = up->Parent())
        if (up == &group) return true;
    return false;
}

// Positioned children are refused in every layer; floats and children painted whole are entered
// only in layer 4.
bool DescendsInLayer(const TGlimmetRenderItem& child, int32_t layer) {
    if (child.IsPositionedBox()) return false;
    if (layer == 4) return true;
    return !child.IsFloatedBox() && !child.IsPaintedWhole();
}

// Sorting must come first, as unique removes only adjacent duplicates: 3, -1, 3, 0 becomes -1, 0,
// 3.
std::vector<int32_t> DistinctZ(const std::vector<TGlimmetRenderItem*>& items) {
    std::vector<int32_t> zs;
    zs.reserve(items.size());
    for (const TGlimmetRenderItem* item : items)
        if (item->Element()) zs.push_back(item->Element()->Css().GetZIndex());
    std::sort(zs.begin(), zs.end());
    zs.erase(std::unique(zs.begin(), zs.end()), zs.end());
    return zs;
}

// Scrolling is added back: x 50 with Pos.x 20 and a scroll of 30 gives 60.
TGlimmetPoint LocalPoint(const TGlimmetRenderItem& item, float x, float y) {
    const TGlimmetScrollView* view = item.ScrollView.get();
    return MakePoint(x - item.Pos.x + (view ? view->ScrollX() : 0), y - item.Pos.y + (view ? view->ScrollY() : 0));
}

// A track of 100 with maxScroll 300 gives length 25, unless the minimum is larger; scroll 150 then
// gives offset 37.5. The length never exceeds the track.
TThumb ThumbOf(float track, float maxScroll, float scroll) {
    TThumb thumb;
    thumb.length = std::min(track, std::max(kMinThumbLength, track * track / (track + maxScroll)));
    if (track > thumb.length && maxScroll > 0) thumb.offset = scroll / maxScroll * (track - thumb.length);
    return thumb;
}

}  // namespace quenvail::html
