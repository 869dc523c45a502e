#pragma once
// The elements that talk to the host: a link brings its style sheet through the container
// (or is reported as a plain link), the document's title sets the caption, and a base sets
// the base URL. Each does its work when the presentational hints are applied, so that
// every full restyle does it again in document order.

#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

class TGlimmetElLink : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    void ApplyAttributes() override;
};

class TGlimmetElTitle : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    void ApplyAttributes() override;
};

class TGlimmetElBase : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    void ApplyAttributes() override;
};

}  // namespace quenvail::html
