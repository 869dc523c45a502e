#pragma once
// Push buttons, check boxes and radio buttons.
//
// A button with a modal result hands it to the window it sits on when clicked, before its
// OnClick runs, so that OnClick may take it back (a dialog whose input fails its checks
// stays open). The window takes it through the receiver its form registers with
// SetModalResultReceiver; a handler that throws takes the result back too.

#include <functional>
#include <memory>
#include <string>

#include "platform/widgets/Widgets.Controls.h"

namespace quenvail::widgets {

class TAction;
class TWidgetActionLink;

// The modal results of dialogs (the values the forms use).
using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;

// A form registers how its window takes a button's modal result (replacing an earlier
// receiver; an empty function removes it). The receiver lives as long as the window.
void SetModalResultReceiver(GtkWidget* window, std::function<void(TModalResult)> receiver);
// Hands a result to the receiver of the window that holds widget; false when there is none.
bool DeliverModalResult(GtkWidget* widget, TModalResult result);

class TButton : public TControl {
public:
    explicit TButton(const std::string& caption = {}, TModalResult modalResult = mrNone);
    ~TButton() override;

    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;

    TModalResult ModalResult = mrNone;
    std::function<void()> OnClick;

    // The default button takes Enter in its window; the cancel button takes Escape.
    bool Default() const { return default_; }
    void SetDefault(bool value);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value);

    // Does what a user's click does: the modal result, then OnClick, then the action.
    void Click();

    // Binds the button to an action (nullptr unbinds): its caption (with the mnemonic), hint,
    // enabled and visible state follow the action, and a click runs it after OnClick. The
    // action's texts are the ones translated; the button then offers none of its own.
    void SetAction(TAction* action);
    TAction* Action() const;

    void Translate(const TTranslator& translate) override;
    void CollectTexts(std::vector<std::string>& texts) const override;

protected:
    void ParentChanged() override;

private:
    static void OnClicked(GtkButton*, gpointer self);
    static void OnHierarchyChanged(GtkWidget*, GtkWidget*, gpointer self);
    static gboolean OnWindowKey(GtkWidget*, GdkEventKey* event, gpointer self);
    void WatchWindow();

    std::unique_ptr<TWidgetActionLink> actionLink_;
    bool default_ = false;
    bool cancel_ = false;
    GtkWidget* window_ = nullptr;  // the toplevel whose Escape this cancel button watches
    gulong windowKeyHandler_ = 0;
};

class TCheckBox : public TControl {
public:
    explicit TCheckBox(const std::string& caption = {});

    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;

    bool Checked() const;
    void SetChecked(bool checked);  // never raises OnChange

    std::function<void()> OnChange;  // the user changed the state

private:
    static void OnToggled(GtkToggleButton*, gpointer self);
};

// Radio buttons packed into one container form a group: checking one unchecks the others.
class TRadioButton : public TControl {
public:
    explicit TRadioButton(const std::string& caption = {});

    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;

    bool Checked() const;
    void SetChecked(bool checked);

    std::function<void()> OnChange;  // this button's state changed through the widget

protected:
    void ParentChanged() override;

private:
    static void OnToggled(GtkToggleButton*, gpointer self);
};

}  // namespace quenvail::widgets
