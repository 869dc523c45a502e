// Positioned boxes: the lists that collect them under their nearest positioned ancestor,
// the placement of absolute and fixed boxes against their containing block after normal
// flow, the area fixed boxes cover and the shift of sticky boxes.

#include <algorithm>
#include <vector>

#include "html/base/Glimmet.Container.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.LayoutMemo.h"
#include "html/layout/Glimmet.RenderBlock.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

bool IsOutOfFlowKind(TGlimmetPositionKind kind) {
    return kind == TGlimmetPositionKind::Absolute || kind == TGlimmetPositionKind::Fixed;
}

bool ElementIsPositioned(const TGlimmetRenderItem* item) {
    return item->Element() && item->Element()->IsPositioned();
}

// One axis of an absolutely positioned box, horizontal (left, right, width) or vertical
// (top, bottom, height), in the containing block's coordinates.
struct TAxis {
    bool horizontal = false;
    bool startSet = false, endSet = false, sizeSet = false;
    float start = 0, end = 0;           // the offsets where set
    bool marginStartAuto = false, marginEndAuto = false;
    float marginStart = 0, marginEnd = 0;
    float edgeStart = 0, edgeEnd = 0;   // padding and border of each side
    float containing = 0;
    float staticPos = 0;                // the content box's static position
    float content = 0;                  // the content size of its layout at the static position
    float specified = 0;                // the content size of the specified size, clamped
    bool capped = false;
    float cap = 0;                      // the content size the max size allows
    bool replaced = false;

    float Offsets() const { return marginStart + marginEnd + edgeStart + edgeEnd; }
};

// What the style gives one axis.
struct TAxisLengths {
    TGlimmetCssLength start, end, size, min, max, marginStart, marginEnd;
};

// The margin-box start and the content size of one axis; auto margins are resolved in
// the axis.
struct TAxisPlace {
    float marginBoxStart = 0;
    float content = 0;
};

// Shares amount equally among the auto margins; nothing when there are none.
void SetAutoMargins(TAxis& a, float amount) {
    if (a.marginStartAuto && a.marginEndAuto) {
        a.marginStart = a.marginEnd = amount / 2;
    } else if (a.marginStartAuto) {
        a.marginStart = amount;
    } else if (a.marginEndAuto) {
        a.marginEnd = amount;
    }
}

// The eight rows of offsets and size being set or auto.
TAxisPlace PlaceAxis(TAxis& a) {
    if (a.marginStartAuto) a.marginStart = 0;
    if (a.marginEndAuto) a.marginEnd = 0;
    TAxisPlace place;
    if (a.startSet && a.endSet && a.sizeSet) {
        place.content = a.specified;
        const float free = a.containing - (a.specified + a.Offsets()) - a.start - a.end;
        if (a.horizontal && a.marginStartAuto && a.marginEndAuto && free < 0) {
            a.marginStart = 0;
            a.marginEnd = free;
        } else {
            SetAutoMargins(a, free);
        }
        place.marginBoxStart = a.start;
    } else if (a.startSet && a.endSet) {
        if (a.replaced) {
            place.content = a.content;
            const float free = a.containing - a.start - a.end - (a.content + a.Offsets());
            if (a.horizontal ? free != 0 : free > 0) SetAutoMargins(a, free);
        } else {
            place.content = a.containing - a.start - a.end - a.Offsets();
        }
        if (a.capped && a.cap < place.content) {
            SetAutoMargins(a, place.content - a.cap);
            place.content = a.cap;
        }
        place.marginBoxStart = a.start;
    } else {
        place.content = a.sizeSet ? a.specified : a.content;
        const float outer = place.content + a.Offsets();
        if (a.startSet)
            place.marginBoxStart = a.start;
        else if (a.endSet)
            place.marginBoxStart = a.containing - outer - a.end;
        else
            place.marginBoxStart = a.staticPos - (a.marginStart + a.edgeStart);
    }
    // A box squeezed below nothing keeps an empty content box.
    place.content = std::max(0.0f, place.content);
    return place;
}

