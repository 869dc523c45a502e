// Painting the render tree in stacking order: each positioned box roots a group that paints
// its children in four layers (block boxes, floats, inline content, then its positioned
// boxes by z-index); boxes with opacity below 1 paint as one group; overflow clips, 2D
// transforms, sticky offsets, scroll offsets and overlay scroll thumbs are applied on the
// way down. Every push onto the container is undone on the way out.

#include <algorithm>
#include <cmath>
#include <vector>

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.ScopeExit.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/layout/Glimmet.PaintOrder.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "html/media/Glimmet.BackgroundLayer.h"

namespace quenvail::html {

namespace {

// Transforms in force on this thread's paint: while one is, target coordinates are not the
// paint clip's, and no subtree can be left out by comparing them.
thread_local int32_t t_transformDepth = 0;

// Negative z-indexes, the three in-flow layers, then the rest (from 0 when zeroLayer).
void DrawInStackingOrder(TGlimmetRenderItem& item, TGlimmetPaintTarget target, const TGlimmetPosition& clip,
                         const std::vector<int32_t>& zs, float x, float y) {
    for (const int32_t z : zs)
        if (z < 0) item.DrawLayer(target, clip, kPositionedLayer, z, x, y);
    for (int32_t layer = kBlockLayer; layer <= kInlineLayer; ++layer) item.DrawLayer(target, clip, layer, 0, x, y);
    for (const int32_t z : zs)
        if (z >= 0) item.DrawLayer(target, clip, kPositionedLayer, z, x, y);
}

// Pushes the opacity when it is below 1 and pops it when the scope ends.
class TOpacityScope {
public:
    TOpacityScope(TGlimmetContainer* container, float opacity)
        : container_(opacity < 1 && container ? container : nullptr) {
        if (container_) container_->PushOpacity(opacity);
    }
    ~TOpacityScope() { Pop(); }
    TOpacityScope(const TOpacityScope&) = delete;
    TOpacityScope& operator=(const TOpacityScope&) = delete;
    void Pop() {
        if (container_) container_->PopOpacity();
        container_ = nullptr;
    }

private:
    TGlimmetContainer* container_;
};

// The clip of an item whose overflow is not visible, in target coordinates: its padding box,
// or a horizontal band only when just overflow-x clips.
bool OverflowClip(const TGlimmetRenderItem& item, float x, float y, TGlimmetPosition& box) {
    const TGlimmetCssProperties& css = item.Element()->Css();
    if (!ClipsOverflow(css) || css.display == TGlimmetDisplay::Inline) return false;
    box = PaddingBox(item);
    box.x += x;
    box.y += y;
    if (css.overflow == TGlimmetOverflow::Visible) {
        box.y -= kOpenClipReach;
        box.height += 2 * kOpenClipReach;
    }
    return true;
}

// The corner radii of the clip: the border box's reduced by the borders, none for a clip of
// overflow-x alone.
TGlimmetBorderRadii OverflowClipRadii(const TGlimmetRenderItem& item) {
    const TGlimmetCssProperties& css = item.Element()->Css();
    if (css.overflow == TGlimmetOverflow::Visible) return ZeroBorderRadii();
    const TGlimmetPosition box = PaddingBox(item);
    TGlimmetBorderRadii radii =
        CalcBorderRadii(css.borderRadii, box.width + item.Borders.Width(), box.height + item.Borders.Height());
    DeflateBorderRadii(radii, item.Borders);
    return radii;
}

// A child that clips its content on both axes and lies wholly outside the painted area shows
// nothing, in any layer (positioned boxes inside it paint within its clip too). Decided from
// the item alone: a long page's boxes far from the view cost no look at their style.
bool ClippedAway(const TGlimmetRenderItem& child, const TGlimmetPosition& clip, float ox, float oy) {
    if (!child.ClipsContent || !HasArea(clip) || t_transformDepth != 0) return false;
    TGlimmetPosition box = BorderBox(child);
    box.x += ox;
    box.y += oy;
    return !TGlimmetPosition::Intersects(box, clip);
}

}  // namespace

void TGlimmetRenderItem::Draw(TGlimmetPaintTarget target, const TGlimmetPosition& clip, bool isGroupRoot, float x,
                              float y) {
    if (Skip || !IsDisplayed()) return;
    if (isGroupRoot && !PositionedItems().empty()) {
        DrawInStackingOrder(*this, target, clip, DistinctZ(PositionedItems()), x, y);
        return;
    }
    for (int32_t layer = kBlockLayer; layer <= kInlineLayer; ++layer) DrawLayer(target, clip, layer, 0, x, y);
}

void TGlimmetRenderItem::DrawStackingGroup(TGlimmetPaintTarget target, const TGlimmetPosition& clip, float x,
                                           float y) {
    const TGlimmetRenderItem* root = parent_;
    while (root && root->parent_ && !root->IsPositionedBox()) root = root->parent_;
    std::vector<TGlimmetRenderItem*> inside;
    if (root) {
        for (TGlimmetRenderItem* item : root->PositionedItems())
            if (IsInside(*item, *this, *root)) inside.push_back(item);
    }
    DrawInStackingOrder(*this, target, clip, DistinctZ(inside), x, y);
}

void TGlimmetRenderItem::DrawLayer(TGlimmetPaintTarget target, const TGlimmetPosition& clip, int32_t layer, int32_t z,
                                   float x, float y) {
    if (!element_) return;
    TGlimmetContainer* container = ContainerOf(Element());
    if (!container) return;
    const float ox = x + Pos.x - (ScrollView ? ScrollView->ScrollX() : 0);
    const float oy = y + Pos.y - (ScrollView ? ScrollView->ScrollY() : 0);

    TGlimmetPosition clipBox;
    const bool clipped = OverflowClip(*this, x, y, clipBox);
    // Content clipped to a box outside the painted area cannot show: a long page paints only
    // the boxes near the view.
    const bool outside = clipped && HasArea(clip) && t_transformDepth == 0 &&
                         !TGlimmetPosition::Intersects(clipBox, clip);
    if (outside) return;
    if (clipped) container->SetClip(clipBox, OverflowClipRadii(*this));
    {
        TOnScopeExit removeClip([&] {
            if (clipped) container->DelClip();
        });
        // Elements paint their boxes at document placements moved by an offset: the one that
        // puts this item's content box at (ox, oy).
        const TGlimmetPosition placement = GetPlacement();
        const TGlimmetPoint shift = MakePoint(ox - placement.x, oy - placement.y);
        // Subtrees whose recorded paint extent lies outside the painted area are passed by.
        const bool cull = HasArea(clip) && t_transformDepth == 0;
        const TGlimmetPosition localClip = MakePosition(clip.x - ox, clip.y - oy, clip.width, clip.height);
        for (TGlimmetRenderItem* child : children_) {
            if (child->Skip || ClippedAway(*child, clip, ox, oy) || !child->IsDisplayed()) continue;
            if (cull && child->PaintExtentMisses(localClip)) continue;
            DrawChildLayer(*child, *container, target, clip, layer, z, MakePoint(ox, oy), shift);
        }
    }
    if (layer == kInlineLayer && ScrollView)
        DrawScrollbars(target, MakePosition(x + Pos.x, y + Pos.y, Pos.width, Pos.height));
}

void TGlimmetRenderItem::DrawChildLayer(TGlimmetRenderItem& child, TGlimmetContainer& container,
                                        TGlimmetPaintTarget target, const TGlimmetPosition& clip, int32_t layer,
                                        int32_t z, TGlimmetPoint origin, TGlimmetPoint shift) {
    const float ox = origin.x, oy = origin.y;
    TGlimmetElement* element = child.element_;
    const TGlimmetCssProperties& css = element->Css();

    // A sticky box is shifted while layer 4 paints it; hit tests read the same shift.
    float stickyX = 0, stickyY = 0;
    if (layer == kPositionedLayer && css.position == TGlimmetPositionKind::Sticky) {
        child.GetStickyOffset(container, stickyX, stickyY, ox, oy);
        child.StickyX = stickyX;
        child.StickyY = stickyY;
    }
    child.Pos.x += stickyX;
    child.Pos.y += stickyY;
    TOnScopeExit unstick([&] {
        child.Pos.x -= stickyX;
        child.Pos.y -= stickyY;
    });
    const bool visible = child.IsVisible();
    const bool inFlowBlock = !child.IsInlineLevelBox() && !child.IsFloatedBox() && !child.IsPositionedBox();
    const bool group = css.opacity < 1 && inFlowBlock;
    if (group && layer != kBlockLayer) return;

    bool transformed = false;
    TGlimmetMatrix m;
    const bool fixed = child.IsFixedBox();
    if (child.GetTransformMatrix(fixed ? 0 : ox, fixed ? 0 : oy, m)) {
        if (IsTransformInvalid(m)) return;
        transformed = container.SupportsTransforms();
        if (transformed) {
            container.SaveState();
            container.SetTransform(m.a, m.b, m.c, m.d, m.e, m.f);
            ++t_transformDepth;
        }
    }
    TOnScopeExit restore([&] {
        if (!transformed) return;
        --t_transformDepth;
        container.RestoreState();
    });

    if (layer == kBlockLayer && group) {
        TOpacityScope opacity(&container, css.opacity);
        if (visible) element->Draw(target, shift.x, shift.y, clip, &child);
        child.DrawStackingGroup(target, clip, ox, oy);
        return;
    }
    if (layer == kBlockLayer && inFlowBlock) {
        if (visible) element->Draw(target, shift.x, shift.y, clip, &child);
    } else if (layer == kFloatLayer && child.IsFloatedBox() && !child.IsPositionedBox()) {
        TOpacityScope opacity(&container, css.opacity);
        if (visible) element->Draw(target, shift.x, shift.y, clip, &child);
        child.Draw(target, clip, false, ox, oy);
        return;
    } else if (layer == kInlineLayer && child.IsInlineLevelBox() && !child.IsFloatedBox() &&
               !child.IsPositionedBox()) {
        TOpacityScope opacity(&container, css.opacity);
        if (visible) element->Draw(target, shift.x, shift.y, clip, &child);
        if (child.IsPaintedWhole()) {
            child.Draw(target, clip, false, ox, oy);
            return;
        }
        // Other inline boxes stay open: their content paints inside the same opacity.
        child.DrawLayer(target, clip, layer, z, ox, oy);
        return;
    } else if (layer == kPositionedLayer && child.IsPositionedBox() && css.GetZIndex() == z) {
        TOpacityScope opacity(&container, css.opacity);
        // A fixed box keeps view coordinates: its content origin is the target's, and its
        // placement counts no ancestor.
        const float px = fixed ? 0 : ox, py = fixed ? 0 : oy;
        const TGlimmetPoint offset = fixed ? MakePoint(0, 0) : shift;
        if (visible) element->Draw(target, offset.x, offset.y, clip, &child);
        child.Draw(target, clip, true, px, py);
        return;
    }
    if (DescendsInLayer(child, layer)) child.DrawLayer(target, clip, layer, z, ox, oy);
}

void TGlimmetRenderItem::DrawScrollbars(TGlimmetPaintTarget target, const TGlimmetPosition& box) {
    TGlimmetContainer* container = ContainerOf(Element());
    if (!container || !ScrollView) return;
    const TGlimmetWebColor thumbColor = MakeWebColor(128, 128, 128, 160);
    auto paint = [&](const TGlimmetPosition& thumb) {
        TGlimmetBackgroundLayer layer;
        layer.Init();
        layer.BorderBox = thumb;
        layer.ClipBox = thumb;
        layer.BorderRadii = {kThumbRadius, kThumbRadius, kThumbRadius, kThumbRadius,
                             kThumbRadius, kThumbRadius, kThumbRadius, kThumbRadius};
        container->DrawSolidColor(target, layer, thumbColor);
    };
    if (ScrollView->MaxScrollY() > 0) {
        const TThumb thumb = ThumbOf(box.height, ScrollView->MaxScrollY(), ScrollView->ScrollY());
        paint(MakePosition(box.Right() - 8, box.y + thumb.offset, 6, thumb.length));
    }
    if (ScrollView->MaxScrollX() > 0) {
        const TThumb thumb = ThumbOf(box.width, ScrollView->MaxScrollX(), ScrollView->ScrollX());
        paint(MakePosition(box.x + thumb.offset, box.Bottom() - 8, thumb.length, 6));
    }
}

}  // namespace quenvail::html
