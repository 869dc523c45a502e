#pragma once
// What the renderer asks of a document's animations while it reads attributes and resolves
// styles: the value an animation currently gives an attribute, and the animated properties of
// an element. The animation engine implements it; a renderer without animations holds none.

#include <optional>
#include <string_view>

#include "html/svg/Glimmet.SvgProperties.h"

namespace quenvail::html {

class TGlimmetXmlElement;

class TGlimmetSvgAnimationSet {
public:
    virtual ~TGlimmetSvgAnimationSet() = default;

    // The value of the last sampling for that attribute name (case-sensitive) on the element,
    // when an animation gives it one. The text stays valid until the next sampling.
    [[nodiscard]] virtual std::optional<std::string_view> GetAnimatedValue(const TGlimmetXmlElement& element,
                                                                           std::string_view name) const = 0;
    // Stores the current value of each of the element's animations that has one under its
    // lower-case attribute name, replacing what is there (a later animation wins).
    virtual void ApplyAnimatedStyle(const TGlimmetXmlElement& element, TGlimmetSvgProperties& properties) const = 0;
    [[nodiscard]] virtual bool HasAnimationsFor(const TGlimmetXmlElement& element) const = 0;
};

}  // namespace quenvail::html
