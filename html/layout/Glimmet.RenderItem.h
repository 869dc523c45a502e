#pragma once
// The render tree's node: one box that displays an element. An element makes its items by
// its computed display through one factory seam (CreateRenderItemOf); the layout code
// installs the real classes there, and until it does every kind is a plain item.
//
// An item owns its children while OwnsChildren is set; the table fix-up turns it off while
// it moves children between items.

#include <cstdint>
#include <memory>
#include <vector>

#include "html/base/Glimmet.Types.h"
#include "html/canvas/Glimmet.CanvasHandles.h"

namespace quenvail::html {

class TGlimmetElement;
class TGlimmetFormattingContext;

// The item classes an element's display chooses among.
enum class TGlimmetRenderClass : uint8_t {
    Block = 0,
    Inline = 1,
    Table = 2,
    TablePart = 3,
    TableRow = 4,
    Flex = 5,
    Grid = 6,
};
const char* RenderClassName(TGlimmetRenderClass kind);

class TGlimmetRenderItem {
public:
    explicit TGlimmetRenderItem(TGlimmetElement* element) : element_(element) {}
    // Frees the owned subtree without recursing.
    virtual ~TGlimmetRenderItem();
    TGlimmetRenderItem(const TGlimmetRenderItem&) = delete;
    TGlimmetRenderItem& operator=(const TGlimmetRenderItem&) = delete;

    // Appends the child and makes this item its parent.
    void AddChild(std::unique_ptr<TGlimmetRenderItem> child);
    // Prepares the item once the tree is built; answers the item that takes its place (the
    // item itself here).
    virtual TGlimmetRenderItem* Init();

    // The entries through which the document lays out and paints the tree. A plain item
    // takes no room, places nothing and paints nothing; the layout classes override them.
    // Lays the item out in the containing size with its margin box at (x, y); answers the
    // width it needs.
    virtual float Render(const TGlimmetContainingSize& size, TGlimmetFormattingContext* context, bool secondPass,
                         float x, float y);
    // True when some descendant is absolutely or fixed positioned.
    virtual bool CollectPositioned();
    virtual void RenderPositioned();
    // Extends size by the scrollable extent of the subtree; (x, y) is the parent's origin.
    virtual void CalcContentSize(TGlimmetSize& size, float x, float y);
    // Paints the item's children with the parent's content origin at (x, y); an empty clip
    // box stands for none.
    virtual void Draw(TGlimmetPaintTarget target, const TGlimmetPosition& clip, bool isGroupRoot, float x, float y);

    // The content box in document coordinates: the positions of the item and all its
    // ancestors summed, the item's own size.
    TGlimmetPosition GetPlacement() const;

    TGlimmetElement* Element() const { return element_; }
    TGlimmetRenderItem* Parent() const { return parent_; }
    void SetParent(TGlimmetRenderItem* parent) { parent_ = parent; }
    const std::vector<TGlimmetRenderItem*>& Children() const { return children_; }
    std::vector<TGlimmetRenderItem*>& MutableChildren() { return children_; }

    bool OwnsChildren = true;
    TGlimmetPosition Pos;       // content box, relative to the parent item's
    TGlimmetMargins Margins;
    TGlimmetMargins Paddings;
    TGlimmetMargins Borders;    // border widths

private:
    TGlimmetElement* element_;
    TGlimmetRenderItem* parent_ = nullptr;
    std::vector<TGlimmetRenderItem*> children_;
};

// Makes the item of one class for an element.
using TGlimmetRenderItemFactory = std::unique_ptr<TGlimmetRenderItem> (*)(TGlimmetRenderClass kind,
                                                                           TGlimmetElement* element);
// nullptr restores the default, which makes plain items.
void SetRenderItemFactory(TGlimmetRenderItemFactory factory);
std::unique_ptr<TGlimmetRenderItem> CreateRenderItemOf(TGlimmetRenderClass kind, TGlimmetElement* element);

}  // namespace quenvail::html