// Normal flow leaves an absolute or fixed box at its static position without laying it
// out; its content is laid out here, in its containing block of cw x ch, an auto width
// shrunk to fit the content.
void LayOutAtStaticPosition(TGlimmetRenderItem& p, float cw, float ch) {
    const float x = p.Pos.x - p.LeftOffset(), y = p.Pos.y - p.TopOffset();
    TGlimmetContainingSize cs;
    cs.Init();
    cs.width = MakeSizeValue(kSizeValueAbsolute, cw);
    cs.height = MakeSizeValue(kSizeValueAbsolute, ch);
    const TGlimmetCssLength& width = p.Element()->Css().width;
    if (!(width.IsPredefined() && width.PredefinedIndex() == 0)) {
        p.Render(cs, nullptr, false, x, y);
        return;
    }
    const TGlimmetShrinkMeasure measure = MeasureShrinkToFit(p, cs, nullptr, x, y);
    if (measure.need < measure.filled)
        p.Render(TGlimmetContainingSize::WithWidth(cs, 0, measure.need + p.LeftOffset() + p.RightOffset()), nullptr,
                 false, x, y);
    else
        p.Render(cs, nullptr, false, x, y);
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
        if (item->memory_) item->memory_->positionedItems.clear();
        if (item != this) {
            item->Positioned = ElementIsPositioned(item);
            if (item->Positioned) {
                std::vector<TGlimmetRenderItem*>& list = frame.owner->Memory().positionedItems;
                if (list.empty()) owners.push_back(frame.owner);
                list.push_back(item);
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
        std::stable_sort(item->memory_->positionedItems.begin(), item->memory_->positionedItems.end(),
                         [](const TGlimmetRenderItem* a, const TGlimmetRenderItem* b) {
                             return a->element_->Css().GetZIndex() < b->element_->Css().GetZIndex();
                         });
    return outOfFlow;
}

void TGlimmetRenderItem::RenderPositioned() {
    TGlimmetPosition viewport;
    TGlimmetDocument* document = element_ ? element_->Document() : nullptr;
    if (document && document->Container()) document->Container()->GetViewport(viewport);
    for (TGlimmetRenderItem* item : PositionedItems()) {
        const TGlimmetCssProperties& css = item->element_->Css();
        if (IsOutOfFlowKind(css.position) && css.display != TGlimmetDisplay::None) PlacePositioned(*item, viewport);
    }
    for (TGlimmetRenderItem* item : PositionedItems()) item->RenderPositioned();
}

void TGlimmetRenderItem::SetStaticPosition(float x, float y) {
    Pos = MakePosition(x + LeftOffset(), y + TopOffset(), 0, 0);
    Memory().staticGeneration = layoutmemo::Generation();
}

void TGlimmetRenderItem::PlacePositioned(TGlimmetRenderItem& p, const TGlimmetPosition& viewport) {
    // Pos holds the last placement (for a fixed box in view coordinates) until normal flow
    // records the static position again; content that records none (inline content does
    // not yet) starts from its parent's corner, never from an earlier placement.
    if (!p.memory_ || p.memory_->staticGeneration != layoutmemo::Generation()) p.SetStaticPosition(0, 0);

    const TGlimmetCssProperties& css = p.element_->Css();
    const bool fixed = css.position == TGlimmetPositionKind::Fixed;
    const bool inViewport = fixed || (!parent_ && !ElementIsPositioned(this));
    // The containing block: the viewport or this item's padding box.
    const float cw = inViewport ? viewport.width : Pos.width + Paddings.left + Paddings.right;
    const float ch = inViewport ? viewport.height : Pos.height + Paddings.top + Paddings.bottom;

    // The static position in the containing block's coordinates (for fixed boxes and the
    // root's, the document's).
    const TGlimmetRenderItem* limit = this;
    if (fixed) {
        const TGlimmetDocument* document = p.element_->Document();
        limit = document ? document->RootRenderItem() : nullptr;
        if (!limit)
            for (limit = &p; limit->parent_;) limit = limit->parent_;
    }
    float ox = 0, oy = 0;
    for (const TGlimmetRenderItem* item = p.parent_; item && item != limit; item = item->parent_) {
        ox += item->Pos.x;
        oy += item->Pos.y;
    }
    if (!fixed && (parent_ || ElementIsPositioned(this))) {
        ox += Paddings.left;
        oy += Paddings.top;
    } else if (limit) {
        ox += limit->Pos.x;
        oy += limit->Pos.y;
    }

    LayOutAtStaticPosition(p, cw, ch);

    // One axis from its style's lengths (resolved against the containing size) and the
    // box's resolved edges.
    const auto makeAxis = [&p](bool horizontal, const TAxisLengths& lengths, float marginStart,
                               float marginEnd, float edgeStart, float edgeEnd, float containing, float staticPos,
                               float content, float sizingPart) {
        const auto px = [&p, containing](const TGlimmetCssLength& length) { return p.LengthPx(length, containing); };
        TAxis a;
        a.horizontal = horizontal;
        a.startSet = !lengths.start.IsPredefined();
        a.endSet = !lengths.end.IsPredefined();
        a.sizeSet = !lengths.size.IsPredefined();
        a.start = a.startSet ? px(lengths.start) : 0;
        a.end = a.endSet ? px(lengths.end) : 0;
        // The specified size lowered to the max, raised to the min, less the box-sizing part.
        float specified = px(lengths.size);
        if (!lengths.max.IsPredefined()) specified = std::min(specified, px(lengths.max));
        if (!lengths.min.IsPredefined()) specified = std::max(specified, px(lengths.min));
        a.specified = std::max(0.0f, specified - sizingPart);
        a.capped = !lengths.max.IsPredefined();
        a.cap = a.capped ? std::max(0.0f, px(lengths.max) - sizingPart) : 0;
        a.marginStartAuto = lengths.marginStart.IsPredefined();
        a.marginEndAuto = lengths.marginEnd.IsPredefined();
        a.marginStart = marginStart;
        a.marginEnd = marginEnd;
        a.edgeStart = edgeStart;
        a.edgeEnd = edgeEnd;
        a.containing = containing;
        a.staticPos = staticPos;
        a.content = content;
        a.replaced = p.element_->IsReplaced();
        return a;
    };
    const TAxisLengths vertical = {css.offsets.top, css.offsets.bottom, css.height,        css.minHeight,
                                   css.maxHeight,   css.margins.top,    css.margins.bottom};
    const TAxisLengths horizontal = {css.offsets.left, css.offsets.right, css.width,        css.minWidth,
                                     css.maxWidth,     css.margins.left,  css.margins.right};
    TAxis v = makeAxis(false, vertical, p.Margins.top, p.Margins.bottom, p.Paddings.top + p.Borders.top,
                       p.Paddings.bottom + p.Borders.bottom, ch, p.Pos.y + oy, p.Pos.height, p.BoxSizingHeightPart());
    TAxis h = makeAxis(true, horizontal, p.Margins.left, p.Margins.right, p.Paddings.left + p.Borders.left,
                       p.Paddings.right + p.Borders.right, cw, p.Pos.x + ox, p.Pos.width, p.BoxSizingWidthPart());

    // A preferred aspect ratio gives an axis whose size and insets leave it open its size
    // from the other axis (the width first when both are open).
    const float ratio = css.aspectRatio;
    const auto open = [](const TAxis& a) { return !a.sizeSet && !(a.startSet && a.endSet); };
    const auto fromRatio = [](TAxis& a, float size) {
        a.sizeSet = true;
        a.specified = std::max(0.0f, a.capped ? std::min(size, a.cap) : size);
    };
    TAxisPlace placeY, placeX;
    if (ratio > 0 && open(v) && !open(h)) {
        placeX = PlaceAxis(h);
        fromRatio(v, placeX.content / ratio);
        placeY = PlaceAxis(v);
    } else if (ratio > 0 && open(h) && !open(v)) {
        placeY = PlaceAxis(v);
        fromRatio(h, placeY.content * ratio);
        placeX = PlaceAxis(h);
    } else {
        placeY = PlaceAxis(v);
        placeX = PlaceAxis(h);
    }
    p.Margins = {h.marginStart, h.marginEnd, v.marginStart, v.marginEnd};
    const bool changed = placeY.content != p.Pos.height || placeX.content != p.Pos.width;
    p.Pos = MakePosition(placeX.marginBoxStart + p.LeftOffset(), placeY.marginBoxStart + p.TopOffset(),
                         placeX.content, placeY.content);
    if (!fixed) {
        // Back into the parent's coordinates; a fixed box keeps view coordinates.
        p.Pos.x -= ox;
        p.Pos.y -= oy;
    }
    p.SanitizePos();

    if (changed) {
        // The content is laid out again at the exact new size; the placement stays.
        const TGlimmetPosition saved = p.Pos;
        TGlimmetContainingSize size;
        size.Init();
        size.width = MakeSizeValue(kSizeValueAbsolute, cw);
        size.height = MakeSizeValue(kSizeValueAbsolute, ch);
        p.Render(TGlimmetContainingSize::WithSize(size, 3, p.Pos.width + p.BoxSizingWidthPart(),
                                                  p.Pos.height + p.BoxSizingHeightPart()),
                 nullptr, true, p.Pos.x - p.LeftOffset(), p.Pos.y - p.TopOffset());
        p.Pos = saved;
    }

    if (fixed) {
        TGlimmetPosition bounds = p.Pos;
        p.GetFixedBounds(bounds, 0, 0);
        if (TGlimmetDocument* document = p.element_->Document()) document->AddFixedBox(bounds);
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
