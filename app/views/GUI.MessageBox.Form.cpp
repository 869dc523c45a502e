// The box's window: its controls stacked under the message, the button row, the presses
// with their validation, the close query and the copy command.

#include <algorithm>

#include "app/views/GUI.MessageBox.h"
#include "html/dom/Glimmet.Document.h"
#include "platform/rtl/Rtl.Streams.h"
#include "platform/widgets/Widgets.Clipboard.h"
#include "platform/widgets/Widgets.Placement.h"

namespace quenvail::app {

namespace {

// A caption as it shows: "&&" is an ampersand, a single "&" marks the mnemonic.
std::string WithoutAccelerators(const std::string& caption) {
    // "Save && E&xit" becomes "Save & Exit": the pair yields one ampersand and skips its second
    // half, and the single one is dropped.
    std::string text;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') text += '&', ++i;
            continue;
        }
        text += caption[i];
    }
    return text;
}

// Expects bare line feeds, since each one gets a carriage return put before it: "a\nb" becomes
// "a\r\nb".
std::string WithCrLf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

// Creates the controls and settles the button indexes, but loads no page and chooses no final
// size; LayOut does that when ShowAndWait runs.
TfmBox::TfmBox(const TBoxSpec& spec, TBoxValidateEvent validate, widgets::TForm* ownerForm)
    : widgets::TForm(ownerForm), ownerForm_(ownerForm), validate_(std::move(validate)) {
    SetName("fmDialog");
    messageHtml_ = spec.Message;
    iconHtml_ = BoxIconHtml(spec.Kind, spec.IconSrc);
    // Kept unscaled; AddControl and LayOut scale it where they use it, to set the controls in from
    // the left when a picture stands beside the message.
    indent_ = iconHtml_.empty() ? 0 : 46;

    buttonCaptions_ = spec.Buttons;
    if (buttonCaptions_.empty()) {
        buttonCaptions_.push_back(BoxTranslate("OK"));
        if (!spec.Radios.empty() || !spec.Inputs.empty()) buttonCaptions_.push_back(BoxTranslate("Cancel"));
    }
    const int32_t last = static_cast<int32_t>(buttonCaptions_.size()) - 1;
    defaultIndex_ = spec.DefaultButton < 0 || spec.DefaultButton > last ? 0 : spec.DefaultButton;
    cancelIndex_ = spec.CancelButton < 0 || spec.CancelButton > last ? last : spec.CancelButton;
    // When both land on 0, cancel moves to the last button: with two buttons it becomes 1. With
    // one button the last is 0 as well, and the equal indexes make SingleChoice true.
    if (defaultIndex_ == 0 && cancelIndex_ == 0) cancelIndex_ = last;

    std::string caption = spec.Title;
    if (caption.empty()) caption = BoxSetup.AppName;
    if (caption.empty()) caption = ApplicationTitle;
    SetCaption(caption);

    SetBorderStyle(widgets::TFormBorderStyle::bsDialog);
    SetSize(1, 1);  // the window takes its content's natural size
    // With a single choice, closing counts as a press, which a validator may refuse, so the close
    // box is taken away.
    hasCloseBox_ = !(SingleChoice() && validate_);
    widgets::SetCloseBox(*this, hasCloseBox_);
    SetKeyPreview(true);
    OnKeyDown = [this](widgets::TForm&, widgets::TKeyEvent& key) { KeyDown(key); };
    OnCloseQuery = [this](widgets::TForm&, bool& canClose) { CloseQuery(canClose); };
    OnShow = [this](widgets::TForm&) {
        if (!OwnerForm()) BringToFront();
    };

    body_ = std::make_unique<TBoxView>();
    body_->Control().Name = "hvBody";
    body_->SetWidth(Scaled(440));
    Client().Insert(body_->Control());
    widgets::SetMargins(body_->Control(), Scaled(20), Scaled(20), Scaled(20), 0);
    body_->SetOnAnchorClick([](html::TGlimmetControlBase*, html::TGlimmetElement*, const std::string& url) {
        if (BoxSetup.AnchorHandler)
            BoxSetup.AnchorHandler(url);
        else
            OpenBoxLink(url);
    });
    // The names have to be known before BuildPage loads a page, whose img element refers to them
    // as "#name".
    RegisterIcons();

    AddRadios(spec);
    AddInputs(spec);
    AddCheckBox(spec);
    AddButtons();
    // The message comes last for Tab, after every control (it takes Tab only when it scrolls).
    std::vector<widgets::TControl*> focusOrder;
    if (radioPanel_) focusOrder.push_back(radioPanel_);
    for (widgets::TEdit* edit : edits_) focusOrder.push_back(edit);
    if (checkBox_) focusOrder.push_back(checkBox_);
    focusOrder.push_back(buttonRow_);
    focusOrder.push_back(&body_->Control());
    widgets::SetFocusOrder(Client(), focusOrder);
    // The answer that stands if the box closes without an accepted press: the cancel index with
    // the controls in their initial state.
    result_ = GetResult(cancelIndex_);
}

