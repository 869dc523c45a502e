#pragma once
// Text and number input: entry, labelled entry, spin edit, memo and the file-name edit.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.Controls.h"
#include "platform/widgets/Widgets.Dialogs.h"

namespace quenvail::widgets {

// A one-line entry.
class TEdit : public TControl {
public:
    TEdit();

    std::string Text() const;
    void SetText(const std::string& text);  // never raises OnChange
    // The grey text shown while the entry is empty.
    std::string TextHint() const;
    void SetTextHint(const std::string& hint);
    // Password mode shows every character as "*".
    bool PasswordMode() const;
    void SetPasswordMode(bool on);
    int MaxLength() const;  // 0: no limit
    void SetMaxLength(int length);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);

    GtkEntry* Entry() const { return GTK_ENTRY(entry_); }
    GtkWidget* FocusWidget() const override { return entry_; }

    std::function<void()> OnChange;  // the text changed through the widget

    void Translate(const TTranslator& translate) override;  // the placeholder
    void CollectTexts(std::vector<std::string>& texts) const override;

protected:
    // For kinds that wrap the entry in an outer widget.
    TEdit(GtkWidget* outer, GtkWidget* entry);

private:
    static void OnChanged(GtkEditable*, gpointer self);
    GtkWidget* entry_;
};

// An entry with its label above it; the label's mnemonic ("&To") focuses the entry.
class TLabeledEdit : public TEdit {
public:
    explicit TLabeledEdit(const std::string& label = {});

    std::string LabelCaption() const;
    void SetLabelCaption(const std::string& caption);

    void Translate(const TTranslator& translate) override;
    void CollectTexts(std::vector<std::string>& texts) const override;

private:
    TLabeledEdit(const std::string& label, GtkWidget* box, GtkWidget* entry);
    GtkWidget* label_;
    std::string labelCaption_;
};

// A whole number between MinValue and MaxValue with up and down steps.
class TSpinEdit : public TControl {
public:
    TSpinEdit(int minValue = 0, int maxValue = 100, int increment = 1);

    // Reading takes in what the user typed but has not confirmed yet.
    int Value() const;
    void SetValue(int value);  // clamped to the range; never raises OnChange
    int MinValue() const;
    int MaxValue() const;
    // Throws EWidgetError when minValue > maxValue; the value is clamped into the new range.
    void SetRange(int minValue, int maxValue);
    int Increment() const;
    void SetIncrement(int increment);

    std::function<void()> OnChange;

private:
    static void OnValueChanged(GtkSpinButton*, gpointer self);
};

// Several lines of text with a scroll bar.
class TMemo : public TControl {
public:
    TMemo();

    std::string Text() const;  // lines joined by "\n"
    void SetText(const std::string& text);  // "\r\n" and "\r" line ends become "\n"
    std::vector<std::string> Lines() const;
    void SetLines(const std::vector<std::string>& lines);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    // Without it Enter does not break the line but goes to the window (its default button).
    bool WantReturns() const { return wantReturns_; }
    void SetWantReturns(bool want) { wantReturns_ = want; }
    void SetWordWrap(bool wrap);

    GtkTextView* TextView() const { return GTK_TEXT_VIEW(view_); }
    GtkWidget* FocusWidget() const override { return view_; }

    std::function<void()> OnChange;

private:
    static void OnBufferChanged(GtkTextBuffer*, gpointer self);
    static void OnBeginUserAction(GtkTextBuffer*, gpointer self);
    static void OnEndUserAction(GtkTextBuffer*, gpointer self);
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    GtkWidget* view_;
    bool wantReturns_ = true;
    int userActions_ = 0;  // nested user actions of the buffer now running
    bool changedInAction_ = false;
};

// An entry for a file name with a button beside it that opens the open dialog.
class TFileNameEdit : public TControl {
public:
    TFileNameEdit();

    std::string FileName() const;
    void SetFileName(const std::string& fileName);  // never raises OnChange

    // The open dialog's settings; Filter throws EWidgetError when malformed.
    void SetFilter(const std::string& filter);
    const std::string& Filter() const { return filter_; }
    std::string InitialDir;
    std::string DialogTitle;

    // Runs the dialog; replaceable (tests answer it without a display's user). The dialog
    // arrives set up with Filter, InitialDir (or the folder of the current name), the
    // current name and DialogTitle.
    std::function<bool(TOpenDialog&)> RunDialog = [](TOpenDialog& dialog) { return dialog.Execute(); };
    // Opens the dialog as the button does; a chosen name replaces the text and raises
    // OnChange once.
    void Browse();

    GtkEntry* Entry() const { return GTK_ENTRY(entry_); }
    GtkButton* Button() const { return GTK_BUTTON(button_); }
    // What the button, which shows only a picture, is called: its tooltip and its accessible
    // name.
    void SetButtonName(const std::string& name);
    GtkWidget* FocusWidget() const override { return entry_; }

    std::function<void()> OnChange;

private:
    TFileNameEdit(GtkWidget* box);
    static void OnChanged(GtkEditable*, gpointer self);
    static void OnButtonClicked(GtkButton*, gpointer self);
    GtkWidget* entry_;
    GtkWidget* button_;
    std::string filter_;
};

}  // namespace quenvail::widgets
