#pragma once
// The body element: bgcolor and text become its background and text colours, and a body
// whose overflow would clip inside a root that does not keeps its content visible (the
// root's scrolling shows it instead).

#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

class TGlimmetElBody : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    void ComputeStyles(bool recursive) override;
    bool IsBody() const override { return true; }
    void ApplyAttributes() override;
};

}  // namespace quenvail::html
