// A flex or grid container's children as block-level boxes, and a flex container's baselines.

#include "html/layout/Glimmet.RenderFlex.h"

#include "html/css/Glimmet.CssKeywords.h"
#include "html/dom/Glimmet.Element.h"

namespace quenvail::html {

namespace {

// An item without an element is never a text run, so the items gathered in a run can be asked for
// their element without a check.
bool IsTextRun(const TGlimmetRenderItem* item) {
    return item->Element() && item->Element()->Css().display == TGlimmetDisplay::InlineText;
}

}  // namespace

// The copy shares the element but starts without lines; they exist only after its own layout.
std::unique_ptr<TGlimmetRenderItem> TGlimmetRenderFlex::Clone() const {
    return std::make_unique<TGlimmetRenderFlex>(Element());
}

TGlimmetRenderItem* TGlimmetRenderFlex::Init() { return InitBlockLevelChildren(*this); }

TGlimmetRenderItem* InitBlockLevelChildren(TGlimmetRenderItem& container) {
    TGlimmetElement* element = container.Element();
    // The released children are bare pointers that the loop below takes into ownership one by one.
    std::vector<TGlimmetRenderItem*> old = container.ReleaseChildren();
    // Prepares an item as the container's child and appends what takes its place.
    const auto append = [&container](std::unique_ptr<TGlimmetRenderItem> item) {
        item->SetParent(&container);
        TGlimmetRenderItem* result = item->Init();
        // Init may answer a different item to stand in for this one; the assignment then destroys
        // the item it was called on.
        if (result != item.get()) item = std::unique_ptr<TGlimmetRenderItem>(result);
        container.AddChild(std::move(item));
    };
    // Wraps items into one anonymous block whose element is a child of parent; they stay
    // unwrapped when no document could own that element.
    const auto wrap = [&append](TGlimmetElement* parent, std::vector<std::unique_ptr<TGlimmetRenderItem>>& items) {
        std::unique_ptr<TGlimmetRenderItem> block = MakeAnonymousBlock(parent);
        for (std::unique_ptr<TGlimmetRenderItem>& item : items) {
            if (block)
                block->AddChild(std::move(item));
            else
                append(std::move(item));
        }
        items.clear();
        // The block is filled before it is appended, because appending runs its Init, which has to
        // see the children.
        if (block) append(std::move(block));
    };
    std::vector<std::unique_ptr<TGlimmetRenderItem>> run;
    // Trailing white space is dropped, and a run left empty makes no block. Wrapping clears the
    // run, so the next text starts afresh.
    const auto flush = [&] {
        while (!run.empty() && run.back()->Element()->IsWhiteSpace()) run.pop_back();
        if (!run.empty()) wrap(element, run);
    };

    for (TGlimmetRenderItem* raw : old) {
        std::unique_ptr<TGlimmetRenderItem> child(raw);
        if (IsTextRun(child.get())) {
            // Collapsible space can't open a run, but within one it is kept, since text may still
            // follow.
            if (run.empty() && child->Element()->IsCollapsibleSpace()) continue;
            run.push_back(std::move(child));
            continue;
        }
        // The text gathered so far goes in before this child, which keeps document order.
        flush();
        TGlimmetElement* childElement = child->Element();
        if (!childElement || childElement->IsBlockLevel()) {
            append(std::move(child));
        } else {
            // Each inline child gets a block of its own, under its own element and not the
            // container's: text, an inline element and more text become three flex or grid items.
            std::vector<std::unique_ptr<TGlimmetRenderItem>> alone;
            alone.push_back(std::move(child));
            wrap(childElement, alone);
        }
    }
    flush();
    if (element) element->AddRenderItem(&container);
    return &container;
}

float TGlimmetRenderFlex::Baseline(bool first) const {
    const uint8_t direction = Element() ? Element()->Css().flexDirection : kFlexDirectionRow;
    // Rows use the front line's shared baseline when it has one, for the first and the last
    // baseline alike; the parameter matters only in the fallback below.
    if (direction <= kFlexDirectionRowReverse && !Lines.empty() && Lines.front()->FirstBaseline.kind != 0) {
        const TGlimmetFlexLine& line = *Lines.front();
        return line.CrossStart + line.FirstBaseline.FromTop(line.CrossSize) + TopOffset();
    }
    // Without items the baseline is the bottom margin edge.
    if (Lines.empty() || Lines.front()->Items.empty()) return OuterHeight();
    // The first item's baseline, from the container's margin-box top through the item's own.
    const TGlimmetRenderItem& item = *Lines.front()->Items.front()->Item;
    // TopOffset leads from the item's margin edge to its content. With Pos.y 15 and an offset of 5
    // the item starts at 10; a container offset of 8 and an item baseline of 12 then give 30.
    const float itemTop = item.Pos.y - item.TopOffset();
    return TopOffset() + itemTop + (first ? item.GetFirstBaseline() : item.GetLastBaseline());
}

float TGlimmetRenderFlex::GetFirstBaseline() const {
    return ContentBaseline(true, [this] { return Baseline(true); });
}
float TGlimmetRenderFlex::GetLastBaseline() const {
    return ContentBaseline(false, [this] { return Baseline(false); });
}

}  // namespace quenvail::html
