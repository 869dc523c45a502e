#pragma once
// The font element: color, face and size (1 to 7, or relative to 3 with a sign) become the
// colour, family and keyword size of its text.

#include <string_view>

#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

class TGlimmetElFont : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    void ApplyAttributes() override;
};

// The font-size keyword of a size attribute's value.
std::string_view FontSizeKeyword(std::string_view size);

}  // namespace quenvail::html
