/*
 * Connects the element code to the concrete render classes. RegisterLayoutClasses puts one maker
 * function into each of four class slots and installs MakeItem as the general factory, which picks
 * a class from the requested kind and, for inline items, from the element's display value.
 */
#include "html/layout/Glimmet.LayoutClasses.h"

#include <memory>

#include "html/dom/Glimmet.Element.h"
#include "html/layout/Glimmet.RenderBlock.h"
#include "html/layout/Glimmet.RenderBlockContext.h"
#include "html/layout/Glimmet.RenderFlex.h"
#include "html/layout/Glimmet.RenderGrid.h"
#include "html/layout/Glimmet.RenderImage.h"
#include "html/layout/Glimmet.RenderInline.h"
#include "html/layout/Glimmet.RenderInlineContext.h"
#include "html/layout/Glimmet.RenderTable.h"

namespace quenvail::html {

namespace {

template <typename TItem>
std::unique_ptr<TGlimmetRenderItem> Make(TGlimmetElement* element) {
    // Stops the build when a render class needs a stricter alignment than the item arena's records
    // have.
    static_assert(alignof(TItem) <= TGlimmetRenderItemArena::kRecordAlignment);
    return std::make_unique<TItem>(element);
}

// The classes built so far; the other kinds stay plain items until theirs exist.
std::unique_ptr<TGlimmetRenderItem> MakeItem(TGlimmetRenderClass kind, TGlimmetElement* element) {
    if (kind == TGlimmetRenderClass::Block) return Make<TGlimmetRenderBlock>(element);
    if (kind == TGlimmetRenderClass::Inline) {
        // The element may be null here; such an inline item becomes a TGlimmetRenderInline, since
        // there is no display value to look at.
        if (element && element->Css().display == TGlimmetDisplay::InlineText) return Make<TGlimmetRenderText>(element);
        return Make<TGlimmetRenderInline>(element);
    }
    if (kind == TGlimmetRenderClass::Table) return Make<TGlimmetRenderTable>(element);
    if (kind == TGlimmetRenderClass::TablePart) return Make<TGlimmetRenderTablePart>(element);
    if (kind == TGlimmetRenderClass::TableRow) return Make<TGlimmetRenderTableRow>(element);
    if (kind == TGlimmetRenderClass::Flex) return Make<TGlimmetRenderFlex>(element);
    // The grid class is looked up in its slot on each call instead of being named here. While the
    // slot is empty, control falls through to the plain item below.
    if (kind == TGlimmetRenderClass::Grid)
        if (const TGlimmetRenderItemMaker grid = RenderClassOf(TGlimmetRenderClassSlot::Grid)) return grid(element);
    return std::make_unique<TGlimmetRenderItem>(element);
}

}  // namespace

void RegisterLayoutClasses() {
    SetRenderClass(TGlimmetRenderClassSlot::BlockContext, &Make<TGlimmetRenderBlockContext>);
    SetRenderClass(TGlimmetRenderClassSlot::InlineContext, &Make<TGlimmetRenderInlineContext>);
    SetRenderClass(TGlimmetRenderClassSlot::Image, &Make<TGlimmetRenderImage>);
    SetRenderClass(TGlimmetRenderClassSlot::Grid, &Make<TGlimmetRenderGrid>);
    SetRenderItemFactory(&MakeItem);
}

}  // namespace quenvail::html
