#pragma once
// The table elements: legacy table, row and cell attributes as presentational hints, and
// the table's filter on its children. A cell reads padding, border style and rules from
// its nearest table only; layout and painting are the layout engine's.

#include <string>

#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

class TGlimmetElTable final : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    // Table sections and captions; also the elements that make no box but must stay in
    // the tree to work (style, script, template, link, hidden input). Text runs and every
    // other child are refused.
    bool AppendChild(TGlimmetElement* element) override;
    void ApplyAttributes() override;
    // The filter of AppendChild.
    static bool TakesChild(const TGlimmetElement& child);

    // What the cells read: rules lower-cased, cellpadding and border as written.
    std::string Rules;
    std::string CellPadding;
    std::string Border;
};

class TGlimmetElTr : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    void ApplyAttributes() override;
};

// Both td and th.
class TGlimmetElTd : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    void ApplyAttributes() override;
};

}  // namespace quenvail::html
