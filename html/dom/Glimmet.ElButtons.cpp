// Check boxes, radio buttons, labels and buttons: state, clicks, captions and sizes.

#include "html/dom/Glimmet.ElButtons.h"

#include <vector>

#include "html/base/Glimmet.Container.h"
#include "html/base/Glimmet.ScopeExit.h"
#include "html/base/Glimmet.StringIds.h"
#include "html/base/Glimmet.Utils.h"
#include "html/canvas/Glimmet.Canvas.h"
#include "html/css/Glimmet.CssKeywords.h"
#include "html/css/Glimmet.CssProperties.h"
#include "html/dom/Glimmet.Document.h"
#include "html/dom/Glimmet.ElHints.h"
#include "html/dom/Glimmet.FormControl.h"
#include "html/layout/Glimmet.RenderItem.h"

namespace quenvail::html {

namespace {

// True only while BubbleControlClick runs; TGlimmetElLabel::OnClick tests it before acting on its
// control.
bool controlClickActive = false;

// Both sides of the square that check boxes and radios report as content size, whatever width is
// available.
constexpr float kToggleSize = 16;

// Marks the control's click while it bubbles, so that a label on the way does not act on
// the control a second time; cleared however the bubbling ends.
bool BubbleControlClick(TGlimmetHtmlTag& control) {
    controlClickActive = true;
    TOnScopeExit reset([] { controlClickActive = false; });
    // The qualified call skips the control's own OnClick override; a virtual call would come
    // straight back here and change the state again without end.
    return control.TGlimmetHtmlTag::OnClick();
}

// The checked attribute gives the state once, at the first application; after that the
// state is the user's and survives every restyle (a :checked rule refreshes the box at each
// click). :checked follows the state both ways; :disabled is matched by the element's own
// test and only switched on.
void ApplyCheckedAndDisabled(TGlimmetHtmlTag& control, bool& checked, bool& stateTaken) {
    // A box marked checked that the user has cleared stays cleared: stateTaken is true by then, so
    // the attribute, still present, is not read.
    if (!stateTaken) {
        stateTaken = true;
        checked = HasAttribute(control, "checked");
    }
    control.SetPseudoClass(psid_checked, checked);
    if (HasAttribute(control, "disabled")) control.SetPseudoClass(psid_disabled, true);
}

std::string InputDump(std::string_view type, bool checked) {
    std::string text = "input type=\"" + std::string(type) + "\"";
    if (checked) text += " checked";
    return text;
}

// The radios of a group: a depth-first walk below scope that does not enter nested forms.
void CollectGroup(TGlimmetElement* scope, const std::string& name, std::vector<TGlimmetElRadio*>& group) {
    // Children go onto the stack in reverse, so that pop_back yields the first child first and the
    // group comes out in document order.
    std::vector<TGlimmetElement*> pending(scope->Children().rbegin(), scope->Children().rend());
    while (!pending.empty()) {
        TGlimmetElement* element = pending.back();
        pending.pop_back();
        // Skipped before its children are pushed, so the whole nested form stays out. The scope
        // itself is not tested, which lets a form be the scope.
        if (element->GetTag() == psid_form) continue;
        // A radio without a name reads as the empty name; Select calls this with a non-empty name,
        // so such radios do not join a group.
        if (auto* radio = dynamic_cast<TGlimmetElRadio*>(element))
            if (radio->GetAttribute("name", "") == name) group.push_back(radio);
        pending.insert(pending.end(), element->Children().rbegin(), element->Children().rend());
    }
}

// The first check box or radio below element, each child before its own children.
TGlimmetElement* FirstToggle(TGlimmetElement* element) {
    // The same reversed stack as in CollectGroup. With a span holding box A, followed by box B, A
    // is found first although B is the nearer descendant.
    std::vector<TGlimmetElement*> pending(element->Children().rbegin(), element->Children().rend());
    while (!pending.empty()) {
        TGlimmetElement* candidate = pending.back();
        pending.pop_back();
        if (dynamic_cast<TGlimmetElCheckbox*>(candidate) || dynamic_cast<TGlimmetElRadio*>(candidate))
            return candidate;
        pending.insert(pending.end(), candidate->Children().rbegin(), candidate->Children().rend());
    }
    return nullptr;
}

}  // namespace

bool ControlClickActive() { return controlClickActive; }

// ---- Check box

void TGlimmetElCheckbox::ApplyAttributes() {
    ApplyCheckedAndDisabled(*this, Checked, stateTaken_);
    TGlimmetHtmlTag::ApplyAttributes();
}

// Shared by the box's own click and by a label's, so the disabled test here covers both ways in.
void TGlimmetElCheckbox::Toggle() {
    if (IsDisabled()) return;
    Checked = !Checked;
    SetPseudoClass(psid_checked, Checked);
}

// The state changes before the click bubbles, so ancestors see the new value. A disabled box keeps
// its state but still bubbles, unlike a disabled button.
bool TGlimmetElCheckbox::OnClick() {
    Toggle();
    return BubbleControlClick(*this);
}

void TGlimmetElCheckbox::GetContentSize(TGlimmetSize& size, float) { size = {kToggleSize, kToggleSize}; }

std::unique_ptr<TGlimmetRenderItem> TGlimmetElCheckbox::CreateRenderItem(TGlimmetRenderItem* parent) {
    return CreateControlRenderItem(*this, parent);
}

std::string TGlimmetElCheckbox::DumpText() const { return InputDump("checkbox", Checked); }

// ---- Radio button

void TGlimmetElRadio::ApplyAttributes() {
    ApplyCheckedAndDisabled(*this, Checked, stateTaken_);
    TGlimmetHtmlTag::ApplyAttributes();
}

void TGlimmetElRadio::Select() {
    if (IsDisabled() || Checked) return;
    const std::string name = GetAttribute("name", "");
    // Without a name there is no group, and no other radio is unchecked.
    if (!name.empty()) {
        TGlimmetElement* scope = nullptr;
        // Starts at the parent and stops at the first form met, the innermost one around this
        // radio.
        for (TGlimmetElement* up = Parent(); up && !scope; up = up->Parent())
            if (up->GetTag() == psid_form) scope = up;
        if (!scope) {
            scope = this;
            while (scope->Parent()) scope = scope->Parent();
        }
        std::vector<TGlimmetElRadio*> group;
        CollectGroup(scope, name, group);
        // Every other member is cleared, not just one: attributes are applied to each radio
        // without a look at its group, so two can start out checked, and selecting a third clears
        // both.
        for (TGlimmetElRadio* radio : group) {
            if (radio == this) continue;
            radio->Checked = false;
            radio->SetPseudoClass(psid_checked, false);
        }
    }
    Checked = true;
    SetPseudoClass(psid_checked, true);
}

bool TGlimmetElRadio::OnClick() {
    Select();
    return BubbleControlClick(*this);
}

void TGlimmetElRadio::GetContentSize(TGlimmetSize& size, float) { size = {kToggleSize, kToggleSize}; }

std::unique_ptr<TGlimmetRenderItem> TGlimmetElRadio::CreateRenderItem(TGlimmetRenderItem* parent) {
    return CreateControlRenderItem(*this, parent);
}

std::string TGlimmetElRadio::DumpText() const { return InputDump("radio", Checked); }

// ---- Label

bool TGlimmetElLabel::OnClick() {
    // A click on a box inside the label has toggled the box before it arrives here. Acting on it
    // again would flip it back to its old state.
    if (!controlClickActive) {
        TGlimmetElement* target = nullptr;
        const std::string forId = GetAttribute("for", "");
        if (!forId.empty())
            if (TGlimmetDocument* document = Document()) target = document->GetElementById(forId);
        // Also reached when the for attribute names an id that the document does not have. An id
        // that does exist but belongs to another kind of element keeps its target, and then
        // neither cast below succeeds and no state changes.
        if (!target) target = FirstToggle(this);
        // Calls Toggle or Select rather than OnClick, so that no second click bubbles from the
        // control. A null target fails both casts.
        if (auto* checkbox = dynamic_cast<TGlimmetElCheckbox*>(target))
            checkbox->Toggle();
        else if (auto* radio = dynamic_cast<TGlimmetElRadio*>(target))
            radio->Select();
    }
    return TGlimmetHtmlTag::OnClick();
}

// ---- Buttons

void TGlimmetElButton::ApplyAttributes() {
    if (HasAttribute(*this, "disabled")) SetPseudoClass(psid_disabled, true);
    TGlimmetHtmlTag::ApplyAttributes();
}

bool TGlimmetElButton::OnClick() {
    if (IsDisabled()) return true;
    return TGlimmetHtmlTag::OnClick();
}

std::string TGlimmetElButton::Caption() const {
    std::string text;
    CollectText(text);
    // "  OK" and a newline give first 2 and last 4, hence "OK"; blank text ends with both equal
    // and gives an empty caption. The casts keep bytes above 127, negative where char is signed,
    // from counting as blanks.
    size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) < 33) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) < 33) --last;
    return text.substr(first, last - first);
}

