// Building a table's grid from its render tree: header groups first, then the body groups,
// bare rows and captions in document order, footer groups last; cells and captions are
// prepared in place (a block container hands over to the item of its content). What else
// the fix-up left among the parts (white space between rows) is marked left out, so that
// walks over the subtree meet only the parts.

#include <memory>

#include "html/css/Glimmet.CssKeywords.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderTable.h"
#include "html/layout/Glimmet.Table.h"

namespace quenvail::html {

namespace {

using D = TGlimmetDisplay;

// Prepares the child at slot in its parent's list; a replacement takes its place.
TGlimmetRenderItem* InitInPlace(TGlimmetRenderItem& parent, TGlimmetRenderItem*& slot) {
    TGlimmetRenderItem* replacement = slot->Init();
    if (replacement != slot) {
        const std::unique_ptr<TGlimmetRenderItem> old(slot);
        slot = replacement;
        replacement->SetParent(&parent);
    }
    return slot;
}

}  // namespace

void TGlimmetRenderTable::AddRowToGrid(TGlimmetRenderItem* row) {
    if (IsColumnWrapper(row)) return;
    if (row->Element()) row->Element()->AddRenderItem(row);
    grid_->AddRow(row, row->Element() ? row->Element()->Css().height : MakePredefinedLength(0));
    for (TGlimmetRenderItem*& slot : row->MutableChildren()) {
        if (DisplayOfItem(slot) != D::TableCell) {
            slot->Skip = true;
            continue;
        }
        TGlimmetRenderItem* cell = InitInPlace(*row, slot);
        const TGlimmetElement* element = cell->Element();
        const TGlimmetCssProperties& css = element->Css();
        grid_->AddCell(cell, GetSpanAttribute(element, "colspan", kMaxColumnSpan),
                       GetSpanAttribute(element, "rowspan", kMaxRowSpan), cell->Borders, css.width, css.height);
    }
}

void TGlimmetRenderTable::AddGroupToGrid(TGlimmetRenderItem* group) {
    if (group->Element()) group->Element()->AddRenderItem(group);
    grid_->EndRowGroup();
    for (TGlimmetRenderItem* child : group->Children()) {
        if (DisplayOfItem(child) == D::TableRow)
            AddRowToGrid(child);
        else
            child->Skip = true;
    }
    grid_->EndRowGroup();
}

TGlimmetRenderItem* TGlimmetRenderTable::Init() {
    grid_ = std::make_unique<TGlimmetTableGrid>();
    std::vector<TGlimmetRenderItem*>& children = MutableChildren();
    for (TGlimmetRenderItem* child : children)
        if (DisplayOfItem(child) == D::TableHeaderGroup) AddGroupToGrid(child);
    for (TGlimmetRenderItem*& child : children) {
        const D display = DisplayOfItem(child);
        if (display == D::TableRowGroup) {
            AddGroupToGrid(child);
        } else if (display == D::TableRow) {
            AddRowToGrid(child);
        } else if (display == D::TableCaption) {
            grid_->Captions.push_back(InitInPlace(*this, child));
        } else if (display == D::TableColumn || display == D::TableColumnGroup) {
            // Columns take no part in the grid; they are registered so that their element
            // finds the box layout gives them.
            if (child->Element()) child->Element()->AddRenderItem(child);
            for (TGlimmetRenderItem* column : child->Children())
                if (column->Element()) column->Element()->AddRenderItem(column);
        } else if (display != D::TableHeaderGroup && display != D::TableFooterGroup && !IsColumnWrapper(child)) {
            // What the fix-up left beside the table's parts (white space) takes no part in it.
            child->Skip = true;
        }
    }
    for (TGlimmetRenderItem* child : children)
        if (DisplayOfItem(child) == D::TableFooterGroup) AddGroupToGrid(child);
    grid_->Finish();
    WalkColumns(*this, *grid_, TGlimmetColumnWalk::WidthAttributes, nullptr, TGlimmetPosition(), 0, 0, 0);

    TGlimmetElement* element = Element();
    if (element && element->Css().borderCollapse == kBorderCollapseSeparate) {
        const TGlimmetCssProperties& css = element->Css();
        const TGlimmetDocument* document = element->Document();
        spacingX_ = document ? SanitizeLength(document->ToPixels(css.borderSpacingX, css.fontMetrics, 0)) : 0;
        spacingY_ = document ? SanitizeLength(document->ToPixels(css.borderSpacingY, css.fontMetrics, 0)) : 0;
    } else {
        spacingX_ = spacingY_ = 0;
    }
    if (element) element->AddRenderItem(this);
    return this;
}

}  // namespace quenvail::html