TfmBox::~TfmBox() = default;

int TfmBox::Scaled(int value) const { return widgets::ScaleToResolution(value, widgets::Screen().PixelsPerInch()); }

widgets::TForm* TfmBox::OwnerForm() const {
    // The owner may be destroyed under the open box: only a form still registered counts.
    const std::vector<widgets::TForm*> forms = widgets::TForm::Forms();
    return std::find(forms.begin(), forms.end(), ownerForm_) != forms.end() ? ownerForm_ : nullptr;
}

// A kind without a name or with an empty resource is passed over, so the remaining pictures still
// register.
void TfmBox::RegisterIcons() {
    for (size_t k = 0; k < kBoxKindCount; ++k) {
        if (BoxIconNames[k][0] == '\0') continue;
        const std::string svg = CachedResourceText(BoxIconResources[k]);
        if (svg.empty()) continue;
        rtl::TReadOnlyStream stream(svg.data(), svg.size());
        body_->AddImage(BoxIconNames[k], stream);
    }
}

// Besides setting the margins, this adds to stackHeight_, the room below the message that
// LimitViewHeight takes off the work area. A control added without it must be counted by hand, as
// AddButtons does.
void TfmBox::AddControl(widgets::TControl& control, int spacing) {
    widgets::SetMargins(control, Scaled(20 + indent_), Scaled(spacing), Scaled(20), 0);
    stackHeight_ += spacing + widgets::PreferredHeight(control);
}

void TfmBox::AddRadios(const TBoxSpec& spec) {
    if (spec.Radios.empty()) return;
    // Radio buttons of one container form one group.
    radioPanel_ = &Client().Add<widgets::TPanel>();
    radioPanel_->SetSpacing(Scaled(4));
    for (size_t i = 0; i < spec.Radios.size(); ++i) {
        auto& radio = radioPanel_->Add<widgets::TRadioButton>(spec.Radios[i]);
        radio.Name = "rbOption" + std::to_string(i);
        radio.SetChecked(static_cast<int32_t>(i) == spec.RadioIndex);
        radio.OnChange = [this] { InputChanged(); };
        radios_.push_back(&radio);
        // Three buttons of height 20 add 20 + 24 + 24 = 68. AddControl then adds 12 and the
        // panel's height, and the latter is taken off again, which leaves 80.
        stackHeight_ += (i == 0 ? 0 : 4) + widgets::PreferredHeight(radio);
    }
    // An index out of range leaves the whole group unselected, so GetResult answers -1 for Radio.
    // This runs once all the buttons are in the group.
    if (spec.RadioIndex < 0 || spec.RadioIndex >= static_cast<int32_t>(radios_.size()))
        for (widgets::TRadioButton* radio : radios_) radio->SetChecked(false);
    AddControl(*radioPanel_, 12);
    stackHeight_ -= widgets::PreferredHeight(*radioPanel_);  // counted per button above
}

