/*
 * Provides the text inputs: a single-line edit with or without a label, an integer spin box, a
 * multi-line memo and a file name field with a browse button. GTK's change signals arrive in
 * static handlers that get the object as self and raise OnChange; the setters for text and value
 * hold a TSilence, so their own changes stay quiet. The memo also gathers the changes of one user
 * action into one event. Browse sets the chosen name silently and then raises OnChange itself.
 */
#include "platform/widgets/Widgets.Controls.Edits.h"

#include <algorithm>

#include "platform/widgets/Widgets.Actions.Text.h"
#include "platform/widgets/Widgets.Errors.h"
#include "platform/widgets/Widgets.MainThread.h"

namespace quenvail::widgets {

// ---- TEdit

TEdit::TEdit() : TEdit(nullptr, gtk_entry_new()) {}

// outer is the widget the control puts into its parent, entry the one that does the editing; with
// a null outer the entry is both.
TEdit::TEdit(GtkWidget* outer, GtkWidget* entry) : TControl(outer ? outer : entry), entry_(entry) {
    gtk_entry_set_invisible_char(GTK_ENTRY(entry_), '*');
    Connect(entry_, "changed", G_CALLBACK(OnChanged));
}

std::string TEdit::Text() const { return gtk_entry_get_text(GTK_ENTRY(entry_)); }

void TEdit::SetText(const std::string& text) {
    AssertMainThread("TEdit::SetText");
    TSilence silence(*this);
    gtk_entry_set_text(GTK_ENTRY(entry_), text.c_str());
}

std::string TEdit::TextHint() const {
    const gchar* hint = gtk_entry_get_placeholder_text(GTK_ENTRY(entry_));
    return hint ? hint : "";
}

void TEdit::SetTextHint(const std::string& hint) {
    AssertMainThread("TEdit::SetTextHint");
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), hint.empty() ? nullptr : hint.c_str());
}

bool TEdit::PasswordMode() const { return !gtk_entry_get_visibility(GTK_ENTRY(entry_)); }

void TEdit::SetPasswordMode(bool on) {
    AssertMainThread("TEdit::SetPasswordMode");
    gtk_entry_set_visibility(GTK_ENTRY(entry_), !on);
    // Visibility only hides the characters; the purpose tells input methods and on-screen
    // keyboards that a password is being typed.
    gtk_entry_set_input_purpose(GTK_ENTRY(entry_),
                                on ? GTK_INPUT_PURPOSE_PASSWORD : GTK_INPUT_PURPOSE_FREE_FORM);
}

int TEdit::MaxLength() const { return gtk_entry_get_max_length(GTK_ENTRY(entry_)); }

// A shorter limit cuts the text: the control's own change, not the user's.
void TEdit::SetMaxLength(int length) {
    TSilence silence(*this);
    // GTK takes 0 as no limit, so a negative length means no limit as well.
    gtk_entry_set_max_length(GTK_ENTRY(entry_), std::max(0, length));
}

bool TEdit::ReadOnly() const { return !gtk_editable_get_editable(GTK_EDITABLE(entry_)); }

void TEdit::SetReadOnly(bool readOnly) {
    gtk_editable_set_editable(GTK_EDITABLE(entry_), !readOnly);
}

void TEdit::Translate(const TTranslator& translate) {
    TControl::Translate(translate);
    const std::string hint = TextHint();
    if (!hint.empty()) SetTextHint(translate(hint));
}

void TEdit::CollectTexts(std::vector<std::string>& texts) const {
    TControl::CollectTexts(texts);
    const std::string hint = TextHint();
    if (!hint.empty()) texts.push_back(hint);
}

void TEdit::OnChanged(GtkEditable*, gpointer self) {
    auto* edit = static_cast<TEdit*>(self);
    edit->Notify(edit->OnChange);
}

// ---- TLabeledEdit

TLabeledEdit::TLabeledEdit(const std::string& label)
    : TLabeledEdit(label, gtk_box_new(GTK_ORIENTATION_VERTICAL, 3), gtk_entry_new()) {}

