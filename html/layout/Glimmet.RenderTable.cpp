// The table items themselves, the span attributes, column wrappers, the walk over columns
// and column groups, and a row's boxes for hit tests.

#include "html/layout/Glimmet.RenderTable.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "html/base/Glimmet.Utils.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/layout/Glimmet.Table.h"

namespace quenvail::html {

namespace {

using D = TGlimmetDisplay;

// The "width" attribute of a column element as a length: pixels or a percentage.
bool ReadColumnWidth(const TGlimmetElement* element, TGlimmetCssLength& length) {
    float value = 0;
    bool percent = false;
    if (!TGlimmetHtmlTag::ParseLengthAttribute(element->GetAttribute("width", ""), value, percent)) return false;
    value = std::clamp(value, -kTableLengthLimit, kTableLengthLimit);
    length = MakeCssLength(percent ? TGlimmetCssUnits::cssUnitsPercentage : TGlimmetCssUnits::cssUnitsPx, value);
    return true;
}

// The box of grid columns first .. first + span - 1 over all rows, in table coordinates;
// false when the columns lie outside the grid.
bool ColumnsBox(const TGlimmetTableGrid& grid, int64_t first, int64_t span, float yOffset, TGlimmetPosition& box) {
    if (first >= grid.ColCount() || grid.RowCount() == 0 || span < 1) return false;
    const auto last = static_cast<int32_t>(std::min<int64_t>(first + span, grid.ColCount()) - 1);
    const float left = grid.GetColumn(static_cast<int32_t>(first)).Left;
    const float top = grid.GetRow(0).Top;
    box = MakePosition(left, yOffset + top, grid.GetColumn(last).Right - left,
                       grid.GetRow(grid.RowCount() - 1).Bottom - top);
    return true;
}

class TColumnWalker {
public:
    TColumnWalker(TGlimmetRenderTable& table, TGlimmetTableGrid& grid, TGlimmetColumnWalk mode,
                  TGlimmetPaintTarget target, const TGlimmetPosition& clip, float yOffset, float x, float y)
        : table_(table), grid_(grid), mode_(mode), target_(target), clip_(clip), yOffset_(yOffset), x_(x), y_(y) {}

    // Walks a container's children: the table's or a column wrapper's. Wrappers nest only
    // as deep as the fix-up's rounds made them.
    void WalkChildren(const TGlimmetRenderItem& container) {
        for (TGlimmetRenderItem* child : container.Children()) {
            const D display = DisplayOfItem(child);
            if (display == D::TableColumnGroup)
                Group(*child);
            else if (display == D::TableColumn)
                Column(*child, false);
            else if (IsColumnWrapper(child))
                WalkChildren(*child);
        }
    }

private:
    void Group(TGlimmetRenderItem& group) {
        if (mode_ == TGlimmetColumnWalk::GroupBackgrounds) {
            DrawPartBackground(target_, clip_, table_, group, x_, y_);
            return;
        }
        bool hasColumns = false;
        int64_t span = 0;
        for (const TGlimmetRenderItem* child : group.Children()) {
            if (DisplayOfItem(child) != D::TableColumn) continue;
            hasColumns = true;
            span += GetSpanAttribute(child->Element(), "span", kMaxColumnSpan);
        }
        if (!hasColumns) {
            Column(group, true);
            return;
        }
        // The group is placed before its columns, whose boxes are kept relative to it.
        if (mode_ == TGlimmetColumnWalk::Boxes) Place(group, column_, span);
        for (TGlimmetRenderItem* child : group.Children())
            if (DisplayOfItem(child) == D::TableColumn) Column(*child, false);
    }

    void Column(TGlimmetRenderItem& column, bool isGroup) {
        const int32_t span = GetSpanAttribute(column.Element(), "span", kMaxColumnSpan);
        if (mode_ == TGlimmetColumnWalk::WidthAttributes) {
            TGlimmetCssLength width;
            if (column.Element() && ReadColumnWidth(column.Element(), width)) {
                for (int64_t c = column_; c < column_ + span && c < grid_.ColCount(); ++c) {
                    TGlimmetTableColumn record = grid_.GetColumn(static_cast<int32_t>(c));
                    if (!record.CssWidth.IsPredefined()) continue;
                    record.CssWidth = width;
                    grid_.SetColumn(static_cast<int32_t>(c), record);
                }
            }
        } else if (mode_ == TGlimmetColumnWalk::Boxes) {
            Place(column, column_, span);
        } else if (mode_ == TGlimmetColumnWalk::ColumnBackgrounds && !isGroup) {
            DrawPartBackground(target_, clip_, table_, column, x_, y_);
        }
        column_ += span;
    }

    void Place(TGlimmetRenderItem& item, int64_t first, int64_t span) {
        TGlimmetPosition box;
        if (ColumnsBox(grid_, first, span, yOffset_, box))
            PlaceInTable(item, table_, box);
        else
            item.Pos.Clear();  // columns past the grid: an empty box that paints nothing
    }

