// Property values read outside the element walk, where no parent state is at hand: the value
// one element declares, the value of a property that is inherited only when it says so (the
// stops of a gradient), and the colour that currentColor stands for on an element.
#include "html/svg/Glimmet.SvgAnimationSet.h"
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

namespace {

const TGlimmetXmlElement* ParentElement(const TGlimmetXmlElement& element) {
    const TGlimmetXmlNode* parent = element.ParentNode;
    return parent != nullptr && parent->Kind == kXmlElementNode ? static_cast<const TGlimmetXmlElement*>(parent)
                                                                 : nullptr;
}

// The element's own value of a property: an animated value beats the declared one.
std::string OwnValue(const TGlimmetSvgRendererBase& renderer, const TGlimmetSvgAnimationSet* animations,
                     const TGlimmetXmlElement& element, std::string_view name) {
    if (animations != nullptr)
        if (const auto animated = animations->GetAnimatedValue(element, name); animated && !animated->empty())
            return std::string(*animated);
    return renderer.DeclaredValue(element, name);
}

}  // namespace

std::string TGlimmetSvgRendererBase::DeclaredValue(const TGlimmetXmlElement& element, std::string_view name) const {
    const std::string declarations = CollectElementStyle(element);
    const std::string_view declared = FindDeclaration(declarations, name);
    return std::string(declared.empty() ? GetSvgAttribute(&element, name) : declared);
}

std::string TGlimmetSvgRendererBase::CascadedValue(const TGlimmetXmlElement& element, std::string_view name) const {
    for (const TGlimmetXmlElement* at = &element; at != nullptr; at = ParentElement(*at)) {
        std::string value = OwnValue(*this, Animations.get(), *at, name);
        if (value != "inherit") return value;
    }
    return {};
}

TGlimmetWebColor TGlimmetSvgRendererBase::ElementCurrentColor(const TGlimmetXmlElement& element) const {
    // As the walk resolves color: a value that is no colour (currentColor included) leaves the
    // parent's.
    for (const TGlimmetXmlElement* at = &element; at != nullptr; at = ParentElement(*at)) {
        const std::string value = OwnValue(*this, Animations.get(), *at, "color");
        if (TGlimmetWebColor colour; value != "inherit" && ParseSvgColor(value, colour) && !colour.isCurrentColor)
            return colour;
    }
    TGlimmetWebColor colour = BaseState.CurrentColor;
    colour.isCurrentColor = false;
    return colour;
}

}  // namespace quenvail::html