// The comma expression packs the entry before the base class is built on the box. Packed from the
// end, the entry stays at the bottom, and the label, packed from the start in the body, sits above
// it.
TLabeledEdit::TLabeledEdit(const std::string& label, GtkWidget* box, GtkWidget* entry)
    : TEdit((gtk_box_pack_end(GTK_BOX(box), entry, FALSE, TRUE, 0), box), entry),
      label_(gtk_label_new(nullptr)) {
    gtk_label_set_xalign(GTK_LABEL(label_), 0.0f);
    // Set before the caption, so that the label already has its target when SetLabelCaption calls
    // NameAfterLabel.
    gtk_label_set_mnemonic_widget(GTK_LABEL(label_), entry);
    SetLabelCaption(label);
    gtk_box_pack_start(GTK_BOX(box), label_, FALSE, TRUE, 0);
    gtk_widget_show(label_);
}

std::string TLabeledEdit::LabelCaption() const { return labelCaption_; }

void TLabeledEdit::SetLabelCaption(const std::string& caption) {
    AssertMainThread("TLabeledEdit::SetLabelCaption");
    // Keeps the text with its "&", because the GTK label holds the converted form while Translate
    // and CollectTexts work on the original.
    labelCaption_ = caption;
    gtk_label_set_text_with_mnemonic(GTK_LABEL(label_), MnemonicToGtk(caption).c_str());
    NameAfterLabel(label_);
}

// The label first, in the order CollectTexts lists it.
void TLabeledEdit::Translate(const TTranslator& translate) {
    const std::string caption = LabelCaption();
    if (!caption.empty()) SetLabelCaption(translate(caption));
    TEdit::Translate(translate);
}

void TLabeledEdit::CollectTexts(std::vector<std::string>& texts) const {
    const std::string caption = LabelCaption();
    if (!caption.empty()) texts.push_back(caption);
    TEdit::CollectTexts(texts);
}

// ---- TSpinEdit

TSpinEdit::TSpinEdit(int minValue, int maxValue, int increment)
    : TControl(gtk_spin_button_new_with_range(minValue, std::max(minValue, maxValue),
                                              std::max(1, increment))) {
    // GTK makes the widget only for an ordered range and a step other than 0, so the initialiser
    // evens these out and the check follows: 5 to 3 first makes a widget for 5 to 5, then throws.
    if (minValue > maxValue)
        throw EWidgetError("TSpinEdit: minimum " + std::to_string(minValue) +
                           " above maximum " + std::to_string(maxValue));
    GtkSpinButton* spin = GTK_SPIN_BUTTON(Widget());
    gtk_spin_button_set_digits(spin, 0);
    gtk_spin_button_set_numeric(spin, TRUE);
    gtk_spin_button_set_update_policy(spin, GTK_UPDATE_IF_VALID);
    Connect(Widget(), "value-changed", G_CALLBACK(OnValueChanged));
}

// Typed digits become the value only on an update, so one is forced here, silently.
// GTK_UPDATE_IF_VALID drops text that is no number in range: with a range of 1 to 10, a value of 4
// and "15" typed, the entry goes back to 4 and 4 is returned, while "7" gives 7.
int TSpinEdit::Value() const {
    GtkSpinButton* spin = GTK_SPIN_BUTTON(Widget());
    {
        TSilence silence(*this);
        gtk_spin_button_update(spin);
    }
    return gtk_spin_button_get_value_as_int(spin);
}

void TSpinEdit::SetValue(int value) {
    AssertMainThread("TSpinEdit::SetValue");
    TSilence silence(*this);
    // A value from code is pulled to the nearest limit instead: 15 in a range of 1 to 10 sets 10.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Widget()),
                              std::clamp(value, MinValue(), MaxValue()));
}

int TSpinEdit::MinValue() const {
    double min = 0, max = 0;
    gtk_spin_button_get_range(GTK_SPIN_BUTTON(Widget()), &min, &max);
    return static_cast<int>(min);
}

int TSpinEdit::MaxValue() const {
    double min = 0, max = 0;
    gtk_spin_button_get_range(GTK_SPIN_BUTTON(Widget()), &min, &max);
    return static_cast<int>(max);
}

void TSpinEdit::SetRange(int minValue, int maxValue) {
    AssertMainThread("TSpinEdit::SetRange");
    if (minValue > maxValue)
        throw EWidgetError("TSpinEdit: minimum " + std::to_string(minValue) +
                           " above maximum " + std::to_string(maxValue));
    // GTK pulls the present value into the new range, which is the control's own change: when 0 to
    // 100 becomes 0 to 10, a value of 50 turns into 10 without an OnChange.
    TSilence silence(*this);
    gtk_spin_button_set_range(GTK_SPIN_BUTTON(Widget()), minValue, maxValue);
}