    TGlimmetRenderTable& table_;
    TGlimmetTableGrid& grid_;
    TGlimmetColumnWalk mode_;
    TGlimmetPaintTarget target_;
    const TGlimmetPosition& clip_;
    float yOffset_, x_, y_;
    int64_t column_ = 0;  // 64 bits: spans of 1000 on any number of columns
};

}  // namespace

TGlimmetRenderTable::TGlimmetRenderTable(TGlimmetElement* element) : TGlimmetRenderItem(element) {}
TGlimmetRenderTable::~TGlimmetRenderTable() = default;

std::unique_ptr<TGlimmetRenderItem> TGlimmetRenderTable::Clone() const {
    return std::make_unique<TGlimmetRenderTable>(Element());
}

float TGlimmetRenderTable::GetTopCaptionsHeight() const { return grid_ ? grid_->TopCaptionsHeight : 0; }
float TGlimmetRenderTable::GetBottomCaptionsHeight() const { return grid_ ? grid_->BottomCaptionsHeight : 0; }

std::unique_ptr<TGlimmetRenderItem> TGlimmetRenderTablePart::Clone() const {
    return std::make_unique<TGlimmetRenderTablePart>(Element());
}

std::unique_ptr<TGlimmetRenderItem> TGlimmetRenderTableRow::Clone() const {
    return std::make_unique<TGlimmetRenderTableRow>(Element());
}

void TGlimmetRenderTableRow::GetInlineBoxes(std::vector<TGlimmetPosition>& boxes) const {
    // Cells lie in the row's content box; the boxes are wanted in the row's parent's.
    for (const TGlimmetRenderItem* cell : Children()) {
        if (DisplayOfItem(cell) != D::TableCell) continue;
        boxes.push_back(MakePosition(Pos.x + cell->Pos.x - cell->Paddings.left - cell->Borders.left,
                                     Pos.y + cell->Pos.y - cell->TopOffset() - Paddings.top - Borders.top,
                                     cell->Pos.width + cell->Paddings.Width() + cell->Borders.Width(),
                                     cell->OuterHeight() + Paddings.Height() + Borders.Height()));
    }
}

int32_t GetSpanAttribute(const TGlimmetElement* element, std::string_view name, int32_t maximum) {
    if (!element) return 1;
    const std::string digits = LeadingDigits(TrimChars(element->GetAttribute(name, ""), kCssWhitespaceChars));
    if (digits.empty()) return 1;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits beyond 32 bits are a span too large, not an unreadable one.
    if (error == std::errc::result_out_of_range) return maximum;
    // A span of 0 covers nothing: it counts as 1, as an unreadable one does.
    if (error != std::errc() || end != digits.data() + digits.size() || value < 1) return 1;
    return std::min(value, maximum);
}

bool IsColumnWrapper(const TGlimmetRenderItem* item) {
    if (!item || !item->Element() || !item->Element()->AnonymousTableBox || item->Children().empty()) return false;
    // An explicit walk: wrappers inside wrappers are followed without recursion.
    std::vector<const TGlimmetRenderItem*> pending(item->Children().begin(), item->Children().end());
    while (!pending.empty()) {
        const TGlimmetRenderItem* child = pending.back();
        pending.pop_back();
        const D display = DisplayOfItem(child);
        if (display == D::TableColumn || display == D::TableColumnGroup) continue;
        if (!child->Element() || !child->Element()->AnonymousTableBox || child->Children().empty()) return false;
        pending.insert(pending.end(), child->Children().begin(), child->Children().end());
    }
    return true;
}

void WalkColumns(TGlimmetRenderTable& table, TGlimmetTableGrid& grid, TGlimmetColumnWalk mode,
                 TGlimmetPaintTarget target, const TGlimmetPosition& clip, float yOffset, float x, float y) {
    TColumnWalker(table, grid, mode, target, clip, yOffset, x, y).WalkChildren(table);
}

TGlimmetPoint OriginInTable(const TGlimmetRenderItem& item, const TGlimmetRenderItem& table) {
    TGlimmetPoint origin = MakePoint(item.Pos.x, item.Pos.y);
    for (const TGlimmetRenderItem* parent = item.Parent(); parent && parent != &table; parent = parent->Parent()) {
        origin.x += parent->Pos.x;
        origin.y += parent->Pos.y;
    }
    return origin;
}

void PlaceInTable(TGlimmetRenderItem& item, const TGlimmetRenderItem& table, const TGlimmetPosition& box) {
    item.Pos = box;
    if (!item.Parent() || item.Parent() == &table) return;
    const TGlimmetPoint parent = OriginInTable(*item.Parent(), table);
    item.Pos.x -= parent.x;
    item.Pos.y -= parent.y;
}

}  // namespace quenvail::html
