#pragma once
// The hr element: size, noshade, color and width become the rule's height, solid border,
// colours and width.

#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

class TGlimmetElHr : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    void ApplyAttributes() override;
};

}  // namespace quenvail::html
