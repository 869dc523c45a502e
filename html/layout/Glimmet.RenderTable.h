#pragma once
// CSS tables: the table box, its row groups, columns and column groups, and its rows. Cells
// and captions are ordinary block containers. The table builds its slot grid once, when the
// render tree is prepared (the document has already wrapped stray table parts into
// anonymous boxes), and on every layout measures the cells, sizes the columns and rows,
// places the cells, rows, groups, columns and captions, then paints the table's part
// backgrounds in their layer order with the cells over them.
//
// Boxes are worked out in the table's content coordinates and stored, as every item's box
// is, relative to the content box of the item's parent.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

class TGlimmetTableGrid;

// The largest spans the span attributes give.
inline constexpr int32_t kMaxColumnSpan = 1000;
inline constexpr int32_t kMaxRowSpan = 65534;

// The display of an item's element; none for an item without one.
inline TGlimmetDisplay DisplayOfItem(const TGlimmetRenderItem* item);

class TGlimmetRenderTable : public TGlimmetRenderItem {
public:
    explicit TGlimmetRenderTable(TGlimmetElement* element);
    ~TGlimmetRenderTable() override;

    float Layout(const TGlimmetContainingSize& cs, TGlimmetFormattingContext* fc, bool secondPass, float x,
                 float y) override;
    void DrawLayer(TGlimmetPaintTarget target, const TGlimmetPosition& clip, int32_t layer, int32_t z, float x,
                   float y) override;
    TGlimmetElement* HitTestLayer(int32_t layer, int32_t z, const TGlimmetHitFilter& filter, float x, float y,
                                  float clientX, float clientY) override;
    TGlimmetElement* GetTextAtPoint(float x, float y) override;
    TGlimmetElement* GetNearestText(float x, float y) override;
    // Builds the grid from the row groups, rows, cells and captions; answers the table itself.
    TGlimmetRenderItem* Init() override;
    std::unique_ptr<TGlimmetRenderItem> Clone() const override;
    float GetTopCaptionsHeight() const override;
    float GetBottomCaptionsHeight() const override;

    // nullptr until Init.
    TGlimmetTableGrid* Grid() const { return grid_.get(); }
    float SpacingX() const { return spacingX_; }
    float SpacingY() const { return spacingY_; }

private:
    // Adds one row and its cells (initialising each cell in its place) to the grid.
    void AddRowToGrid(TGlimmetRenderItem* row);
    void AddGroupToGrid(TGlimmetRenderItem* group);
    // Horizontal (vertical) room the table needs besides its columns' (rows') widths:
    // spacing when borders are separate, the overlap of touching borders when collapsed.
    float HorizontalExtra() const;
    float VerticalExtra() const;
    // The cells' minimum and maximum widths, then the columns' (Layout's measuring steps).
    void MeasureCells(const TGlimmetContainingSize& s, TGlimmetFormattingContext* fc, float extra);
    void MeasureColumns();
    // Lays every cell out in its columns and raises the row heights; answers whether some
    // cell spans rows.
    bool LayOutCells(const TGlimmetContainingSize& s, TGlimmetFormattingContext* fc);
    void GrowRowsUnderSpans();
    // Raises the rows to the table's set height and places them; s is the table's own
    // containing size, cs its parent's.
    void SizeRows(const TGlimmetContainingSize& s, const TGlimmetContainingSize& cs);
    // A measuring pass's height: rows as high as their cells' latest layouts made them.
    float MeasuredHeight(const TGlimmetContainingSize& s, const TGlimmetContainingSize& cs);
    // Places the cells on their rows; answers the grid's bottom edge.
    float PlaceCellsVertically();
    // Lays out the captions on one side from y down; answers their height.
    float LayOutCaptions(const TGlimmetContainingSize& s, TGlimmetFormattingContext* fc, bool bottom, float width,
                         float y);
    // The boxes of rows and row groups, with the top captions' height t above the grid.
    void PlaceRowsAndGroups(float t);
    // The cell boxes, worked out in table coordinates, moved into their rows' coordinates.
    void MoveCellsIntoRows(float t);
    // One caption or cell's share of the hit test; (x, y) in the table's content box.
    TGlimmetElement* HitTestPart(TGlimmetRenderItem& part, bool isCell, int32_t layer, int32_t z,
                                 const TGlimmetHitFilter& filter, float x, float y, float clientX, float clientY);
    // The point in the table's scrolled content coordinates; false when overflow clips it away.
    bool TablePoint(float& x, float& y) const;

    std::unique_ptr<TGlimmetTableGrid> grid_;
    float spacingX_ = 0, spacingY_ = 0;
};

// A row group, a column or a column group: its box is set by the table's layout.
class TGlimmetRenderTablePart : public TGlimmetRenderItem {
public:
    using TGlimmetRenderItem::TGlimmetRenderItem;
    std::unique_ptr<TGlimmetRenderItem> Clone() const override;
};

// A table row: its box is set by the table's layout; hit tests find it through its cells.
class TGlimmetRenderTableRow : public TGlimmetRenderItem {
public:
    using TGlimmetRenderItem::TGlimmetRenderItem;
    std::unique_ptr<TGlimmetRenderItem> Clone() const override;
    // One box per cell: the cell's border box stretched over the row's top and bottom
    // paddings and borders, in the row's parent's coordinates.
    void GetInlineBoxes(std::vector<TGlimmetPosition>& boxes) const override;
};

// A span attribute ("colspan", "rowspan", "span") as a whole number: 1 when absent, not a
// number or 0, at most maximum.
int32_t GetSpanAttribute(const TGlimmetElement* element, std::string_view name, int32_t maximum);

// An anonymous box of the table fix-up holding only columns, column groups and such boxes:
// walked as a column container, never as a row.
bool IsColumnWrapper(const TGlimmetRenderItem* item);

// What a walk over the table's columns and column groups does.
enum class TGlimmetColumnWalk : uint8_t {
    WidthAttributes = 0,    // columns give their "width" attribute to the grid's columns
    Boxes = 1,              // columns and column groups get the boxes of the columns they cover
    GroupBackgrounds = 2,   // column groups paint their backgrounds
    ColumnBackgrounds = 3,  // columns outside groups without columns paint theirs
};

// Walks the table's children in order, counting grid columns; (x, y) is the table's
// content origin on the target, yOffset the top captions' height.
void WalkColumns(TGlimmetRenderTable& table, TGlimmetTableGrid& grid, TGlimmetColumnWalk mode,
                 TGlimmetPaintTarget target, const TGlimmetPosition& clip, float yOffset, float x, float y);

// Paints the background layers of a column, column group or row group over its box, the
// table's content origin on the target at (x, y).
void DrawPartBackground(TGlimmetPaintTarget target, const TGlimmetPosition& clip, const TGlimmetRenderItem& table,
                        TGlimmetRenderItem& item, float x, float y);

// The item's box moved from the table's content coordinates into its parent's: the boxes
// of the items between it and the table are taken off.
void PlaceInTable(TGlimmetRenderItem& item, const TGlimmetRenderItem& table, const TGlimmetPosition& box);
// The item's content origin in the table's content coordinates.
TGlimmetPoint OriginInTable(const TGlimmetRenderItem& item, const TGlimmetRenderItem& table);

inline TGlimmetDisplay DisplayOfItem(const TGlimmetRenderItem* item) {
    return item && item->Element() ? item->Element()->Css().display : TGlimmetDisplay::None;
}

}  // namespace quenvail::html