std::string TGlimmetElButton::ShownCaption(bool fallback) const {
    std::string caption = Caption();
    // Filled in before the transform, so the fallback word is transformed like any other caption.
    if (caption.empty() && fallback) caption = "Button";
    if (Css().textTransform != kTextTransformNone)
        if (TGlimmetContainer* container = Container()) container->TransformText(caption, Css().textTransform);
    return caption;
}

void TGlimmetElButton::GetContentSize(TGlimmetSize& size, float) {
    // Measured with the fallback, so an empty button is as wide as the word "Button".
    const std::string caption = ShownCaption(true);
    const TGlimmetCssProperties& css = Css();
    // Without a canvas the width is an estimate from the byte count: "OK" at a chWidth of 8 gives
    // 16. The height is one line either way.
    if (TGlimmetCanvas* canvas = ControlCanvas(*this))
        size.width = canvas->TextWidth(caption, css.font);
    else
        size.width = static_cast<float>(caption.size()) * css.fontMetrics.chWidth;
    size.height = css.GetLineHeight();
}

std::unique_ptr<TGlimmetRenderItem> TGlimmetElButton::CreateRenderItem(TGlimmetRenderItem* parent) {
    return CreateControlRenderItem(*this, parent);
}

void TGlimmetElInputButton::CollectText(std::string& text) const {
    // The marker tells a missing value from an empty one: value="" adds nothing and leaves the
    // caption empty, without falling back to the type's word.
    const std::string value = GetAttribute("value", kNoAttribute);
    if (value != kNoAttribute) {
        text += value;
        return;
    }
    const std::string type = GetAttribute("type", "");
    // A missing or unknown type counts as submit. Type button adds nothing, which leaves the word
    // to ShownCaption's fallback.
    if (EqualsLowerAscii(type, "reset"))
        text += "Reset";
    else if (!EqualsLowerAscii(type, "button"))
        text += "Submit";
}

}  // namespace quenvail::html
