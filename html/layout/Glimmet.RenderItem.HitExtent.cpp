// Hit extents let a hit test pass by a subtree whose boxes all miss the point. Only plain
// in-flow block and inline content is bounded: anything that a hit test reaches through
// other coordinates or that moves without a layout (positioned, floated, transformed or
// scrolling boxes, tables, flex and grid containers, inline blocks) leaves its whole
// ancestor chain unbounded, and those are always walked.

#include <algorithm>
#include <vector>

#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.LayoutMemo.h"
#include "html/layout/Glimmet.PaintOrder.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

// Rounding of the parent's and the child's offsets may differ by a little from the sums
// made here: a point this close to an extent is never passed by.
constexpr float kExtentSlack = 1;

struct TExtent {
    bool bounded = true;
    bool empty = true;
    TGlimmetPosition box;

    void Add(const TGlimmetPosition& other) {
        if (empty) {
            box = other;
            empty = false;
            return;
        }
        const float right = std::max(box.Right(), other.Right()), bottom = std::max(box.Bottom(), other.Bottom());
        box.x = std::min(box.x, other.x);
        box.y = std::min(box.y, other.y);
        box.width = right - box.x;
        box.height = bottom - box.y;
    }
};

// Never answered by a hit test walk: left out of its line, or a text run.
bool NeverHit(const TGlimmetRenderItem& item) {
    return item.Skip || (item.Element() && item.Element()->Css().display == TGlimmetDisplay::InlineText);
}

// The item itself can be bounded from its own boxes and its children's extents.
bool Boundable(const TGlimmetRenderItem& item) {
    const TGlimmetElement* element = item.Element();
    if (!element || item.IsPositionedBox() || item.IsFloatedBox() || item.ScrollView) return false;
    const TGlimmetCssProperties& css = element->Css();
    if (css.HasTransform() || css.position != TGlimmetPositionKind::Static || ClipsOverflow(css)) return false;
    return css.display == TGlimmetDisplay::Block || css.display == TGlimmetDisplay::Inline;
}

// The boxes a hit test answers for the item itself, in its parent's content coordinates.
void AddOwnBoxes(const TGlimmetRenderItem& item, TExtent& extent) {
    extent.Add(BorderBox(item));
    if (item.Element()->Css().display != TGlimmetDisplay::Inline) return;
    std::vector<TGlimmetPosition> boxes;
    item.GetInlineBoxes(boxes);
    for (const TGlimmetPosition& box : boxes) extent.Add(box);
}

}  // namespace

void TGlimmetRenderItem::RecordHitExtents() {
    const uint64_t layout = layoutmemo::Generation();
    // Children before their parent, without recursion: an explicit walk in pre-order,
    // then its reverse.
    std::vector<TGlimmetRenderItem*> order{this};
    for (size_t i = 0; i < order.size(); ++i)
        for (TGlimmetRenderItem* child : order[i]->children_) order.push_back(child);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TGlimmetRenderItem& item = **it;
        item.HitExtentLayout = 0;
        if (NeverHit(item)) {
            item.HitExtent = TGlimmetPosition();
            item.HitExtent.width = item.HitExtent.height = -1;  // holds no point
            item.HitExtentLayout = layout;
            continue;
        }
        if (item.ClipsContent && !item.IsPositionedBox()) {
            // The hit test passes it by outside its border box already.
            item.HitExtent = BorderBox(item);
            item.HitExtentLayout = layout;
            continue;
        }
        if (!Boundable(item)) continue;
        TExtent extent;
        AddOwnBoxes(item, extent);
        for (const TGlimmetRenderItem* child : item.children_) {
            if (child->HitExtentLayout != layout) {
                extent.bounded = false;
                break;
            }
            if (child->HitExtent.width < 0) continue;
            TGlimmetPosition moved = child->HitExtent;
            moved.x += item.Pos.x;
            moved.y += item.Pos.y;
            extent.Add(moved);
        }
        if (!extent.bounded) continue;
        item.HitExtent = extent.box;
        item.HitExtentLayout = layout;
    }
}

void TGlimmetRenderItem::ForgetHitExtents() {
    for (TGlimmetRenderItem* item = this; item; item = item->Parent()) item->HitExtentLayout = 0;
}

bool TGlimmetRenderItem::HitExtentMisses(float x, float y) const {
    if (HitExtentLayout == 0 || HitExtentLayout != layoutmemo::Generation()) return false;
    if (HitExtent.width < 0) return true;
    return x < HitExtent.x - kExtentSlack || x > HitExtent.Right() + kExtentSlack ||
           y < HitExtent.y - kExtentSlack || y > HitExtent.Bottom() + kExtentSlack;
}

}  // namespace quenvail::html
