/*
 * Gives back ends their inherited defaults: attribute lookup that puts animation first, the choice
 * to open an opacity layer, and text and image operations that do nothing until overridden.
 */
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

// The derived back end is already destroyed here, so its override of Clear is not reached; what it
// owns must go in its own destructor.
TGlimmetSvgRendererBase::~TGlimmetSvgRendererBase() { TGlimmetSvgRendererBase::Clear(); }

std::string_view TGlimmetSvgRendererBase::GetSvgAttribute(const TGlimmetXmlElement* element, std::string_view name,
                                                          std::string_view defaultText) const {
    if (element == nullptr) return defaultText;
    if (Animations != nullptr) {
        // An animated value stands whatever the element itself says, even when it has no such
        // attribute.
        if (const std::optional<std::string_view> animated = Animations->GetAnimatedValue(*element, name)) {
            // An empty animated value yields the default, without falling back to the element's
            // own attribute.
            if (!animated->empty()) return *animated;
            return defaultText;
        }
    }
    const std::string_view own = element->GetAttribute(name);
    return own.empty() ? defaultText : own;
}

void TGlimmetSvgRendererBase::DrawText(std::string_view, const TGlimmetSvgState&, float, float) {}

void TGlimmetSvgRendererBase::DrawTextRun(std::string_view text, const TGlimmetSvgState& state, float x, float y) {
    DrawText(text, state, x, y);
}

void TGlimmetSvgRendererBase::DrawImage(std::string_view, float, float, float, float) {}

void TGlimmetSvgRendererBase::ReleaseImages() {}

bool TGlimmetSvgRendererBase::BeginOpacityGroup(const TGlimmetSvgState& state) {
    // Negated so that NaN counts as opaque: 0.5 opens a layer, 1 and NaN do not.
    if (!(state.Opacity < 1)) return false;
    PushOpacity(state.Opacity);
    return true;
}

}  // namespace quenvail::html
