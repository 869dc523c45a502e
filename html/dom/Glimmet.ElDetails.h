#pragma once
// The details element folds every child but its summaries away while it is closed; its
// open attribute is read again at every hint pass. A click on a summary toggles its
// details element and goes no further.

#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

class TGlimmetElDetails : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    void ComputeStyles(bool recursive) override;
    void ApplyAttributes() override;
    bool HidesChild(const TGlimmetElement* child) const override;

    // Opens a closed element and closes an open one, with its attribute, and restyles the
    // document.
    void Toggle();
    bool IsOpen() const { return open_; }

private:
    bool open_ = false;
};

class TGlimmetElSummary : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    bool OnClick() override;
};

}  // namespace quenvail::html
