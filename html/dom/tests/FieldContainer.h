#pragma once
// The recording container with one more element class: a "field" takes the focus when it is
// pressed, as form controls do, and logs the focus changes, keys and characters that reach it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.HtmlTag.h"
#include "html/dom/tests/RecordingContainer.h"

namespace quenvail::html::testing {

// A focusable element that takes the focus on a press, as form controls do.
class FieldElement : public TGlimmetHtmlTag {
public:
    FieldElement(TGlimmetDocument* document, std::vector<std::string>& log) : TGlimmetHtmlTag(document), log_(log) {}
    bool IsFocusable() const override { return true; }
    void OnFocus() override { log_.push_back("OnFocus " + GetAttribute("id", "")); }
    void OnBlur() override { log_.push_back("OnBlur " + GetAttribute("id", "")); }
    bool OnLButtonDown() override {
        Document()->SetFocus(this);
        return TGlimmetHtmlTag::OnLButtonDown();
    }
    bool OnKeyDown(uint16_t key, uint32_t shift) override {
        log_.push_back("OnKeyDown " + std::to_string(key) + " " + std::to_string(shift));
        return true;
    }
    bool OnChar(std::string_view character) override {
        log_.push_back("OnChar " + std::string(character));
        return true;
    }
    bool OnDblClick() override { return true; }
    bool OnMouseMove(float, float) override { return true; }

private:
    std::vector<std::string>& log_;
};

class FieldContainer : public RecordingContainer {
public:
    std::unique_ptr<TGlimmetElement> CreateElement(std::string_view tagName, const TGlimmetHtmlAttributes& attributes,
                                                   TGlimmetDocument* document) override {
        if (tagName == "field") return std::make_unique<FieldElement>(document, Log);
        return RecordingContainer::CreateElement(tagName, attributes, document);
    }
};

}  // namespace quenvail::html::testing
