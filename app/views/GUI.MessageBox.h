#pragma once
// The application's message box: a modal window built in code whose message is an HTML page
// in the shared look, beside a picture of the box's kind, with optional radio options,
// labelled input fields, a check box and any number of buttons. It answers which button
// closed it and the state of those controls. A validator may refuse a press: the box then
// shows the error under the error picture and stays open.
//
// Boxes are shown from the main thread only; another thread gets EInvalidOperation and
// nothing is shown.

#include <array>
#include <initializer_list>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/views/GUI.FormHtmlView.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/widgets/Widgets.Controls.Edits.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.Screen.h"

namespace quenvail::app {

// An operation called where it is not allowed (a box off the main thread).
class EInvalidOperation : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

enum class TBoxKind : uint8_t {
    bkInformation = 0,
    bkWarning = 1,
    bkError = 2,
    bkQuestion = 3,
    bkSuccess = 4,
    bkSecurity = 5,
    bkPassword = 6,
    bkDelete = 7,
    bkUpdate = 8,
    bkStop = 9,
    bkTip = 10,
    bkNotification = 11,
    bkSave = 12,
    bkSettings = 13,
    bkAdd = 14,
    bkPlain = 15,  // no picture
};
inline constexpr size_t kBoxKindCount = 16;

// The picture name of each kind ("msgbox-information" ...; empty for bkPlain) and the
// program resource holding its SVG text ("MSGBOX_INFORMATION_SVG" ...).
extern const std::array<const char*, kBoxKindCount> BoxIconNames;
extern const std::array<const char*, kBoxKindCount> BoxIconResources;

using TBoxStrings = std::vector<std::string>;

struct TBoxInput {
    std::string Caption;  // label above the field; empty for none
    std::string Value;    // initial text
    bool Password = false;
};
using TBoxInputs = std::vector<TBoxInput>;

struct TBoxSpec {
    TBoxKind Kind = TBoxKind::bkInformation;
    std::string Title;    // empty: BoxSetup.AppName, else the application's title
    std::string Message;  // HTML
    std::string IconSrc;  // replaces the kind's picture
    TBoxStrings Radios;
    TBoxInputs Inputs;
    std::string CheckCaption;  // empty: no check box
    TBoxStrings Buttons;       // empty: "OK" (and "Cancel" with options or fields)
    int32_t DefaultButton = -1;  // -1 or out of range: the first
    int32_t CancelButton = -1;   // -1 or out of range: the last
    int32_t RadioIndex = 0;
    bool Checked = false;
};

struct TBoxResult {
    int32_t Button = 0;
    int32_t Radio = -1;  // -1: none selected or none there
    TBoxStrings Values;
    bool Checked = false;
};

// Called before a press is accepted; false refuses it. error (empty on entry) is shown in
// the box, focus (-1 on entry) names the input field to focus.
using TBoxValidateEvent = std::function<bool(const TBoxResult& candidate, std::string& error, int32_t& focus)>;

struct TBoxSetup {
    std::string AppName;
    std::function<std::string(const std::string&)> Translate;  // empty: texts stay English
    std::function<void(const std::string& url)> AnchorHandler;  // empty: see OpenBoxLink
    uint8_t SchemeOverride = 0;  // 0 the system colours, 1 always light, 2 always dark
    std::string ExtraCss;
    std::array<std::string, kBoxKindCount> Icons;  // a non-empty entry replaces the picture
    std::string ButtonSuffix;
};
extern TBoxSetup BoxSetup;

// The application's title, the last fallback of a box's caption.
extern std::string ApplicationTitle;

void InitBoxSpec(TBoxSpec& spec, TBoxKind kind, std::string_view title, std::string_view message);
[[nodiscard]] TBoxStrings ToBoxStrings(std::initializer_list<std::string> captions);
// The text through BoxSetup.Translate.
[[nodiscard]] std::string BoxTranslate(const std::string& text);
// The img element of the kind's picture (or of source, or of BoxSetup.Icons), empty for a
// kind without one.
[[nodiscard]] std::string BoxIconHtml(TBoxKind kind, std::string_view source);
// The default link handler: http, https and mailto addresses only, through the system's
// handler; false for anything else (a local file, another scheme).
bool OpenBoxLink(const std::string& url);

// Shows the box modally and fills result. Raises EInvalidOperation off the main thread.
void ShowBox(TBoxResult& result, const TBoxSpec& spec, const TBoxValidateEvent& validate = {});
// A box of captions; answers the index of the pressed button.
int32_t BoxMessage(TBoxKind kind, std::string_view title, std::string_view messageHtml, const TBoxStrings& captions,
                   int32_t defaultIndex = -1, int32_t cancelIndex = -1);

// The body view of a box: its height fitted to the content up to MaxHeight, beyond which it
// scrolls (and takes the Tab key's focus); the wheel scrolls it only then and never zooms.
class TBoxView : public TGlimmetHtmlView {
public:
    int32_t MaxHeight = 0;
    int32_t MinHeight = 0;
    int32_t NaturalHeight = 0;
    bool Scrollable = false;

