#include "html/dom/Glimmet.ElText.h"

namespace quenvail::html {

TGlimmetElText::TGlimmetElText(TGlimmetDocument* document, std::string_view text)
    : TGlimmetElement(document), text_(text) {
    Css().display = TGlimmetDisplay::InlineText;
}

std::string TGlimmetElText::DumpText() const { return "text: \"" + text_ + "\""; }

}  // namespace quenvail::html
