// A grid container's children as grid items, and the items and columns placed in the grid.

#include "html/layout/Glimmet.RenderGrid.h"

#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderFlex.h"

namespace quenvail::html {

namespace {

using A = TGlimmetFlexAlign;

// justify-self or align-self, auto taking the container's value and normal stretching.
A EffectiveAlign(uint8_t self, uint8_t container) {
    const auto align = static_cast<A>(self != 0 ? self : container);
    return align == A::Normal ? A::Stretch : align;
}

// Auto margins on one axis align the item: both centre it, the first alone pushes it to the
// end, the second alone keeps it at the start.
A AlignOfAutoMargins(bool first, bool second) {
    if (first && second) return A::Center;
    return first ? A::End : A::Start;
}

// Where an item of the given outer size starts in free room of an area.
float AlignedOffset(A align, float free) {
    switch (align) {
    case A::Center: return free * 0.5f;
    case A::End: case A::SelfEnd: case A::FlexEnd: return free;
    default: return 0;
    }
}

}  // namespace

TGlimmetRenderItem* TGlimmetRenderGrid::Init() { return InitBlockLevelChildren(*this); }

std::unique_ptr<TGlimmetRenderItem> TGlimmetRenderGrid::Clone() const {
    return std::make_unique<TGlimmetRenderGrid>(Element());
}

void TGlimmetRenderGrid::CollectGridItems() {
    GridItems.clear();
    const TGlimmetCssProperties& container = Element()->Css();
    const std::vector<TGlimmetRenderItem*>& children = Children();
    for (size_t i = 0; i < children.size(); ++i) {
        TGlimmetRenderItem* child = children[i];
        if (!child->Element() || child->Element()->Css().display == TGlimmetDisplay::None) continue;
        const TGlimmetCssProperties& css = child->Element()->Css();
        TGlimmetGridItem& item = GridItems.emplace_back(child, static_cast<int32_t>(i));
        item.ColumnStart = DecodeGridLine(css.gridColumnStart);
        item.ColumnEnd = DecodeGridLine(css.gridColumnEnd);
        item.RowStart = DecodeGridLine(css.gridRowStart);
        item.RowEnd = DecodeGridLine(css.gridRowEnd);
        item.Justify = EffectiveAlign(css.justifySelf, container.justifyItems);
        item.Align = EffectiveAlign(css.alignSelf, container.alignItems);
        const bool left = css.margins.left.IsPredefined(), right = css.margins.right.IsPredefined();
        const bool top = css.margins.top.IsPredefined(), bottom = css.margins.bottom.IsPredefined();
        item.AutoMarginH = left || right;
        item.AutoMarginV = top || bottom;
        item.StretchWidth = item.Justify == A::Stretch && !item.AutoMarginH;
        item.StretchHeight = css.height.IsPredefined() && item.Align == A::Stretch && !item.AutoMarginV;
        if (item.AutoMarginV) item.Align = AlignOfAutoMargins(top, bottom);
        if (item.AutoMarginH) item.Justify = AlignOfAutoMargins(left, right);
    }
}

void TGlimmetRenderGrid::PositionGridItems() {
    for (TGlimmetGridItem& item : GridItems) {
        TGlimmetRenderItem& child = *item.Item;
        const float x0 = TrackStart(ColumnTracks, item.ColumnStart), y0 = TrackStart(RowTracks, item.RowStart);
        const float areaWidth = SpanSize(ColumnTracks, item.ColumnStart, item.ColumnEnd);
        const float areaHeight = SpanSize(RowTracks, item.RowStart, item.RowEnd);
        const float outerWidth = child.OuterWidth(), outerHeight = child.OuterHeight();
        // An item bigger than its area overflows at the end, whatever its auto margins say.
        const A align = item.AutoMarginV && outerHeight > areaHeight ? A::Start : item.Align;
        const A justify = item.AutoMarginH && outerWidth > areaWidth ? A::Start : item.Justify;
        const float left = x0 + AlignedOffset(justify, areaWidth - outerWidth);
        const float top = y0 + AlignedOffset(align, areaHeight - outerHeight);
        child.Pos.x = left + child.LeftOffset();
        child.Pos.y = top + child.TopOffset();
        // A relatively positioned item moves from its place in its area, the base of its
        // percentage offsets.
        TGlimmetContainingSize area;
        area.Init();
        area.width = MakeSizeValue(kSizeValueAbsolute, areaWidth);
        area.height = MakeSizeValue(kSizeValueAbsolute, areaHeight);
        float dx, dy;
        child.GetRelativeOffset(area, dx, dy);
        child.Pos.x += dx;
        child.Pos.y += dy;
        child.RelativeApplied = true;
        child.SanitizePos();
        // Positioned children are placed by the grid; their offsets then start from there.
        if (!child.Element()->InNormalFlow()) child.SetStaticPosition(left, top);
    }
}

void TGlimmetRenderGrid::JustifyColumnTracks(float availableWidth) {
    const size_t n = ColumnTracks.size();
    if (n == 0) return;
    const float free = availableWidth - SpanSize(ColumnTracks, 0, static_cast<int32_t>(n));
    if (free <= 0) return;
    const float count = static_cast<float>(n);
    float offset = 0, step = 0;
    using J = TGlimmetFlexJustify;
    switch (static_cast<J>(Element()->Css().justifyContent)) {
    case J::FlexEnd: case J::End: case J::Right: offset = free; break;
    case J::Center: offset = free * 0.5f; break;
    case J::SpaceBetween: step = n > 1 ? free / (count - 1) : 0; break;
    case J::SpaceAround:
        step = free / count;
        offset = step * 0.5f;
        break;
    case J::SpaceEvenly: step = offset = free / (count + 1); break;
    default: return;
    }
    for (size_t i = 0; i < n; ++i) ColumnTracks[i].Position += offset + step * static_cast<float>(i);
}

}  // namespace quenvail::html
