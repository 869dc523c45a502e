#pragma once
// A comment of the page: it keeps its text, gives it to its parent's collected text and
// takes no part in styling or layout.

#include <string>
#include <string_view>

#include "html/dom/Glimmet.Element.h"

namespace quenvail::html {

class TGlimmetElComment : public TGlimmetElement {
public:
    using TGlimmetElement::TGlimmetElement;

    void AppendData(std::string_view text) override { text_ += text; }
    bool IsComment() const override { return true; }
    void CollectText(std::string& text) const override { text += text_; }
    std::unique_ptr<TGlimmetRenderItem> CreateRenderItem(TGlimmetRenderItem* parent) override;

    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

}  // namespace quenvail::html
