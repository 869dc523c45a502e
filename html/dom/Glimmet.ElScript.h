#pragma once
// The script and style elements: not styled elements, never displayed. A script keeps its
// source text and nothing else (scripts never run); a style element keeps its text children
// and its media, and queues its sheet with the document each time hints are applied.

#include <string>
#include <string_view>
#include <vector>

#include "html/dom/Glimmet.Element.h"

namespace quenvail::html {

class TGlimmetElScript : public TGlimmetElement {
public:
    using TGlimmetElement::TGlimmetElement;

    // Takes the child's text; the child itself is not attached.
    bool AppendChild(TGlimmetElement* element) override;
    int32_t GetTag() const override;
    std::string GetTagName() const override { return "script"; }
    void ApplyAttributes() override {}
    std::unique_ptr<TGlimmetRenderItem> CreateRenderItem(TGlimmetRenderItem* parent) override;

    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

class TGlimmetElStyle : public TGlimmetElement {
public:
    using TGlimmetElement::TGlimmetElement;

    // Text elements only; they are kept, not attached.
    bool AppendChild(TGlimmetElement* element) override;
    int32_t GetTag() const override;
    std::string GetTagName() const override { return "style"; }
    // Only media is kept.
    void SetAttribute(std::string_view name, std::string_view value) override;
    void ComputeStyles(bool recursive) override;
    void ApplyAttributes() override;

    const std::string& Media() const { return media_; }
    // The sheet: the texts of the text children in order.
    std::string Text() const;

private:
    std::vector<TGlimmetElement*> textChildren_;  // owned by the document
    std::string media_;
};

}  // namespace quenvail::html