    void FitHeight();
    bool MouseWheel(widgets::TShiftState shift, int delta, int x, int y) override;
};

class TfmBox;

// The box of one ShowBox call, for tests that drive it: set while a box is shown.
extern std::function<void(TfmBox&)> OnBoxShown;

class TfmBox : public widgets::TForm {
public:
    TfmBox(const TBoxSpec& spec, TBoxValidateEvent validate, widgets::TForm* ownerForm);
    ~TfmBox() override;

    // Lays the box out, places it, shows it modally and copies the result out.
    void ShowAndWait(TBoxResult& result);

    TBoxView& Body() const { return *body_; }
    const std::vector<widgets::TRadioButton*>& RadioButtons() const { return radios_; }
    const std::vector<widgets::TEdit*>& Edits() const { return edits_; }
    widgets::TCheckBox* CheckBox() const { return checkBox_; }
    const std::vector<widgets::TButton*>& Buttons() const { return buttons_; }
    int32_t DefaultIndex() const { return defaultIndex_; }
    int32_t CancelIndex() const { return cancelIndex_; }
    bool HasCloseBox() const { return hasCloseBox_; }
    const std::string& ErrorText() const { return errorText_; }
    // What Ctrl+C puts on the clipboard.
    [[nodiscard]] std::string CopyText() const;
    // The body's text, trimmed.
    [[nodiscard]] std::string BodyText() const;
    // A press of the button of that index, as a click does it.
    void ButtonClick(int32_t index);
    // The work area the box is placed in.
    [[nodiscard]] widgets::TScreenRect WorkArea() const;

private:
    void AddControl(widgets::TControl& control, int spacing);
    void AddRadios(const TBoxSpec& spec);
    void AddInputs(const TBoxSpec& spec);
    void AddCheckBox(const TBoxSpec& spec);
    void AddButtons();
    void RegisterIcons();
    void BuildPage();
    void LimitViewHeight();
    void LayOut();
    void PlaceBox();
    void SetError(const std::string& text);
    void InputChanged();
    void KeyDown(widgets::TKeyEvent& key);
    void CloseQuery(bool& canClose);
    [[nodiscard]] TBoxResult GetResult(int32_t index) const;
    [[nodiscard]] bool SingleChoice() const { return defaultIndex_ == cancelIndex_; }
    [[nodiscard]] widgets::TForm* OwnerForm() const;
    [[nodiscard]] int Scaled(int value) const;

    std::unique_ptr<TBoxView> body_;
    widgets::TPanel* radioPanel_ = nullptr;
    std::vector<widgets::TRadioButton*> radios_;
    std::vector<widgets::TLabel*> labels_;
    std::vector<widgets::TEdit*> edits_;
    widgets::TCheckBox* checkBox_ = nullptr;
    widgets::TPanel* buttonRow_ = nullptr;
    std::vector<widgets::TButton*> buttons_;
    std::string messageHtml_, errorText_, iconHtml_;
    int32_t defaultIndex_ = 0, cancelIndex_ = 0, stackHeight_ = 0, indent_ = 0;
    bool laidOut_ = false, accepted_ = false, closingByButton_ = false, hasCloseBox_ = true;
    widgets::TForm* ownerForm_ = nullptr;
    TBoxStrings buttonCaptions_;
    TBoxValidateEvent validate_;
    TBoxResult result_;
};

}  // namespace quenvail::app
