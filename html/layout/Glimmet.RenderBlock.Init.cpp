// A block container's preparation: list numbering, inline boxes split around the blocks
// they hold, and the block's replacement by the item that lays out its kind of content.

#include <charconv>
#include <string>

#include "html/css/Glimmet.CssKeywords.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.Element.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/layout/Glimmet.RenderBlock.h"

namespace quenvail::html {

namespace {

using D = TGlimmetDisplay;

// The whole text has to be an integer that fits: "5" gives 5, while "5a", " 5", "+5", an empty
// text and an overflowing number all give 1. The check on the stop position is what rejects "5a",
// for which the parse itself succeeds with 5.
int32_t ParseStart(const std::string& text) {
    int32_t value = 1;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end ? value : 1;
}

// With no maker for the slot the children end up in a plain block, whose LayoutContent places
// nothing and answers 0.
std::unique_ptr<TGlimmetRenderItem> MakeOf(TGlimmetRenderClassSlot slot, TGlimmetElement* element) {
    if (const TGlimmetRenderItemMaker maker = RenderClassOf(slot)) return maker(element);
    return std::make_unique<TGlimmetRenderBlock>(element);
}

bool IsFloatedItem(const TGlimmetRenderItem* item) { return item->Element() && item->Element()->IsFloated(); }

}  // namespace

std::unique_ptr<TGlimmetRenderItem> MakeAnonymousBlock(TGlimmetElement* parent) {
    TGlimmetDocument* document = parent->Document();
    std::unique_ptr<TGlimmetHtmlTag> owned = TGlimmetHtmlTag::CreateAnonymous(parent, "display: block");
    TGlimmetElement* element = document ? document->RegisterElement(std::move(owned)) : nullptr;
    // Without a document nothing could own the element; the run then stays unwrapped.
    if (!element) return nullptr;
    return std::make_unique<TGlimmetRenderBlock>(element);
}

void NumberListItems(TGlimmetElement* firstItem) {
    TGlimmetElement* parent = firstItem->Parent();
    if (!parent) return;
    int32_t counter = ParseStart(parent->GetAttribute("start", "1"));
    bool started = false;
    for (TGlimmetElement* sibling : parent->Children()) {
        // Siblings ahead of firstItem neither get a number nor use one up.
        started = started || sibling == firstItem;
        if (!started || sibling->Css().display != D::ListItem) continue;
        // An item whose marker is not a counter gets no index but still takes a number: with start
        // 3, a counter, a non-counter and a counter item come to 3, none and 5.
        if (sibling->Css().listStyleType >= kListStyleTypeFirstCounter)
            sibling->SetAttribute("list_index", std::to_string(counter));
        counter = WrappingAdd(counter, 1);
    }
}

TGlimmetRenderItem* TGlimmetRenderBlock::Init() {
    TGlimmetElement* element = Element();
    if (element && element->Css().display == D::ListItem && element->Parent()) {
        // The search stops at the first list item among the siblings, so the list is numbered when
        // that item is prepared and not again for each later one.
        for (TGlimmetElement* sibling : element->Parent()->Children()) {
            if (sibling->Css().display != D::ListItem) continue;
            if (sibling == element) NumberListItems(element);
            break;
        }
    }

    std::vector<TGlimmetRenderItem*>& children = MutableChildren();
    for (size_t i = 0; i < children.size();) {
        TGlimmetRenderItem* child = children[i];
        TSplit split;
        if (!child->Element() || child->Element()->Css().display != D::Inline || child->Children().empty() ||
            !child->SplitInline(split)) {
            ++i;
            continue;
        }
        // The split inline is freed at the end of this pass, once its slot holds the first part.
        // With A, X, B and i at 1 the list becomes A, before, block, after, B; i stays at 1, so
        // the parts are examined in turn. A successful split must fill all three, as each is
        // dereferenced below.
        std::unique_ptr<TGlimmetRenderItem> old(child);
        TGlimmetRenderItem* parts[] = {split.before.release(), split.block.release(), split.after.release()};
        children[i] = parts[0];
        children.insert(children.begin() + static_cast<std::ptrdiff_t>(i) + 1, parts + 1, parts + 3);
        for (TGlimmetRenderItem* part : parts) part->SetParent(this);
    }

    // Floats and items without an element don't count: a block of text and floats alone still gets
    // the inline context.
    bool hasBlock = false;
    for (const TGlimmetRenderItem* child : children)
        if (child->Element() && !IsFloatedItem(child) && child->Element()->IsBlockLevel()) hasBlock = true;

    std::unique_ptr<TGlimmetRenderItem> replacement =
        MakeOf(hasBlock ? TGlimmetRenderClassSlot::BlockContext : TGlimmetRenderClassSlot::InlineContext, element);
    replacement->SetParent(Parent());
    std::vector<TGlimmetRenderItem*> moved = ReleaseChildren();
    if (!hasBlock) {
        // The list moves whole: a paragraph's words are hundreds of children.
        for (TGlimmetRenderItem* child : moved) child->SetParent(replacement.get());
        replacement->MutableChildren() = std::move(moved);
    } else {
        std::vector<std::unique_ptr<TGlimmetRenderItem>> run;
        bool runHasContent = false;
        // Closes the current inline run. A run of collapsible spaces alone is dropped, its items
        // freed by the clear; one with content goes into an anonymous block, or straight into the
        // replacement when no such block can be made.
        const auto endRun = [&] {
            std::unique_ptr<TGlimmetRenderItem> box = runHasContent ? MakeAnonymousBlock(element) : nullptr;
            for (std::unique_ptr<TGlimmetRenderItem>& item : run) {
                if (box)
                    box->AddChild(std::move(item));
                else if (runHasContent)
                    replacement->AddChild(std::move(item));
            }
            replacement->AddChild(std::move(box));
            run.clear();
            runHasContent = false;
        };
        // Text, div, space, div, text becomes anonymous block, div, div, anonymous block. A float
        // among blocks ends the run too and becomes a direct child.
        for (TGlimmetRenderItem* raw : moved) {
            std::unique_ptr<TGlimmetRenderItem> child(raw);
            const TGlimmetElement* childElement = child->Element();
            if (childElement && !IsFloatedItem(child.get()) && childElement->IsInlineLevel()) {
                runHasContent = runHasContent || !childElement->IsCollapsibleSpace();
                run.push_back(std::move(child));
                continue;
            }
            endRun();
            replacement->AddChild(std::move(child));
        }
        // Inline items after the last block have no later child to close their run.
        endRun();
    }
    // The qualified call below bypasses virtual dispatch: were the replacement the plain-block
    // fallback, its own Init would replace it again without end.
    TGlimmetRenderItem* result = replacement.release();
    // The new item registers and prepares its children as any item does.
    result->TGlimmetRenderItem::Init();
    return result;
}

}  // namespace quenvail::html
