#pragma once
// Builds an element tree from HTML text for the element tests: ParseHtmlDocument's nodes
// become TGlimmetHtmlTag elements with their attributes set in source order, text and
// comments become small doubles. The root element gets the root pseudo-class, as the
// document gives it.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/base/Glimmet.StringIds.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.HtmlParser.h"
#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html::testing {

// A run of text: inline text, collected as it is.
class TextDouble : public TGlimmetElement {
public:
    TextDouble(TGlimmetDocument* document, std::string text) : TGlimmetElement(document), text_(std::move(text)) {
        WritableCss().display = TGlimmetDisplay::InlineText;
    }
    bool IsText() const override { return true; }
    bool IsWhiteSpace() const override { return text_.find_first_not_of(" \t\n\r\f") == std::string::npos; }
    void CollectText(std::string& text) const override { text += text_; }

private:
    std::string text_;
};

class CommentDouble : public TGlimmetElement {
public:
    explicit CommentDouble(TGlimmetDocument* document) : TGlimmetElement(document) {}
    bool IsComment() const override { return true; }
};

struct ElementTree {
    std::unique_ptr<TGlimmetDocument> document;
    TGlimmetHtmlTag* root = nullptr;  // the html element

    // Elements in document order (pre-order), text and comments left out.
    std::vector<TGlimmetHtmlTag*> Elements() const {
        std::vector<TGlimmetHtmlTag*> out;
        std::vector<TGlimmetElement*> pending{root};
        while (!pending.empty()) {
            TGlimmetElement* element = pending.back();
            pending.pop_back();
            if (auto* tag = dynamic_cast<TGlimmetHtmlTag*>(element)) out.push_back(tag);
            pending.insert(pending.end(), element->Children().rbegin(), element->Children().rend());
        }
        return out;
    }
};

// What SelectElements selects from the root, in document order: each element's id, or its
// tag name when it has none, joined by spaces.
inline std::string SelectedNames(const ElementTree& tree, const TGlimmetCssSelector& selector) {
    std::vector<TGlimmetElement*> found;
    tree.root->SelectElements(selector, found);
    std::string out;
    for (const TGlimmetElement* element : found) {
        if (!out.empty()) out += " ";
        const std::string id = element->GetAttribute("id", "");
        out += id.empty() ? element->GetTagName() : id;
    }
    return out;
}

inline TGlimmetHtmlTag* AddTag(TGlimmetDocument& document, TGlimmetElement* parent, std::string_view name) {
    auto* tag = static_cast<TGlimmetHtmlTag*>(document.RegisterElement(std::make_unique<TGlimmetHtmlTag>(&document)));
    tag->SetTagName(name);
    tag->WritableCss().display = TGlimmetDisplay::Block;
    if (parent) parent->AppendChild(tag);
    return tag;
}

inline ElementTree BuildElementTree(std::string_view html, TGlimmetContainer* container = nullptr) {
    const auto parsed = ParseHtmlDocument(html);
    ElementTree tree;
    tree.document = std::make_unique<TGlimmetDocument>(container, parsed->quirksMode);
    TGlimmetDocument& document = *tree.document;
    std::vector<std::pair<const TGlimmetHtmlNode*, TGlimmetElement*>> pending;
    for (auto it = parsed->Children().rbegin(); it != parsed->Children().rend(); ++it)
        pending.emplace_back(it->get(), nullptr);
    while (!pending.empty()) {
        const auto [node, parent] = pending.back();
        pending.pop_back();
        TGlimmetElement* element = nullptr;
        switch (node->kind) {
        case TGlimmetHtmlNodeKind::nkElement: {
            TGlimmetHtmlTag* tag = AddTag(document, parent, node->name);
            for (const TGlimmetHtmlAttribute& attribute : node->attributes) tag->SetAttribute(attribute.name, attribute.value);
            if (!parent) {
                if (tree.root) continue;  // only the html element is kept at the top
                tree.root = tag;
                document.SetRoot(tag);
                tag->SetPseudoClass(psid_root, true);
            }
            element = tag;
            break;
        }
        case TGlimmetHtmlNodeKind::nkText:
        case TGlimmetHtmlNodeKind::nkWhitespace:
            if (!parent) continue;
            element = document.RegisterElement(std::make_unique<TextDouble>(&document, node->text));
            parent->AppendChild(element);
            continue;
        case TGlimmetHtmlNodeKind::nkComment:
            if (!parent) continue;
            parent->AppendChild(document.RegisterElement(std::make_unique<CommentDouble>(&document)));
            continue;
        default: continue;
        }
        for (auto it = node->Children().rbegin(); it != node->Children().rend(); ++it)
            pending.emplace_back(it->get(), element);
    }
    return tree;
}

}  // namespace quenvail::html::testing
