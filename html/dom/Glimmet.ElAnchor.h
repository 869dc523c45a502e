#pragma once
// An a element: it matches :link while it has a non-empty href, and a click on it reports
// the href to the host before the click bubbles on.

#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

class TGlimmetElAnchor : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    void ApplyStylesheet(TGlimmetStylesheet& sheet) override;
    bool OnClick() override;
};

}  // namespace quenvail::html
