// Builds a document from fuzz bytes with a small fixed user sheet, restyles it, replaces
// one element's children by a fragment of more fuzz bytes (which restyles again), lays it
// out and paints it, and checks the document's ownership after each step.
//
// Input: a set-up byte (the element whose children are replaced, modulo the element count),
// then the page's text up to the first NUL byte, then the fragment's text.
// Checks: every element is registered once; each child of a registered element names that
// element as its parent and is registered, but for the children of generated ::before and
// ::after elements, which never are; every render item shows one of these elements and
// names its item as its parent.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElBeforeAfter.h"
#include "html/dom/tests/RecordingContainer.h"
#include "html/layout/Glimmet.RenderItem.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace DocumentFuzz {

using quenvail::fuzzing::Require;

constexpr std::string_view kUserSheet =
    "p::before { content: 'x' url(a.png) } li::after { content: 'y' attr(title) } td { display: table-cell } "
    "@media (min-width: 700px) { div { display: table-row } } span { display: table } * { margin: 1em 2vw }";

void CheckDocument(const TGlimmetDocument& document) {
    std::unordered_set<const TGlimmetElement*> registered;
    document.ForEachElement([&](const TGlimmetElement* element) { Require(registered.insert(element).second); });
    // The children of a generated element are its own, never the document's.
    std::unordered_set<const TGlimmetElement*> generatedChildren;
    for (const TGlimmetElement* element : registered) {
        const bool generated = dynamic_cast<const TGlimmetElBeforeAfterBase*>(element) != nullptr;
        for (const TGlimmetElement* child : element->Children()) {
            Require(registered.contains(child) != generated && child->Parent() == element);
            if (generated) generatedChildren.insert(child);
        }
    }
    if (document.Root()) Require(registered.contains(document.Root()));
    std::vector<const TGlimmetRenderItem*> items;
    if (const TGlimmetRenderItem* root = document.RootRenderItem()) items.push_back(root);
    while (!items.empty()) {
        const TGlimmetRenderItem* item = items.back();
        items.pop_back();
        Require(registered.contains(item->Element()) || generatedChildren.contains(item->Element()));
        for (const TGlimmetRenderItem* child : item->Children()) {
            Require(child->Parent() == item);
            items.push_back(child);
        }
    }
}

}  // namespace DocumentFuzz

QUENVAIL_FUZZ_TARGET(DocumentFuzz) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t cut = input.find('\0');
    const std::string_view page = input.substr(0, cut);
    const std::string_view fragment = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    RegisterGeneratedContent();
    testing::RecordingContainer container;
    container.Features.width = 800;
    container.Features.height = 600;
    auto document = TGlimmetDocument::CreateFromString(page, &container, "", kUserSheet);
    CheckDocument(*document);
    document->Restyle();
    CheckDocument(*document);

    std::vector<TGlimmetElement*> elements;
    document->ForEachElement([&](TGlimmetElement* element) { elements.push_back(element); });
    if (!elements.empty()) {
        document->SetInnerHtml(elements[data[0] % elements.size()], fragment);
        CheckDocument(*document);
    }
    // Layout and painting, once as built and once after a rebuild of the marked tree.
    document->Render(600);
    document->Draw(nullptr, 0, 0, MakePosition(0, 0, 800, 600));
    document->MarkDirty();
    document->Render(300);
    CheckDocument(*document);
    document.reset();
    SetPseudoElementFactory(nullptr);
    return 0;
}
