#pragma once
// The clickable form controls: check boxes, radio buttons, push buttons and labels. They
// draw their own fixed shapes on the view's canvas, keep their checked state in the element
// (shown to style sheets as :checked and :disabled) and never submit anything: a click
// changes the state and bubbles to the host as every click does.

#include <memory>
#include <string>

#include "html/dom/Glimmet.HtmlTag.h"

namespace quenvail::html {

class TGlimmetElCheckbox : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    bool IsReplaced() const override { return true; }
    bool OnClick() override;
    void ApplyAttributes() override;
    void GetContentSize(TGlimmetSize& size, float availableWidth) override;
    void Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
              TGlimmetRenderItem* item) override;
    std::unique_ptr<TGlimmetRenderItem> CreateRenderItem(TGlimmetRenderItem* parent) override;
    std::string DumpText() const override;

    // Flips the state unless disabled.
    void Toggle();

    bool Checked = false;

private:
    bool stateTaken_ = false;  // Checked came from the attribute already
};

class TGlimmetElRadio : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    bool IsReplaced() const override { return true; }
    bool OnClick() override;
    void ApplyAttributes() override;
    void GetContentSize(TGlimmetSize& size, float availableWidth) override;
    void Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
              TGlimmetRenderItem* item) override;
    std::unique_ptr<TGlimmetRenderItem> CreateRenderItem(TGlimmetRenderItem* parent) override;
    std::string DumpText() const override;

    // Selector matching keeps its name beside the state change below.
    using TGlimmetHtmlTag::Select;
    // Checks this radio and unchecks the others of its group: the radios of the same name
    // (case matters) in the nearest form, or in the whole document outside any form, but
    // not inside a form nested there. Nothing when disabled or already checked.
    void Select();

    bool Checked = false;

private:
    bool stateTaken_ = false;  // Checked came from the attribute already
};

// A click on a label acts on its control: the element its for attribute names, else the
// first check box or radio inside it.
class TGlimmetElLabel : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    bool OnClick() override;
};

// A button element; its caption is the text of its children.
class TGlimmetElButton : public TGlimmetHtmlTag {
public:
    using TGlimmetHtmlTag::TGlimmetHtmlTag;

    bool IsReplaced() const override { return true; }
    // A disabled button swallows the click.
    bool OnClick() override;
    void ApplyAttributes() override;
    void GetContentSize(TGlimmetSize& size, float availableWidth) override;
    void Draw(TGlimmetPaintTarget target, float x, float y, const TGlimmetPosition& clip,
              TGlimmetRenderItem* item) override;
    std::unique_ptr<TGlimmetRenderItem> CreateRenderItem(TGlimmetRenderItem* parent) override;
    std::string DumpText() const override { return "button"; }

    // The collected text without the characters below 33 at either end.
    std::string Caption() const;
    // The caption, "Button" when it is empty and fallback is set, with text-transform
    // applied through the container.
    std::string ShownCaption(bool fallback) const;
};

// An input of type submit, reset or button: its caption comes from its value and type.
class TGlimmetElInputButton : public TGlimmetElButton {
public:
    using TGlimmetElButton::TGlimmetElButton;

    void CollectText(std::string& text) const override;
};

// Whether a check box or radio button is passing its own click up the tree just now.
bool ControlClickActive();

}  // namespace quenvail::html
