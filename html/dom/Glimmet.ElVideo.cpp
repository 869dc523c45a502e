// The video and audio elements: an image whose picture falls back to the poster.

#include "html/dom/Glimmet.ElVideo.h"

namespace quenvail::html {

void TGlimmetElVideo::ApplyAttributes() {
    TGlimmetElImage::ApplyAttributes();
    if (src_.empty()) src_ = GetAttribute("poster", "");
}

std::string TGlimmetElVideo::DumpText() const {
    std::string text = GetTagName();
    if (!src_.empty()) text += " poster=\"" + src_ + "\"";
    return text;
}

}  // namespace quenvail::html
