// Hit extents let a hit test pass by a subtree whose boxes all miss the point, and paint
// extents let a paint pass by a subtree that lies wholly outside the painted area. Only
// plain in-flow block and inline content is bounded: anything that a hit test or a paint
// reaches through other coordinates or that moves without a layout (positioned, floated,
// transformed or scrolling boxes, tables, flex and grid containers, inline blocks, list
// items with their markers) leaves its whole ancestor chain unbounded, and those are always
// walked.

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

// The boxes of the item itself (what a hit test answers for it and what it paints, each
// element passing itself by outside its border box), in its parent's content coordinates.
void AddOwnBoxes(const TGlimmetRenderItem& item, TExtent& extent) {
    extent.Add(BorderBox(item));
    if (item.Element()->Css().display != TGlimmetDisplay::Inline) return;
    std::vector<TGlimmetPosition> boxes;
    item.GetInlineBoxes(boxes);
    for (const TGlimmetPosition& box : boxes) extent.Add(box);
}

// The item's paint extent from its own boxes and its children's (recorded before it).
void RecordPaintExtent(TGlimmetRenderItem& item, uint64_t layout) {
    item.PaintExtentLayout = 0;
    const TGlimmetElement* element = item.Element();
    if (item.Skip || !item.IsDisplayed()) {
        item.PaintExtent = TGlimmetPosition();
        item.PaintExtent.width = item.PaintExtent.height = -1;  // paints nothing
        item.PaintExtentLayout = layout;
        return;
    }
    // A text run draws nothing outside its box (it passes itself by the same way).
    if (element->Css().display == TGlimmetDisplay::InlineText || (item.ClipsContent && !item.IsPositionedBox())) {
        item.PaintExtent = BorderBox(item);
        item.PaintExtentLayout = layout;
        return;
    }
    if (!Boundable(item)) return;
    TExtent extent;
    AddOwnBoxes(item, extent);
    for (const TGlimmetRenderItem* child : item.Children()) {
        if (child->PaintExtentLayout != layout) return;
        if (child->PaintExtent.width < 0) continue;
        TGlimmetPosition moved = child->PaintExtent;
        moved.x += item.Pos.x;
        moved.y += item.Pos.y;
        extent.Add(moved);
    }
    item.PaintExtent = extent.box;
    item.PaintExtentLayout = layout;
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
        RecordPaintExtent(item, layout);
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
    for (TGlimmetRenderItem* item = this; item; item = item->Parent()) {
        item->HitExtentLayout = 0;
        item->PaintExtentLayout = 0;
    }
}

bool TGlimmetRenderItem::PaintExtentMisses(const TGlimmetPosition& box) const {
    if (PaintExtentLayout == 0 || PaintExtentLayout != layoutmemo::Generation()) return false;
    if (PaintExtent.width < 0) return true;
    return PaintExtent.Right() + kExtentSlack < box.x || PaintExtent.x - kExtentSlack > box.Right() ||
           PaintExtent.Bottom() + kExtentSlack < box.y || PaintExtent.y - kExtentSlack > box.Bottom();
}

bool TGlimmetRenderItem::HitExtentMisses(float x, float y) const {
    if (HitExtentLayout == 0 || HitExtentLayout != layoutmemo::Generation()) return false;
    if (HitExtent.width < 0) return true;
    return x < HitExtent.x - kExtentSlack || x > HitExtent.Right() + kExtentSlack ||
           y < HitExtent.y - kExtentSlack || y > HitExtent.Bottom() + kExtentSlack;
}

}  // namespace quenvail::html
