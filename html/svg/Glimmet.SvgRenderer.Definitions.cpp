// The walk over a loaded tree that registers ids, style sheets and animation elements, and the
// text content of an element. Both follow the tree's own links instead of recursing, so the
// depth of a tree built by hand never deepens the call stack.
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

namespace {

// The node after `node` in document order inside the subtree of `top` (null at its end);
// with `enter` false the children of `node` are passed over.
const TGlimmetXmlNode* NextInSubtree(const TGlimmetXmlNode* node, const TGlimmetXmlNode* top, bool enter) {
    if (enter && node->FirstChild != nullptr) return node->FirstChild;
    while (node != top) {
        if (node->NextSibling != nullptr) return node->NextSibling;
        node = node->ParentNode;
    }
    return nullptr;
}

const TGlimmetXmlElement* AsElement(const TGlimmetXmlNode* node) {
    return node->Kind == kXmlElementNode ? static_cast<const TGlimmetXmlElement*>(node) : nullptr;
}

// The kind AddAnimation takes for an animation element's tag, or -1.
int AnimationKind(std::string_view tag) {
    if (tag == "animate") return 0;
    if (tag == "animatetransform") return 1;
    if (tag == "set") return 2;
    return -1;
}

bool IsSkippedByText(std::string_view tag) { return tag == "desc" || tag == "title" || tag == "metadata"; }

bool IsBlankText(std::string_view text) { return TrimSvgBlanks(text).empty(); }

}  // namespace

void TGlimmetSvgRendererBase::CollectDefinitions(const TGlimmetXmlElement& top) {
    // The style sheets first, in document order: their rules reach the stops of the gradients
    // read below wherever a sheet stands.
    for (const TGlimmetXmlNode* node = &top; node != nullptr; node = NextInSubtree(node, &top, true)) {
        const TGlimmetXmlElement* element = AsElement(node);
        if (element == nullptr || element == &top || ElementTagName(*element) != "style") continue;
        const std::string sheet = CollectText(*element);
        if (!sheet.empty()) ParseStyleSheet(sheet);
    }
    for (const TGlimmetXmlNode* node = &top; node != nullptr; node = NextInSubtree(node, &top, true)) {
        const TGlimmetXmlElement* element = AsElement(node);
        if (element == nullptr) continue;
        if (element != &top) {
            // What the element's tag asks of it as a child.
            const std::string_view tag = ElementTagName(*element);
            const auto& parent = static_cast<const TGlimmetXmlElement&>(*element->ParentNode);
            if (tag == "defs") {
                CollectDefsGradients(*element);
            } else if (tag == "lineargradient" || tag == "radialgradient") {
                ParseGradientElement(*element, tag == "radialgradient");
            } else if (const int kind = AnimationKind(tag); kind >= 0) {
                AddAnimation(*element, parent, kind);
            }
        }
        const std::string_view id = element->GetAttribute("id");
        if (!id.empty()) ElementsById.insert_or_assign(std::string(id), element);
    }
}

std::string TGlimmetSvgRendererBase::CollectText(const TGlimmetXmlElement& top) {
    std::string text;
    const TGlimmetXmlNode* node = &top;
    while (node != nullptr) {
        bool enter = true;
        if (const TGlimmetXmlElement* element = AsElement(node)) {
            enter = element == &top || !IsSkippedByText(ElementTagName(*element));
        } else if (!IsBlankText(node->Text)) {
            text += node->Text;
        }
        node = NextInSubtree(node, &top, enter);
    }
    return text;
}

}  // namespace quenvail::html
