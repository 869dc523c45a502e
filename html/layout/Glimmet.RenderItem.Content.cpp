// The scrollable extent of the render tree, with the scroll views of the boxes whose
// overflow scrolls, and the area fixed boxes cover.

#include <algorithm>
#include <vector>

#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

bool Scrolls(TGlimmetOverflow overflow) {
    return overflow == TGlimmetOverflow::Scroll || overflow == TGlimmetOverflow::Auto;
}

// Grows bounds (an empty box counts as none) to hold the box.
void Include(TGlimmetPosition& bounds, float left, float top, float right, float bottom) {
    // Both sides must be without extent to count as empty: a box of width 0 that has a height is
    // still merged.
    if (bounds.width <= 0 && bounds.height <= 0) {
        bounds = MakePosition(left, top, right - left, bottom - top);
        return;
    }
    const float l = std::min(bounds.x, left), t = std::min(bounds.y, top);
    bounds = MakePosition(l, t, std::max(bounds.Right(), right) - l, std::max(bounds.Bottom(), bottom) - t);
}

}  // namespace

// x and y are the origin of the parent's content area, and size collects the furthest right and
// bottom edges seen from there. Content left of or above the origin therefore adds nothing.
// ClipsContent is renewed on the way, ahead of the early returns, and the hit and paint extents
// read it afterwards.
void TGlimmetRenderItem::CalcContentSize(TGlimmetSize& size, float x, float y) {
    if (!element_) return;
    const TGlimmetCssProperties& css = element_->Css();
    ClipsContent = css.overflow != TGlimmetOverflow::Visible && css.display != TGlimmetDisplay::Inline &&
                   css.position != TGlimmetPositionKind::Sticky && css.position != TGlimmetPositionKind::Fixed &&
                   !css.HasTransform();
    // An inline element can have a separate box on each line it crosses, so the extent comes from
    // those boxes and not from Pos.
    if (css.display == TGlimmetDisplay::Inline || css.display == TGlimmetDisplay::TableRow) {
        std::vector<TGlimmetPosition> boxes;
        GetInlineBoxes(boxes);
        for (const TGlimmetPosition& box : boxes) {
            size.width = std::max(size.width, x + box.Right());
            size.height = std::max(size.height, y + box.Bottom());
        }
        return;
    }
    if (Skip || css.display == TGlimmetDisplay::None) return;
    // A fixed box does not move with the scrolled content, so its own box must not lengthen the
    // scrollable area.
    if (css.position != TGlimmetPositionKind::Fixed) {
        size.width = std::max(size.width, x + Pos.Right() + RightOffset());
        size.height = std::max(size.height, y + Pos.Bottom() + BottomOffset());
    }
    if (!Scrolls(css.overflow) && !Scrolls(css.overflowX)) {
        // The content of a table is treated like clipped content: only the table's own box counts.
        const bool table = css.display == TGlimmetDisplay::Table || css.display == TGlimmetDisplay::InlineTable;
        if (css.overflow != TGlimmetOverflow::Visible || table) {
            // Clipped content adds nothing, but scroll views inside it are still made.
            TGlimmetSize discarded;
            for (TGlimmetRenderItem* child : children_) child->CalcContentSize(discarded, 0, 0);
        } else {
            // Children are placed relative to this item's content corner, so Pos is added on the
            // way down: with x 10 and Pos.x 20, a child whose edge is at 50 reaches 80.
            for (TGlimmetRenderItem* child : children_) child->CalcContentSize(size, x + Pos.x, y + Pos.y);
        }
        return;
    }
    // The content of a scrolling box is measured from its own corner into a separate size. The
    // ancestors see just the box itself, already counted above, however long its content is.
    TGlimmetSize content;
    for (TGlimmetRenderItem* child : children_) child->CalcContentSize(content, 0, 0);
    // A view from an earlier pass is updated in place, so the object survives a new layout.
    if (ScrollView)
        ScrollView->Update(Pos, content.width, content.height);
    else
        ScrollView = std::make_unique<TGlimmetScrollView>(Pos, content.width, content.height);
}

// Adds the border box of this item and, when its overflow is visible, those of its descendants. ox
// and oy are the origin of the parent's content area. Nested fixed boxes are left out of the walk,
// with everything below them.
void TGlimmetRenderItem::GetFixedBounds(TGlimmetPosition& bounds, float ox, float oy) const {
    if (Skip || !IsDisplayed()) return;
    const bool overflowVisible = element_->Css().overflow == TGlimmetOverflow::Visible;
    const float left = ox + Pos.x - Paddings.left - Borders.left;
    const float top = oy + Pos.y - Paddings.top - Borders.top;
    const float right = ox + Pos.Right() + Paddings.right + Borders.right;
    const float bottom = oy + Pos.Bottom() + Paddings.bottom + Borders.bottom;
    TGlimmetMatrix m;
    if (!GetTransformMatrix(ox, oy, m)) {
        Include(bounds, left, top, right, bottom);
        if (overflowVisible)
            for (const TGlimmetRenderItem* child : children_)
                if (!child->IsFixedBox()) child->GetFixedBounds(bounds, ox + Pos.x, oy + Pos.y);
        return;
    }
    // With an unusable matrix neither the box nor its descendants add anything.
    if (IsTransformInvalid(m)) return;
    // The subtree is first gathered without this item's transform, so that the matrix is applied
    // once to the whole and not to each child.
    TGlimmetPosition local = MakePosition(left, top, right - left, bottom - top);
    if (overflowVisible)
        for (const TGlimmetRenderItem* child : children_)
            if (!child->IsFixedBox()) child->GetFixedBounds(local, ox + Pos.x, oy + Pos.y);
    // Any corner can end up outermost after a rotation, so all four are mapped: a box of 100 by 50
    // turned by 90 degrees covers 50 by 100.
    const float corners[4][2] = {{local.x, local.y}, {local.Right(), local.y}, {local.x, local.Bottom()},
                                 {local.Right(), local.Bottom()}};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (size_t i = 0; i < 4; ++i) {
        float cx = 0, cy = 0;
        MatrixTransformPoint(m, corners[i][0], corners[i][1], cx, cy);
        // The first corner sets the limits outright. Starting from the zeros would stretch the
        // area to the origin.
        minX = i == 0 ? cx : std::min(minX, cx);
        minY = i == 0 ? cy : std::min(minY, cy);
        maxX = i == 0 ? cx : std::max(maxX, cx);
        maxY = i == 0 ? cy : std::max(maxY, cy);
    }
    Include(bounds, minX, minY, maxX, maxY);
}

}  // namespace quenvail::html