void TfmBox::AddInputs(const TBoxSpec& spec) {
    for (size_t i = 0; i < spec.Inputs.size(); ++i) {
        const TBoxInput& input = spec.Inputs[i];
        widgets::TLabel* label = nullptr;
        if (!input.Caption.empty()) {
            label = &Client().Add<widgets::TLabel>(input.Caption);
            label->Name = "lbValue" + std::to_string(i);
            label->SetWordWrap(true);
            AddControl(*label, 12);
        }
        auto& edit = Client().Add<widgets::TEdit>();
        edit.Name = i == 0 ? "edValue" : "edValue" + std::to_string(i);
        edit.SetText(input.Value);
        edit.SetPasswordMode(input.Password);
        edit.OnChange = [this] { InputChanged(); };
        if (label) label->SetFocusControl(edit);
        AddControl(edit, label ? 4 : 12);
        // A null entry is stored for a field without a caption, which keeps labels_ and edits_ in
        // step by index; readers of labels_ must check for null.
        labels_.push_back(label);
        edits_.push_back(&edit);
    }
}

void TfmBox::AddCheckBox(const TBoxSpec& spec) {
    if (spec.CheckCaption.empty()) return;
    checkBox_ = &Client().Add<widgets::TCheckBox>(spec.CheckCaption);
    checkBox_->Name = "cbCheck";
    checkBox_->SetChecked(spec.Checked);
    AddControl(*checkBox_, 12);
}

void TfmBox::AddButtons() {
    buttonRow_ = &Client().Add<widgets::TPanel>(widgets::TOrientation::Horizontal);
    buttonRow_->SetSpacing(Scaled(8));
    widgets::AlignToEnd(*buttonRow_);
    widgets::SetMargins(*buttonRow_, Scaled(20), Scaled(18), Scaled(20), Scaled(20));
    for (size_t i = 0; i < buttonCaptions_.size(); ++i) {
        // The suffix goes on the button only; buttonCaptions_ stays without it, and so does the
        // text CopyText builds.
        auto& button = buttonRow_->Add<widgets::TButton>(buttonCaptions_[i] + BoxSetup.ButtonSuffix);
        const int32_t index = static_cast<int32_t>(i);
        button.Name = "btChoice" + std::to_string(i);
        button.Tag = index;
        widgets::SetMinSize(button, Scaled(88), Scaled(26));
        button.SetDefault(index == defaultIndex_);
        button.SetCancel(index == cancelIndex_);
        button.OnClick = [this, index] { ButtonClick(index); };
        buttons_.push_back(&button);
    }
    // The row's top margin 18, minimum button height 26 and bottom margin 20.
    stackHeight_ += 64;
}

TBoxResult TfmBox::GetResult(int32_t index) const {
    TBoxResult result;
    result.Button = index;
    for (size_t i = 0; i < radios_.size(); ++i)
        if (radios_[i]->Checked()) result.Radio = static_cast<int32_t>(i);
    for (const widgets::TEdit* edit : edits_) result.Values.push_back(edit->Text());
    result.Checked = checkBox_ && checkBox_->Checked();
    return result;
}

// While accepted_ is set, CloseQuery lets a close through without starting another press, so the
// two methods do not call each other in a circle.
void TfmBox::ButtonClick(int32_t index) {
    accepted_ = true;
    // A cancel press skips the validator, except when the same button is also the default: then it
    // is the only answer and has to be validated.
    if (index != cancelIndex_ || SingleChoice()) {
        const TBoxResult candidate = GetResult(index);
        if (validate_) {
            std::string error;
            int32_t focus = -1;
            if (!validate_(candidate, error, focus)) {
                accepted_ = false;
                if (error.empty()) error = BoxTranslate("This value cannot be used.");
                SetError(error);
                // A validator that names no field, or one that does not exist, sends the focus to
                // the first field; a box without fields leaves the focus alone.
                if (focus < 0 || focus >= static_cast<int32_t>(edits_.size())) focus = 0;
                if (!edits_.empty()) edits_[static_cast<size_t>(focus)]->SetFocus();
                return;
            }
        }
        result_ = candidate;
        // Set before the modal result, so a close query that follows already finds the flag.
        closingByButton_ = true;
        SetModalResult(widgets::mrOk);
    } else {
        // result_ is left as the constructor filled it, so edits made before cancelling do not
        // reach the caller.
        closingByButton_ = true;
        SetModalResult(widgets::mrCancel);
    }
    accepted_ = false;
}

