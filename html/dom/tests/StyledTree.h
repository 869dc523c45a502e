#pragma once
// A styled element tree for the cascade and computed-style tests: HTML text built with the
// test tree builder on a recording container, one author sheet parsed, indexed and applied
// from the root, and every element computed.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "html/css/Glimmet.Stylesheet.h"
#include "html/dom/tests/ElementTreeBuilder.h"
#include "html/dom/tests/RecordingContainer.h"

namespace quenvail::html::testing {

struct StyledTree {
    RecordingContainer container;  // outlives the document, which deletes its fonts
    ElementTree tree;
    TGlimmetStylesheet sheet;

    // The element whose id attribute is the text; nullptr when none.
    TGlimmetHtmlTag* ById(std::string_view id) const {
        for (TGlimmetHtmlTag* element : tree.Elements())
            if (element->GetAttribute("id", "") == id) return element;
        return nullptr;
    }
    const TGlimmetCssProperties& Css(std::string_view id) const {
        TGlimmetHtmlTag* element = ById(id);
        if (!element) throw std::runtime_error("no element " + std::string(id));
        return element->Css();
    }
};

// A generated element for SetPseudoElementFactory: an HTML tag with the internal ::before
// or ::after tag, registered with the document.
inline TGlimmetElement* MakeGeneratedElement(TGlimmetDocument* document, bool before) {
    auto element = std::make_unique<TGlimmetHtmlTag>(document);
    element->SetTagName(StringIdName(before ? psid__tag_before : psid__tag_after));
    return document->RegisterElement(std::move(element));
}

// indexed false leaves the sheet sorted but unindexed, so that every selector is tried in
// sheet order. The sheet's media are evaluated against the container's features; compute
// false leaves the elements to the caller's ComputeStyles.
inline std::unique_ptr<StyledTree> MakeStyledTree(std::string_view html, std::string_view css,
                                                  float defaultFontSize = 16, bool indexed = true,
                                                  bool compute = true) {
    auto styled = std::make_unique<StyledTree>();
    styled->container.DefaultFontSize = defaultFontSize;
    styled->container.Features.width = 800;  // the viewport
    styled->container.Features.height = 600;
    styled->tree = BuildElementTree(html, &styled->container);
    styled->sheet.Parse(css, "", 0, nullptr, true);
    if (indexed)
        styled->sheet.SortAndIndex();
    else
        SortCssSelectors(styled->sheet.Selectors);
    styled->sheet.UpdateMedia(styled->container.Features);
    styled->tree.root->ApplyStylesheet(styled->sheet);
    if (compute) styled->tree.root->ComputeStyles(true);
    return styled;
}

}  // namespace quenvail::html::testing
