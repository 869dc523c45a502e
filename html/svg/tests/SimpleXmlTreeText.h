#pragma once
// The tests' one-line picture of a tree: an element as tag[name=value ...]{children}, a text
// node as its text in double quotes. Written without recursion so that deep trees print too.

#include <string>
#include <vector>

#include "html/svg/Glimmet.SimpleXml.h"

namespace quenvail::html::test {

inline std::string TreeText(const TGlimmetXmlNode* root) {
    std::string out;
    struct TStep {
        const TGlimmetXmlNode* node;
        bool closing;
    };
    std::vector<TStep> steps{{root, false}};
    while (!steps.empty()) {
        const TStep step = steps.back();
        steps.pop_back();
        if (step.closing) {
            out += '}';
            continue;
        }
        const TGlimmetXmlNode* node = step.node;
        if (node->Kind == kXmlTextNode) {
            out += '"' + node->Text + '"';
            continue;
        }
        const auto* element = static_cast<const TGlimmetXmlElement*>(node);
        out += element->TagName;
        if (!element->AttrNames.empty()) {
            out += '[';
            for (size_t i = 0; i < element->AttrNames.size(); ++i) {
                if (i > 0) out += ' ';
                out += element->AttrNames[i] + '=' + element->AttrValues[i];
            }
            out += ']';
        }
        if (node->FirstChild == nullptr) continue;
        out += '{';
        steps.push_back({nullptr, true});
        std::vector<const TGlimmetXmlNode*> children;
        for (const TGlimmetXmlNode* c = node->FirstChild; c != nullptr; c = c->NextSibling) children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it) steps.push_back({*it, false});
    }
    return out;
}

}  // namespace quenvail::html::test
