// Arbitrary bytes as a style sheet and as the style attribute of some elements of a small
// fixed document; every element is resolved from its parent's state. Beyond not crashing,
// the resolved values must keep their ranges, and the parsed rules must give what parsing
// each element's declaration text gives.
//
// Input: two bytes choosing where the sheet ends, then the sheet, then the style attribute.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/svg/Glimmet.SimpleXml.h"
#include "html/svg/Glimmet.SvgDeclarations.h"
#include "html/svg/Glimmet.SvgRenderer.h"
#include "html/svg/fuzz/SvgFuzzChecks.h"
#include "html/svg/Glimmet.SvgNullRenderer.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;
using namespace quenvail::html::fuzz;

namespace SvgStyleSheetFuzz {

constexpr std::string_view kDocument =
    R"(<svg font-size="20" class="root"><g class="a b" id="g" opacity="0.5" style="">)"
    R"(<rect class="icon A" id="r" style="" fill="url(#grad) red" stroke="context-stroke"/>)"
    R"(<text id="t" xml:space="preserve" style="" font-size="150%">x<tspan class="b" style="">y</tspan></text>)"
    R"(</g><linearGradient id="grad"/><circle id="R" class="a" style=""/></svg>)";

void SetStyleAttributes(TGlimmetXmlElement& element, std::string_view style) {
    for (size_t i = 0; i < element.AttrNames.size(); ++i)
        if (element.AttrNames[i] == "style") element.AttrValues[i].assign(style);
}

// Every resolved property holds in the declared values what the text gives it.
void RequireSameResolvedProperties(const TGlimmetSvgProperties& fromText, const TGlimmetSvgDeclaredValues& declared) {
    for (size_t slot = 0; slot < kSvgResolvedPropertyNames.size(); ++slot)
        Require(TGlimmetSvgRendererBase::LookupProperty(fromText, kSvgResolvedPropertyNames[slot]) == declared[slot]);
}

}  // namespace SvgStyleSheetFuzz

QUENVAIL_FUZZ_TARGET(SvgStyleSheetFuzz) {
    if (size < 2) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const size_t split = (size_t(data[0]) | size_t(data[1]) << 8) % (rest.size() + 1);
    const std::string_view sheet = rest.substr(0, split);
    const std::string_view style = rest.substr(split);

    static const std::unique_ptr<TGlimmetXmlDocument> document = ParseSimpleXml(kDocument);
    static std::vector<TGlimmetXmlElement*> elements;  // document order, parents first
    if (elements.empty()) {
        std::vector<TGlimmetXmlElement*> stack{document->DocumentElement};
        while (!stack.empty()) {
            TGlimmetXmlElement* element = stack.back();
            stack.pop_back();
            elements.push_back(element);
            for (TGlimmetXmlNode* n = element->LastChild; n != nullptr; n = n->PreviousSibling)
                if (n->Kind == kXmlElementNode) stack.push_back(static_cast<TGlimmetXmlElement*>(n));
        }
    }
    for (TGlimmetXmlElement* element : elements) SetStyleAttributes(*element, style);

    TGlimmetSvgNullRenderer renderer;
    renderer.HasContextStroke = (data[0] & 1) != 0;
    renderer.ContextStroke = MakeWebColor(1, 2, 3, 255);
    for (const TGlimmetXmlElement* element : elements)
        if (const std::string_view id = element->GetAttribute("id"); !id.empty())
            renderer.ElementsById[std::string(id)] = element;
    renderer.ParseStyleSheet(sheet);

    std::vector<std::pair<const TGlimmetXmlElement*, TGlimmetSvgState>> states;
    for (const TGlimmetXmlElement* element : elements) {
        const TGlimmetSvgState* parent = &renderer.BaseState;
        for (const auto& [done, state] : states)
            if (done == element->ParentNode) parent = &state;
        TGlimmetSvgState state;
        renderer.ResolveElementStyle(state, *element, *parent);
        RequireSaneState(state);

        TGlimmetSvgProperties fromText;
        TGlimmetSvgRendererBase::ParseDeclarations(fromText, renderer.CollectElementStyle(*element));
        RequireSameResolvedProperties(fromText, renderer.DeclaredValues);
        states.emplace_back(element, std::move(state));
    }
    return 0;
}
