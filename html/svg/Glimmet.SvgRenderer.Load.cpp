// Loading: placeholder until the loader lands.
#include "html/svg/Glimmet.SvgRenderer.h"

namespace quenvail::html {

bool TGlimmetSvgRendererBase::LoadFromString(std::string_view, float& width, float& height) {
    width = height = 0;
    return false;
}
bool TGlimmetSvgRendererBase::LoadFromBuffer(const void*, int64_t, float& width, float& height) {
    width = height = 0;
    return false;
}
float TGlimmetSvgRendererBase::AspectRatio() const { return 0; }
void TGlimmetSvgRendererBase::SetCurrentColor(const TGlimmetWebColor&) {}
void TGlimmetSvgRendererBase::SetAnimationTime(double) {}
void TGlimmetSvgRendererBase::Clear() {
    Document.reset();
    RootElement = nullptr;
}
void TGlimmetSvgRendererBase::CollectDefinitions(const TGlimmetXmlElement&) {}
std::string TGlimmetSvgRendererBase::CollectText(const TGlimmetXmlElement&) { return {}; }

}  // namespace quenvail::html
