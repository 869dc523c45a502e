#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

TGlimmetRenderItemFactory renderItemFactory = nullptr;

}  // namespace

const char* RenderClassName(TGlimmetRenderClass kind) {
    switch (kind) {
    case TGlimmetRenderClass::Block: return "block";
    case TGlimmetRenderClass::Inline: return "inline";
    case TGlimmetRenderClass::Table: return "table";
    case TGlimmetRenderClass::TablePart: return "table-part";
    case TGlimmetRenderClass::TableRow: return "table-row";
    case TGlimmetRenderClass::Flex: return "flex";
    case TGlimmetRenderClass::Grid: return "grid";
    }
    return "?";
}

TGlimmetRenderItem::~TGlimmetRenderItem() {
    if (!OwnsChildren) return;
    // Detach the owned subtree into a work list and free it item by item.
    std::vector<TGlimmetRenderItem*> pending;
    pending.swap(children_);
    while (!pending.empty()) {
        TGlimmetRenderItem* item = pending.back();
        pending.pop_back();
        if (item->OwnsChildren) pending.insert(pending.end(), item->children_.begin(), item->children_.end());
        item->children_.clear();
        delete item;
    }
}

void TGlimmetRenderItem::AddChild(std::unique_ptr<TGlimmetRenderItem> child) {
    if (!child) return;
    child->parent_ = this;
    children_.push_back(child.release());
}

TGlimmetPosition TGlimmetRenderItem::GetPlacement() const {
    TGlimmetPosition placement = Pos;
    for (const TGlimmetRenderItem* item = parent_; item; item = item->parent_) {
        placement.x += item->Pos.x;
        placement.y += item->Pos.y;
    }
    return placement;
}

TGlimmetRenderItem* TGlimmetRenderItem::Init() { return this; }

float TGlimmetRenderItem::Render(const TGlimmetContainingSize&, TGlimmetFormattingContext*, bool, float, float) {
    return 0;
}
bool TGlimmetRenderItem::CollectPositioned() { return false; }
void TGlimmetRenderItem::RenderPositioned() {}
void TGlimmetRenderItem::CalcContentSize(TGlimmetSize&, float, float) {}
void TGlimmetRenderItem::Draw(TGlimmetPaintTarget, const TGlimmetPosition&, bool, float, float) {}

void SetRenderItemFactory(TGlimmetRenderItemFactory factory) { renderItemFactory = factory; }

std::unique_ptr<TGlimmetRenderItem> CreateRenderItemOf(TGlimmetRenderClass kind, TGlimmetElement* element) {
    if (renderItemFactory) return renderItemFactory(kind, element);
    return std::make_unique<TGlimmetRenderItem>(element);
}

}  // namespace quenvail::html
