// Feeds any bytes to the simple XML reader and checks what every tree must satisfy: all
// texts are valid UTF-8, no element is deeper than one level past the depth limit, every
// element has as many attribute values as names, and the links agree with each other.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "html/svg/Glimmet.SimpleXml.h"
#include "html/svg/fuzz/SvgFuzzChecks.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;
using namespace quenvail::html::fuzz;

namespace SimpleXmlFuzz {

void CheckTree(const TGlimmetXmlElement* root) {
    struct TVisit {
        const TGlimmetXmlNode* node;
        int depth;
    };
    std::vector<TVisit> pending{{root, 1}};
    while (!pending.empty()) {
        const TVisit visit = pending.back();
        pending.pop_back();
        const TGlimmetXmlNode* node = visit.node;
        Require(visit.depth <= kSimpleXmlMaxDepth + 1);
        RequireValidUtf8(node->Text);
        if (node->Kind == kXmlTextNode) {
            Require(node->FirstChild == nullptr && !node->Text.empty());
            continue;
        }
        Require(node->Kind == kXmlElementNode && node->Text.empty());
        const auto* element = static_cast<const TGlimmetXmlElement*>(node);
        Require(element->AttrNames.size() == element->AttrValues.size());
        RequireValidUtf8(element->TagName);
        for (size_t i = 0; i < element->AttrNames.size(); ++i) {
            RequireValidUtf8(element->AttrNames[i]);
            RequireValidUtf8(element->AttrValues[i]);
        }
        const TGlimmetXmlNode* previous = nullptr;
        for (const TGlimmetXmlNode* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
            Require(child->ParentNode == node && child->PreviousSibling == previous);
            previous = child;
            pending.push_back({child, visit.depth + 1});
        }
        Require(node->LastChild == previous);
    }
}

}  // namespace SimpleXmlFuzz

QUENVAIL_FUZZ_TARGET(SimpleXmlFuzz) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto document = ParseSimpleXml(input);
    if (document == nullptr) return 0;
    Require(document->DocumentElement != nullptr && document->DocumentElement->ParentNode == nullptr);
    Require(document->FirstChild == nullptr);
    CheckTree(document->DocumentElement);
    return 0;
}
