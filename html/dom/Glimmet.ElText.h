#pragma once
// The leaves of the element tree: a word run (TGlimmetElText) and a white-space run
// (TGlimmetElSpace), as the container cut a text node. A run takes its style from its
// parent, measures itself through the container, paints its text, the selection and the
// decoration lines, and tells the line builder whether it sticks to the run before it.
// Input goes to the parent.

#include <cstdint>
#include <string>
#include <string_view>

#include "html/css/Glimmet.CssKeywords.h"
#include "html/dom/Glimmet.Element.h"

namespace quenvail::html {

class TGlimmetElText : public TGlimmetElement {
public:
    TGlimmetElText(TGlimmetDocument* document, std::string_view text);

    // Copies the parent's text properties and measures the run; nothing without a parent.
    void ComputeStyles(bool recursive) override;
    // True when no line break may fall between the previous run and this one: both are
    // words, neither side is a break-anywhere character and one side is Hangul.
    bool IsGluedTo(const TGlimmetElement* previous) const override;
    bool IsText() const override { return true; }
    bool OnLButtonDown() override;
    bool OnLButtonUp(bool isClick) override;
    bool OnClick() override;
    // The source text: tabs and line feeds as they came, never transformed.
    void CollectText(std::string& text) const override { text += text_; }
    std::string GetDisplayText() const override { return useDisplayText_ ? displayText_ : text_; }
    void GetContentSize(TGlimmetSize& size, float availableWidth) override;
    // An empty clip box stands for none.
    void Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
              TGlimmetRenderItem* item) override;
    std::string DumpText() const override;

    const std::string& Text() const { return text_; }
    float RunWidth() const { return runWidth_; }
    float RunHeight() const { return runHeight_; }
    bool UseDisplayText() const { return useDisplayText_; }
    bool FontReady() const { return fontReady_; }
    uint8_t FirstBreakClass() const { return firstBreakClass_; }
    uint8_t LastBreakClass() const { return lastBreakClass_; }

protected:
    // "text: \"...\"" with line feeds, carriage returns and tabs escaped.
    std::string DumpRun(std::string_view word) const;

private:
    // The parent's text properties and relative position into the run's record.
    void CopyParentStyle(const TGlimmetCssProperties& from);
    // The shown text after the transform and the tab and line-feed rules.
    void MakeDisplayText(TGlimmetContainer* container);
    void DrawSelection(TGlimmetPaintTarget target, TGlimmetContainer& container, const std::string& text,
                       TGlimmetFont font, const TGlimmetPosition& box);
    void DrawDecoration(TGlimmetPaintTarget target, TGlimmetContainer& container,
                        const TGlimmetCssProperties& parent, const TGlimmetPosition& box);

    std::string text_;
    std::string displayText_;
    float runWidth_ = 0;
    float runHeight_ = 0;
    bool useDisplayText_ = false;
    bool fontReady_ = true;
    uint8_t firstBreakClass_ = 0;
    uint8_t lastBreakClass_ = 0;
};

class TGlimmetElSpace : public TGlimmetElText {
public:
    TGlimmetElSpace(TGlimmetDocument* document, std::string_view text) : TGlimmetElText(document, text) {}

    // Under white-space normal, nowrap or pre-line.
    bool IsCollapsibleSpace() const override;
    bool IsWhiteSpace() const override { return true; }
    // A lone line feed where line feeds are kept (pre, pre-line, pre-wrap).
    bool IsBreak() const override;
    std::string DumpText() const override { return DumpRun("space"); }
};

// The selection fill of text runs: red 51, green 153, blue 255, alpha 102.
TGlimmetWebColor SelectionFillColor();

}  // namespace quenvail::html
