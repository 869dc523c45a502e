#include "html/svg/Glimmet.SimpleXml.h"

#include <vector>

namespace quenvail::html {

namespace {

// Detaches the children of node and deletes them, descendants first found on an explicit
// stack, so that a deep tree is freed in constant call depth.
void FreeChildren(TGlimmetXmlNode& node) {
    std::vector<TGlimmetXmlNode*> pending;
    for (TGlimmetXmlNode* child = node.FirstChild; child != nullptr; child = child->NextSibling)
        pending.push_back(child);
    node.FirstChild = nullptr;
    node.LastChild = nullptr;
    while (!pending.empty()) {
        TGlimmetXmlNode* current = pending.back();
        pending.pop_back();
        for (TGlimmetXmlNode* child = current->FirstChild; child != nullptr; child = child->NextSibling)
            pending.push_back(child);
        current->FirstChild = nullptr;
        current->LastChild = nullptr;
        delete current;  // has no children left: its destructor does not descend
    }
}

}  // namespace

TGlimmetXmlNode::~TGlimmetXmlNode() { FreeChildren(*this); }

void TGlimmetXmlNode::AppendChild(TGlimmetXmlNode* child) {
    if (LastChild != nullptr)
        LastChild->NextSibling = child;
    else
        FirstChild = child;
    child->PreviousSibling = LastChild;
    LastChild = child;
    child->ParentNode = this;
}

TGlimmetXmlElement::~TGlimmetXmlElement() {
    AttrValues.clear();
    AttrNames.clear();
    FreeChildren(*this);
}

std::string_view TGlimmetXmlElement::GetAttribute(std::string_view name) const {
    for (size_t i = 0; i < AttrNames.size(); ++i)
        if (AttrNames[i] == name) return AttrValues[i];
    return {};
}

TGlimmetXmlDocument::~TGlimmetXmlDocument() { delete DocumentElement; }

}  // namespace quenvail::html
