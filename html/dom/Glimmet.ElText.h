#pragma once
// A run of text in the element tree. So far it holds its text and answers as text; the
// text-run behaviour (its style taken from the parent, glue rules, drawing) comes with the
// document model.

#include <string>
#include <string_view>

#include "html/dom/Glimmet.Element.h"

namespace quenvail::html {

class TGlimmetElText : public TGlimmetElement {
public:
    TGlimmetElText(TGlimmetDocument* document, std::string_view text);

    bool IsText() const override { return true; }
    void CollectText(std::string& text) const override { text += text_; }
    std::string GetDisplayText() const override { return text_; }
    std::string DumpText() const override;

    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// A run of white space.
class TGlimmetElSpace : public TGlimmetElText {
public:
    using TGlimmetElText::TGlimmetElText;

    bool IsWhiteSpace() const override { return true; }
};

}  // namespace quenvail::html