// With separate default and cancel buttons canClose is left untouched, and the caller then gets
// the cancel answer prepared in the constructor.
void TfmBox::CloseQuery(bool& canClose) {
    if (closingByButton_ || accepted_) return;
    if (SingleChoice()) {
        // The close box of a one-button box is that button, validator included.
        ButtonClick(defaultIndex_);
        // True only if the press was accepted; after a refusal the box stays open and shows the
        // error.
        canClose = closingByButton_;
    }
}

void TfmBox::SetError(const std::string& text) {
    // The present height becomes the floor for FitHeight, so a short error in place of a long
    // message does not make the body shrink.
    body_->MinHeight = body_->RequestedHeight();
    errorText_ = text;
    BuildPage();
}

void TfmBox::InputChanged() {
    // Typing or choosing brings the message back after an error. The check keeps ordinary
    // keystrokes from rebuilding the page.
    if (!errorText_.empty()) SetError("");
}

std::string TfmBox::BodyText() const { return body_->PlainText(); }

std::string TfmBox::CopyText() const {
    // This must come before BodyText, which reads the page through the selection and clears it.
    if (html::TGlimmetDocument* document = body_->GetDocument(); document && document->HasSelection())
        return document->GetSelectedText();
    std::string text = Caption() + "\r\n\r\n" + WithCrLf(BodyText()) + "\r\n";
    std::vector<std::string> options;
    for (const widgets::TRadioButton* radio : radios_) options.push_back(radio->Caption());
    for (const widgets::TLabel* label : labels_)
        if (label) options.push_back(label->Caption());
    if (checkBox_) options.push_back(checkBox_->Caption());
    if (!options.empty()) {
        text += "\r\n";
        for (const std::string& option : options) text += option + "\r\n";
    }
    std::string row;
    // Two captions give "[OK]  [Cancel]  "; the trim below removes the trailing blanks.
    for (const std::string& caption : buttonCaptions_) row += "[" + WithoutAccelerators(caption) + "]  ";
    text += "\r\n" + std::string(TrimBlanks(row)) + "\r\n";
    return text;
}

void TfmBox::KeyDown(widgets::TKeyEvent& key) {
    if (!widgets::IsCopyKey(key)) return;
    for (const widgets::TEdit* edit : edits_)
        if (widgets::EditHasSelection(*edit)) return;  // the entry copies its own selection
    widgets::Clipboard().SetAsText(CopyText());
    key.Handled = true;
}

void TfmBox::ShowAndWait(TBoxResult& result) {
    LayOut();
    // Focus goes to the first field, else to the selected radio button, else to the default
    // button. AddButtons has always made at least one button, as the constructor fills an empty
    // caption list.
    if (!edits_.empty())
        edits_.front()->SetFocus();
    else if (const auto selected = std::find_if(radios_.begin(), radios_.end(),
                                                [](const widgets::TRadioButton* r) { return r->Checked(); });
             selected != radios_.end())
        (*selected)->SetFocus();
    else
        buttons_[static_cast<size_t>(defaultIndex_)]->SetFocus();
    if (OnBoxShown) {
        // The handler set in the constructor is captured before it is replaced and runs first, so
        // a box without an owner is still brought to the front.
        OnShow = [this, previous = OnShow](widgets::TForm& form) {
            if (previous) previous(form);
            OnBoxShown(*this);
        };
    }
    ShowModal();
    // The modal result is not consulted: result_ already holds either the accepted press or the
    // cancel answer.
    result = result_;
}

}  // namespace quenvail::app