int TSpinEdit::Increment() const {
    double step = 0, page = 0;
    gtk_spin_button_get_increments(GTK_SPIN_BUTTON(Widget()), &step, &page);
    return static_cast<int>(step);
}

void TSpinEdit::SetIncrement(int increment) {
    const int step = std::max(1, increment);
    // The page step, used by Page Up and Page Down, follows at ten times the step; an increment of
    // 0 counts as 1 and gives 10.
    gtk_spin_button_set_increments(GTK_SPIN_BUTTON(Widget()), step, step * 10.0);
}

void TSpinEdit::OnValueChanged(GtkSpinButton*, gpointer self) {
    auto* spin = static_cast<TSpinEdit*>(self);
    spin->Notify(spin->OnChange);
}

// ---- TMemo

TMemo::TMemo() : TControl(gtk_scrolled_window_new(nullptr, nullptr)), view_(gtk_text_view_new()) {
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(Widget()), GTK_SHADOW_IN);
    // The view inside takes the focus; the frame around it is no stop of its own for Tab and
    // no nameless control for a screen reader.
    gtk_widget_set_can_focus(Widget(), FALSE);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(Widget()), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(Widget()), view_);
    gtk_widget_show(view_);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_));
    // These three signals come from the buffer, not the view, so giving the view another buffer
    // would cut the memo off from them.
    Connect(buffer, "changed", G_CALLBACK(OnBufferChanged));
    Connect(buffer, "begin-user-action", G_CALLBACK(OnBeginUserAction));
    Connect(buffer, "end-user-action", G_CALLBACK(OnEndUserAction));
    Connect(view_, "key-press-event", G_CALLBACK(OnKeyPress));
}

std::string TMemo::Text() const {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // GTK returns a new string, to be freed below; FALSE leaves out text that tags make invisible.
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// Texts stored by other systems may end their lines with CR LF; the buffer would keep the
// CR as a character of its own.
void TMemo::SetText(const std::string& text) {
    AssertMainThread("TMemo::SetText");
    std::string lines;
    lines.reserve(text.size());
    // Each CR becomes a line break, and an LF right after it is skipped: "a\r\nb\rc" becomes
    // "a\nb\nc".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            lines += text[i];
        } else {
            lines += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
    }
    TSilence silence(*this);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_)), lines.c_str(),
                             static_cast<gint>(lines.size()));
}

// Splits the text at its line breaks: "a\n\nb" gives "a", "" and "b", and "a\n" gives only "a". An
// empty text gives no line at all, while "\n" gives one empty line.
std::vector<std::string> TMemo::Lines() const {
    std::vector<std::string> lines;
    const std::string text = Text();
    if (text.empty()) return lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (start == text.size()) break;  // a final line break ends the last line
    }
    return lines;
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Breaks go between lines only, so "a" and "b" become "a\nb" without a final break.
        if (i) text += '\n';
        text += lines[i];
    }
    SetText(text);
}

bool TMemo::ReadOnly() const { return !gtk_text_view_get_editable(GTK_TEXT_VIEW(view_)); }

void TMemo::SetReadOnly(bool readOnly) {
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view_), !readOnly);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view_), !readOnly);
}

void TMemo::SetWordWrap(bool wrap) {
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view_), wrap ? GTK_WRAP_WORD_CHAR : GTK_WRAP_NONE);
}

// One edit of the user (typing over a selection, pasting, cutting) may change the buffer
// several times inside one user action: OnChange comes once, when the action ends.
void TMemo::OnBufferChanged(GtkTextBuffer*, gpointer self) {
    auto* memo = static_cast<TMemo*>(self);
    // Tested first, so that a change by SetText leaves no mark for the end of a user action.
    if (memo->Silent()) return;
    if (memo->userActions_ > 0) {
        memo->changedInAction_ = true;
        return;
    }
    RunEventHandler(memo->OnChange);
}

void TMemo::OnBeginUserAction(GtkTextBuffer*, gpointer self) {
    ++static_cast<TMemo*>(self)->userActions_;
}

