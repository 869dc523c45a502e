#pragma once
// The list elements: the legacy type attribute picks the marker style (exact letters for
// ol, names in any case for ul), and align the text alignment.

#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

class TGlimmetElOl : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    void ApplyAttributes() override;
};

class TGlimmetElUl : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    void ApplyAttributes() override;
};

}  // namespace quenvail::html
