// Painting a table in the CSS layer order (captions, column groups, columns, row groups,
// rows, then the cells over them) and its hit tests, which try captions and then cells from
// the last to the first.

#include <algorithm>

#include "html/base/Glimmet.Container.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/layout/Glimmet.PaintOrder.h"
#include "html/layout/Glimmet.RenderTable.h"
#include "html/layout/Glimmet.Table.h"
#include "html/media/Glimmet.Background.h"

namespace quenvail::html {

namespace {

using D = TGlimmetDisplay;

bool IsRowGroup(const TGlimmetRenderItem* item) {
    const D display = DisplayOfItem(item);
    return display == D::TableHeaderGroup || display == D::TableRowGroup || display == D::TableFooterGroup;
}

TGlimmetBackgroundBoxSource BoxSourceOf(const TGlimmetRenderItem& item, TGlimmetContainer* container) {
    TGlimmetBackgroundBoxSource source;
    const TGlimmetCssProperties& css = item.Element()->Css();
    std::copy(std::begin(css.borderRadii), std::end(css.borderRadii), source.radii.begin());
    source.paddings = item.Paddings;
    source.borders = item.Borders;
    source.container = container;
    return source;
}

// A point of the table's content box in the coordinates of the part's parent (the table or
// the cell's row), through the part's inverse transform; false for a part that is left out,
// not displayed or transformed away.
bool PointInParent(const TGlimmetRenderItem& part, const TGlimmetRenderItem& table, float& x, float& y) {
    if (part.Skip || !part.IsDisplayed() || part.HasInvalidTransform()) return false;
    if (part.Parent() && part.Parent() != &table) {
        const TGlimmetPoint origin = OriginInTable(*part.Parent(), table);
        x -= origin.x;
        y -= origin.y;
    }
    if (part.Element()->Css().HasTransform()) part.MapPointThroughTransform(x, y);
    return true;
}

// Calls visit on every cell, row by row and column by column, or in the reverse order.
template <typename TVisit>
TGlimmetElement* FindInCells(TGlimmetTableGrid& grid, bool backwards, TVisit&& visit) {
    for (int32_t i = 0; i < grid.RowCount(); ++i) {
        const int32_t r = backwards ? grid.RowCount() - 1 - i : i;
        for (int32_t j = 0; j < grid.ColCount(); ++j) {
            const int32_t c = backwards ? grid.ColCount() - 1 - j : j;
            const TGlimmetTableCell* cell = grid.CellAt(c, r);
            if (!cell || !cell->Item) continue;
            if (TGlimmetElement* found = visit(*cell->Item)) return found;
        }
    }
    return nullptr;
}

}  // namespace

void DrawPartBackground(TGlimmetPaintTarget target, const TGlimmetPosition& clip, const TGlimmetRenderItem& table,
                        TGlimmetRenderItem& item, float x, float y) {
    TGlimmetElement* element = item.Element();
    TGlimmetContainer* container = ContainerOf(table.Element());
    if (!element || !container || item.Pos.width <= 0 || item.Pos.height <= 0 || !item.IsVisible()) return;
    const TGlimmetBackground* background = element->GetBackground(false);
    if (!background) return;
    const TGlimmetPoint origin = OriginInTable(item, table);
    TGlimmetPosition box = MakePosition(x + origin.x, y + origin.y, item.Pos.width, item.Pos.height);
    const bool hasClip = HasArea(clip);
    if (hasClip && !TGlimmetPosition::Intersects(box, clip)) return;
    const TGlimmetBackgroundBoxSource source = BoxSourceOf(item, container);
    for (int32_t i = background->LayerCount() - 1; i >= 0; --i) {
        TGlimmetBackgroundLayer layer;
        if (!background->GetLayer(i, source, layer, hasClip ? &clip : nullptr, box)) continue;
        layer.ClipBox = layer.BorderBox = box;
        layer.ClipBox.Round();
        layer.BorderBox.Round();
        layer.OriginBox.Round();
        background->DrawLayer(target, i, layer, *container, element->Css().color);
    }
}

void TGlimmetRenderTable::DrawLayer(TGlimmetPaintTarget target, const TGlimmetPosition& clip, int32_t layer,
                                    int32_t z, float x, float y) {
    if (!grid_ || !Element()) return;
    TGlimmetTableGrid& grid = *grid_;
    // The content origin on the target, moved by the scroll offsets.
    const float bx = x + Pos.x - (ScrollView ? ScrollView->ScrollX() : 0);
    const float by = y + Pos.y - (ScrollView ? ScrollView->ScrollY() : 0);
    // Elements paint their document placements moved by this shift.
    const TGlimmetPosition placement = GetPlacement();
    const float shiftX = bx - placement.x, shiftY = by - placement.y;
    const bool blocks = layer == kBlockLayer;

    for (TGlimmetRenderItem* caption : grid.Captions) {
        if (blocks && caption->IsVisible()) caption->Element()->Draw(target, shiftX, shiftY, clip, caption);
        caption->DrawLayer(target, clip, layer, z, bx, by);
    }
    if (blocks) {
        WalkColumns(*this, grid, TGlimmetColumnWalk::GroupBackgrounds, target, clip, 0, bx, by);
        WalkColumns(*this, grid, TGlimmetColumnWalk::ColumnBackgrounds, target, clip, 0, bx, by);
        for (TGlimmetRenderItem* child : Children())
            if (IsRowGroup(child)) DrawPartBackground(target, clip, *this, *child, bx, by);
        for (int32_t r = 0; r < grid.RowCount(); ++r) {
            TGlimmetRenderItem* row = grid.GetRow(r).Item;
            if (row && row->IsVisible()) row->Element()->DrawBackground(target, shiftX, shiftY, clip, row);
        }
    }
    FindInCells(grid, false, [&](TGlimmetRenderItem& cell) -> TGlimmetElement* {
        if (blocks && cell.IsVisible()) cell.Element()->Draw(target, shiftX, shiftY, clip, &cell);
        const TGlimmetPoint origin = cell.Parent() ? OriginInTable(*cell.Parent(), *this) : TGlimmetPoint();
        cell.DrawLayer(target, clip, layer, z, bx + origin.x, by + origin.y);
        return nullptr;
    });
}

bool TGlimmetRenderTable::TablePoint(float& x, float& y) const {
    if (Element()->Css().overflow != TGlimmetOverflow::Visible && !BorderBox(*this).ContainsPoint(x, y)) return false;
    const TGlimmetPoint local = LocalPoint(*this, x, y);
    x = local.x;
    y = local.y;
    return true;
}

TGlimmetElement* TGlimmetRenderTable::HitTestPart(TGlimmetRenderItem& part, bool isCell, int32_t layer, int32_t z,
                                                  const TGlimmetHitFilter& filter, float x, float y, float clientX,
                                                  float clientY) {
    float px = x, py = y;
    if (!PointInParent(part, *this, px, py)) return nullptr;
    // Other layers look only at what the part holds in that layer, so that a table never
    // answers above a positioned box painted over it elsewhere.
    if (layer != kBlockLayer) return part.HitTestLayer(layer, z, filter, px, py, clientX, clientY);
    if (TGlimmetElement* hit = part.GetElementByPoint(filter, px, py, clientX, clientY)) return hit;
    if (isCell && part.IsPointInBox(px, py) && (!filter || filter(part.Element()))) return part.Element();
    return nullptr;
}

TGlimmetElement* TGlimmetRenderTable::HitTestLayer(int32_t layer, int32_t z, const TGlimmetHitFilter& filter,
                                                   float x, float y, float clientX, float clientY) {
    if (!grid_ || !Element() || !TablePoint(x, y)) return nullptr;
    const THitTestTableScope walk;
    for (auto it = grid_->Captions.rbegin(); it != grid_->Captions.rend(); ++it)
        if (TGlimmetElement* hit = HitTestPart(**it, false, layer, z, filter, x, y, clientX, clientY)) return hit;
    return FindInCells(*grid_, true, [&](TGlimmetRenderItem& cell) {
        return HitTestPart(cell, true, layer, z, filter, x, y, clientX, clientY);
    });
}

TGlimmetElement* TGlimmetRenderTable::GetTextAtPoint(float x, float y) {
    if (!grid_ || Skip || !IsDisplayed() || !TablePoint(x, y)) return nullptr;
    const auto textIn = [&](TGlimmetRenderItem& part) -> TGlimmetElement* {
        float px = x, py = y;
        return PointInParent(part, *this, px, py) ? part.GetTextAtPoint(px, py) : nullptr;
    };
    for (auto it = grid_->Captions.rbegin(); it != grid_->Captions.rend(); ++it)
        if (TGlimmetElement* hit = textIn(**it)) return hit;
    return FindInCells(*grid_, true, textIn);
}

TGlimmetElement* TGlimmetRenderTable::GetNearestText(float x, float y) {
    // Boxes are kept relative to their parents and the table's other children are left out
    // (Skip), so the walk over the whole subtree searches exactly the captions and cells.
    if (!grid_) return nullptr;
    return TGlimmetRenderItem::GetNearestText(x, y);
}

}  // namespace quenvail::html
