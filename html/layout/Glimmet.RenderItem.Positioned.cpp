// Positioned boxes: the lists that collect them under their nearest positioned ancestor,
// the area fixed boxes cover and the shift of sticky boxes. Absolute and fixed boxes stay
// where normal flow left them for now.

#include <algorithm>
#include <vector>

#include "html/dom/Glimmet.Container.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

bool IsOutOfFlowKind(TGlimmetPositionKind kind) {
    return kind == TGlimmetPositionKind::Absolute || kind == TGlimmetPositionKind::Fixed;
}

bool ElementIsPositioned(const TGlimmetRenderItem* item) {
    return item->Element() && item->Element()->IsPositioned();
}

// Grows bounds to include the edges.
void Include(TGlimmetPosition& bounds, float left, float top, float right, float bottom) {
    const float x0 = std::min(bounds.x, left), y0 = std::min(bounds.y, top);
    const float x1 = std::max(bounds.Right(), right), y1 = std::max(bounds.Bottom(), bottom);
    bounds = MakePosition(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

bool TGlimmetRenderItem::CollectPositioned() {
    TGlimmetRenderItem* root = this;
    while (root->parent_) root = root->parent_;
    TGlimmetRenderItem* owner = root;
    for (TGlimmetRenderItem* item = this; item; item = item->parent_) {
        if (ElementIsPositioned(item)) {
            owner = item;
            break;
        }
    }
    // Pre-order without recursion, each item carrying the list its positioned children join;
    // a list is emptied when its item is reached, before any descendant joins it.
    struct TFrame {
        TGlimmetRenderItem* item;
        TGlimmetRenderItem* owner;
    };
    std::vector<TFrame> pending{{this, owner}};
    std::vector<TGlimmetRenderItem*> owners;  // the items whose list is not empty
    bool outOfFlow = false;
    while (!pending.empty()) {
        const TFrame frame = pending.back();
        pending.pop_back();
        TGlimmetRenderItem* item = frame.item;
        item->PositionedItems.clear();
        if (item != this) {
            item->Positioned = ElementIsPositioned(item);
            if (item->Positioned) {
                if (frame.owner->PositionedItems.empty()) owners.push_back(frame.owner);
                frame.owner->PositionedItems.push_back(item);
                outOfFlow = outOfFlow || IsOutOfFlowKind(item->element_->Css().position);
            }
        }
        TGlimmetRenderItem* childOwner = ElementIsPositioned(item) ? item : frame.owner;
        for (auto child = item->children_.rbegin(); child != item->children_.rend(); ++child)
            pending.push_back({*child, childOwner});
    }
    // Painting takes each list by z-index, equal ones in document order. The lists are
    // ordered here, not only after placing absolute boxes, so that relative and sticky
    // boxes alone are ordered too. Stable and O(n log n) whatever the order of the values.
    for (TGlimmetRenderItem* item : owners)
        std::stable_sort(item->PositionedItems.begin(), item->PositionedItems.end(),
                         [](const TGlimmetRenderItem* a, const TGlimmetRenderItem* b) {
                             return a->element_->Css().GetZIndex() < b->element_->Css().GetZIndex();
                         });
    return outOfFlow;
}

void TGlimmetRenderItem::RenderPositioned() {
    for (TGlimmetRenderItem* item : PositionedItems) item->RenderPositioned();
}

void TGlimmetRenderItem::GetFixedBounds(TGlimmetPosition& bounds, float ox, float oy) const {
    // Without recursion: each entry an item and its parent's content origin.
    struct TFrame {
        const TGlimmetRenderItem* item;
        float ox, oy;
    };
    std::vector<TFrame> pending{{this, ox, oy}};
    while (!pending.empty()) {
        const TFrame frame = pending.back();
        pending.pop_back();
        const TGlimmetRenderItem* item = frame.item;
        if (item->Skip || !item->element_ || item->element_->Css().display == TGlimmetDisplay::None) continue;
        const float x = frame.ox + item->Pos.x, y = frame.oy + item->Pos.y;
        Include(bounds, x - item->Paddings.left - item->Borders.left, y - item->Paddings.top - item->Borders.top,
                x + item->Pos.width + item->Paddings.right + item->Borders.right,
                y + item->Pos.height + item->Paddings.bottom + item->Borders.bottom);
        if (item->element_->Css().overflow != TGlimmetOverflow::Visible) continue;
        for (const TGlimmetRenderItem* child : item->children_)
            if (!child->element_ || child->element_->Css().position != TGlimmetPositionKind::Fixed)
                pending.push_back({child, x, y});
    }
}

void TGlimmetRenderItem::GetStickyOffset(TGlimmetContainer& container, float& dx, float& dy, float ox,
                                         float oy) const {
    dx = 0;
    dy = 0;
    if (!parent_ || !element_ || element_->Css().position != TGlimmetPositionKind::Sticky) return;
    const TGlimmetCssOffsets& offsets = element_->Css().offsets;
    TGlimmetPosition viewport;
    container.GetViewport(viewport);
    // The margin box and the parent's content box on the target; offsets count as pixels.
    const float top = oy + Pos.y - TopOffset(), bottom = oy + Pos.y + Pos.height + BottomOffset();
    const float left = ox + Pos.x - LeftOffset(), right = ox + Pos.x + Pos.width + RightOffset();
    const float parentTop = oy, parentBottom = oy + parent_->Pos.height;
    const float parentLeft = ox, parentRight = ox + parent_->Pos.width;
    if (!offsets.top.IsPredefined()) {
        const float edge = offsets.top.Value();
        if (top < edge) dy = std::max(0.0f, std::min(edge - top, parentBottom - bottom));
    } else if (!offsets.bottom.IsPredefined()) {
        const float limit = viewport.height - offsets.bottom.Value();
        if (bottom > limit) dy = std::min(0.0f, std::max(limit - bottom, parentTop - top));
    }
    if (!offsets.left.IsPredefined()) {
        const float edge = offsets.left.Value();
        if (left < edge) dx = std::max(0.0f, std::min(edge - left, parentRight - right));
    } else if (!offsets.right.IsPredefined()) {
        const float limit = viewport.width - offsets.right.Value();
        if (right > limit) dx = std::min(0.0f, std::max(limit - right, parentLeft - left));
    }
}

}  // namespace quenvail::html
