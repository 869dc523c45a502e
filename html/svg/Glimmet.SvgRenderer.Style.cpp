// Style resolution: placeholder until the resolver lands.
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

void TGlimmetSvgRendererBase::ResolveElementStyle(TGlimmetSvgState& state, const TGlimmetXmlElement&,
                                                  const TGlimmetSvgState& parent) {
    state = parent;
}
std::string TGlimmetSvgRendererBase::CollectElementStyle(const TGlimmetXmlElement&) const { return {}; }
void TGlimmetSvgRendererBase::ParseDeclarations(TGlimmetSvgProperties&, std::string_view) {}
std::string_view TGlimmetSvgRendererBase::FindDeclaration(std::string_view, std::string_view) { return {}; }
std::string_view TGlimmetSvgRendererBase::LookupProperty(const TGlimmetSvgProperties&, std::string_view) { return {}; }
void TGlimmetSvgRendererBase::ParseStyleSheet(std::string_view) {}
void TGlimmetSvgRendererBase::AddStyleRule(std::string_view, std::string_view) {}
void TGlimmetSvgRendererBase::ParseFontShorthand(std::string_view, TGlimmetSvgState&) {}
std::string TGlimmetSvgRendererBase::ExtractFontFamily(std::string_view) { return {}; }

void TGlimmetSvgStyleRules::Add(TGlimmetSvgSelectorKind, std::string_view, std::string_view, std::string_view) {}
const TGlimmetSvgRuleEntry* TGlimmetSvgStyleRules::Find(TGlimmetSvgSelectorKind, std::string_view,
                                                        std::string_view) const {
    return nullptr;
}
bool TGlimmetSvgStyleRules::Empty() const { return true; }
void TGlimmetSvgStyleRules::Clear() {}

}  // namespace quenvail::html