void TMemo::OnEndUserAction(GtkTextBuffer*, gpointer self) {
    auto* memo = static_cast<TMemo*>(self);
    if (memo->userActions_ > 0) --memo->userActions_;
    if (memo->userActions_ == 0 && memo->changedInAction_) {
        // Cleared before the handler runs, so that a user action started inside it begins without
        // the old mark.
        memo->changedInAction_ = false;
        RunEventHandler(memo->OnChange);
    }
}

gboolean TMemo::OnKeyPress(GtkWidget* view, GdkEventKey* event, gpointer self) {
    auto* memo = static_cast<TMemo*>(self);
    const bool isReturn = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    // Only a plain Enter goes to the default button; with Shift or Ctrl held, or while
    // wantReturns_ is set, the key is left to the view.
    if (!isReturn || memo->wantReturns_ || modifiers != 0) return FALSE;
    GtkWidget* top = gtk_widget_get_toplevel(view);
    if (GTK_IS_WINDOW(top)) gtk_window_activate_default(GTK_WINDOW(top));
    // Reported as handled even when the window has no default button, so that no line break gets
    // into the text.
    return TRUE;
}

// ---- TFileNameEdit

TFileNameEdit::TFileNameEdit() : TFileNameEdit(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4)) {}

TFileNameEdit::TFileNameEdit(GtkWidget* box)
    : TControl(box),
      entry_(gtk_entry_new()),
      button_(gtk_button_new_from_icon_name("document-open", GTK_ICON_SIZE_BUTTON)) {
    gtk_widget_set_hexpand(entry_, TRUE);
    gtk_box_pack_start(GTK_BOX(box), entry_, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), button_, FALSE, FALSE, 0);
    gtk_widget_show(entry_);
    gtk_widget_show(button_);
    Connect(entry_, "changed", G_CALLBACK(OnChanged));
    Connect(button_, "clicked", G_CALLBACK(OnButtonClicked));
}

void TFileNameEdit::SetButtonName(const std::string& name) {
    AssertMainThread("TFileNameEdit::SetButtonName");
    gtk_widget_set_tooltip_text(button_, name.c_str());
    // The button shows only an icon, so a screen reader needs this name to announce it.
    if (AtkObject* accessible = gtk_widget_get_accessible(button_)) atk_object_set_name(accessible, name.c_str());
}

std::string TFileNameEdit::FileName() const { return gtk_entry_get_text(GTK_ENTRY(entry_)); }

void TFileNameEdit::SetFileName(const std::string& fileName) {
    AssertMainThread("TFileNameEdit::SetFileName");
    TSilence silence(*this);
    gtk_entry_set_text(GTK_ENTRY(entry_), fileName.c_str());
}

void TFileNameEdit::SetFilter(const std::string& filter) {
    // If parsing throws, filter_ keeps its earlier value.
    ParseFileFilter(filter);  // refuses a malformed one now, not when the button is pressed
    filter_ = filter;
}

void TFileNameEdit::Browse() {
    AssertMainThread("TFileNameEdit::Browse");
    TOpenDialog dialog;
    dialog.SetFilter(filter_);
    dialog.Title = DialogTitle;
    dialog.InitialDir = InitialDir;
    dialog.FileName = FileName();
    GtkWidget* top = gtk_widget_get_toplevel(Widget());
    if (GTK_IS_WINDOW(top)) dialog.Owner = GTK_WINDOW(top);
    // Without a RunDialog, or when it returns false, the name stays as it was and OnChange is not
    // raised.
    if (!RunDialog || !RunDialog(dialog)) return;
    SetFileName(dialog.FileName);
    // SetFileName is silent, but this choice came through the dialog, so the event is raised here,
    // once.
    RunEventHandler(OnChange);
}

void TFileNameEdit::OnChanged(GtkEditable*, gpointer self) {
    auto* edit = static_cast<TFileNameEdit*>(self);
    edit->Notify(edit->OnChange);
}

void TFileNameEdit::OnButtonClicked(GtkButton*, gpointer self) {
    auto* edit = static_cast<TFileNameEdit*>(self);
    // Keeps an exception thrown by Browse from passing through GTK's C code.
    RunEventHandler([edit] { edit->Browse(); });
}

}  // namespace quenvail::widgets
