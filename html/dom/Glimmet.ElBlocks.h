#pragma once
// The simple block and line elements: br is the line break, and div and p take a legacy
// align attribute as their text alignment.

#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

class TGlimmetElBreak : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    bool IsBreak() const override { return true; }
};

class TGlimmetElDiv : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    void ApplyAttributes() override;
};

class TGlimmetElPara : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    void ApplyAttributes() override;
};

}  // namespace quenvail::html
