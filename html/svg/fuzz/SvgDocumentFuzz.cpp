// Loads any bytes as an SVG document and, when they load, resolves every element's style from
// its parent's as the element walk does, without recursion. Beyond not crashing (ASan, UBSan:
// a float -> int conversion of an unclamped 1e15 is caught there), every loaded document must
// satisfy: names and values valid UTF-8 and paired, no element deeper than one level past the
// reader's limit, a positive size, the id index pointing at elements of the tree under their
// own id, and every computed state within its bounds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "html/svg/Glimmet.SvgRenderer.h"
#include "html/svg/fuzz/SvgFuzzChecks.h"
#include "html/svg/tests/RecordingSvgRenderer.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;
using namespace quenvail::html::fuzz;

namespace SvgDocumentFuzz {

// Beyond the ranges, a loaded document's family name is text a shaper can take.
void CheckState(const TGlimmetSvgState& state) {
    RequireSaneState(state);
    RequireValidUtf8(state.FontFamily.Get());
}

void CheckElementTexts(const TGlimmetXmlElement& element) {
    RequireValidUtf8(element.TagName);
    Require(element.AttrNames.size() == element.AttrValues.size());
    for (size_t i = 0; i < element.AttrNames.size(); ++i) {
        RequireValidUtf8(element.AttrNames[i]);
        RequireValidUtf8(element.AttrValues[i]);
    }
}

// Depth-first over the tree with one state per level: when an element of depth d is reached,
// states[d - 1] holds its parent's state, as the walk visits a parent's children before
// anything after the parent.
void ResolveTree(test::RecordingSvgRenderer& renderer, std::unordered_set<const TGlimmetXmlElement*>& elements) {
    struct TVisit {
        const TGlimmetXmlNode* node;
        size_t depth;  // the root is at 1
    };
    std::vector<TGlimmetSvgState> states{renderer.RootState};
    std::vector<TVisit> pending;
    const auto pushChildren = [&pending](const TGlimmetXmlNode& parent, size_t depth) {
        const size_t first = pending.size();
        for (const TGlimmetXmlNode* child = parent.FirstChild; child != nullptr; child = child->NextSibling)
            pending.push_back({child, depth + 1});
        std::reverse(pending.begin() + std::ptrdiff_t(first), pending.end());  // document order
    };
    elements.insert(renderer.RootElement);
    CheckElementTexts(*renderer.RootElement);
    pushChildren(*renderer.RootElement, 1);
    while (!pending.empty()) {
        const TVisit visit = pending.back();
        pending.pop_back();
        Require(visit.depth <= size_t(kSimpleXmlMaxDepth) + 1);
        if (visit.node->Kind == kXmlTextNode) {
            RequireValidUtf8(visit.node->Text);
            continue;
        }
        const auto& element = static_cast<const TGlimmetXmlElement&>(*visit.node);
        elements.insert(&element);
        CheckElementTexts(element);
        if (states.size() < visit.depth) states.resize(visit.depth);
        renderer.ResolveElementStyle(states[visit.depth - 1], element, states[visit.depth - 2]);
        CheckState(states[visit.depth - 1]);
        pushChildren(element, visit.depth);
    }
}

}  // namespace SvgDocumentFuzz

QUENVAIL_FUZZ_TARGET(SvgDocumentFuzz) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    test::RecordingSvgRenderer renderer;
    float width = -1, height = -1;
    if (!renderer.LoadFromString(text, width, height)) {
        Require(width == 0 && height == 0 && renderer.RootElement == nullptr);
        return 0;
    }
    Require(renderer.Document != nullptr && renderer.RootElement == renderer.Document->DocumentElement);
    // The size completion ends with both sides positive, and so are the viewBox sides.
    Require(width > 0 && height > 0);
    Require(renderer.ViewBoxWidth > 0 && renderer.ViewBoxHeight > 0);
    CheckState(renderer.RootState);

    std::unordered_set<const TGlimmetXmlElement*> elements;
    ResolveTree(renderer, elements);
    for (const auto& [id, element] : renderer.ElementsById) {
        Require(elements.count(element) == 1);
        Require(element->GetAttribute("id") == id);
    }
    RequireValidUtf8(TGlimmetSvgRendererBase::CollectText(*renderer.RootElement));
    // Loading and resolving styles draw nothing.
    Require(renderer.Lines.empty());
    return 0;
}
