#pragma once
// A parsed SVG document set up the way loading sets it up for style resolution: every
// element with an id in ElementsById (the last wins) and the text of every style element
// handed to ParseStyleSheet in document order. Resolve computes an element's state along its
// ancestors from the initial state.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/svg/Glimmet.SimpleXml.h"
#include "html/svg/tests/RecordingSvgRenderer.h"

namespace quenvail::html::test {

class StyledSvgDocument {
public:
    explicit StyledSvgDocument(std::string_view svg) : document_(ParseSimpleXml(svg)) {
        if (document_ == nullptr) {
            ADD_FAILURE() << "not a document: " << svg;
            return;
        }
        Renderer.Document.reset();  // the renderer does not own the test's tree
        Renderer.RootElement = document_->DocumentElement;
        std::vector<const TGlimmetXmlElement*> stack{document_->DocumentElement};
        std::vector<const TGlimmetXmlElement*> order;
        while (!stack.empty()) {
            const TGlimmetXmlElement* element = stack.back();
            stack.pop_back();
            order.push_back(element);
            std::vector<const TGlimmetXmlElement*> children;
            for (const TGlimmetXmlNode* n = element->FirstChild; n != nullptr; n = n->NextSibling)
                if (n->Kind == kXmlElementNode) children.push_back(static_cast<const TGlimmetXmlElement*>(n));
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
        for (const TGlimmetXmlElement* element : order) {
            Elements.push_back(element);
            if (const std::string_view id = element->GetAttribute("id"); !id.empty())
                Renderer.ElementsById[std::string(id)] = element;
            if (element->TagName == "style") {
                std::string sheet;
                for (const TGlimmetXmlNode* n = element->FirstChild; n != nullptr; n = n->NextSibling)
                    if (n->Kind == kXmlTextNode) sheet += n->Text;
                Renderer.ParseStyleSheet(sheet);
            }
        }
    }

    // The first element with that id in document order, or null.
    [[nodiscard]] const TGlimmetXmlElement* ById(std::string_view id) const {
        for (const TGlimmetXmlElement* element : Elements)
            if (element->GetAttribute("id") == id) return element;
        return nullptr;
    }

    [[nodiscard]] TGlimmetSvgState Resolve(const TGlimmetXmlElement& element) {
        std::vector<const TGlimmetXmlElement*> chain;
        for (const TGlimmetXmlNode* n = &element; n != nullptr; n = n->ParentNode)
            chain.push_back(static_cast<const TGlimmetXmlElement*>(n));
        TGlimmetSvgState state;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            TGlimmetSvgState child;
            Renderer.ResolveElementStyle(child, **it, state);
            state = std::move(child);
        }
        return state;
    }

    [[nodiscard]] TGlimmetSvgState Resolve(std::string_view id) {
        const TGlimmetXmlElement* element = ById(id);
        if (element == nullptr) {
            ADD_FAILURE() << "no element with the id " << id;
            return {};
        }
        return Resolve(*element);
    }

    RecordingSvgRenderer Renderer;
    std::vector<const TGlimmetXmlElement*> Elements;  // document order

private:
    std::unique_ptr<TGlimmetXmlDocument> document_;
};

// "none", "url(#id)" or the colour, as RecordingSvgRenderer::PaintText writes a fill.
inline std::string FillText(const TGlimmetSvgState& state) {
    if (!state.HasFill) return "none";
    if (!state.FillServerId.empty()) return "url(#" + state.FillServerId + ")";
    return ColorText(state.FillColor);
}

// A document with one style element holding the sheet, followed by the body.
inline std::string WithSheet(std::string_view sheet, std::string_view body) {
    return "<svg><style>" + std::string(sheet) + "</style>" + std::string(body) + "</svg>";
}

}  // namespace quenvail::html::test
