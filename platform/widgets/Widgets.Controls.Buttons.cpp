/*
 * Wraps GTK's push, check and radio buttons as controls and carries a push button's modal result
 * to its window. A click enters OnClicked, which looks up the receiver stored on the toplevel,
 * hands it the result and then runs OnClick. A push button also follows its toplevel through
 * WatchWindow, which runs again when the parent, the widget hierarchy or the default or cancel
 * flag changes. Check and radio buttons turn GTK's toggled signal into OnChange and silence it
 * while code sets the state.
 */
#include "platform/widgets/Widgets.Controls.Buttons.h"

#include <memory>
#include <vector>

#include "platform/widgets/Widgets.Actions.h"
#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.MainThread.h"

namespace quenvail::widgets {

namespace {

constexpr const char* kReceiverKey = "quenvail-modal-result-receiver";

void FreeReceiver(gpointer receiver) {
    delete static_cast<std::function<void(TModalResult)>*>(receiver);
}

// gtk_widget_get_toplevel gives the topmost ancestor even when it is no window: for a button in a
// box not packed yet it gives that box, which the second test turns into nullptr.
GtkWidget* WindowOf(GtkWidget* widget) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    return top && gtk_widget_is_toplevel(top) ? top : nullptr;
}

}  // namespace

void SetModalResultReceiver(GtkWidget* window, std::function<void(TModalResult)> receiver) {
    AssertMainThread("SetModalResultReceiver");
    if (!receiver) {
        g_object_set_data(G_OBJECT(window), kReceiverKey, nullptr);
        return;
    }
    // The window owns this heap copy. Storing another value under the same key, nullptr included,
    // makes GLib free the earlier copy through FreeReceiver.
    g_object_set_data_full(G_OBJECT(window), kReceiverKey,
                           new std::function<void(TModalResult)>(std::move(receiver)),
                           FreeReceiver);
}

// False means that the widget sits in no toplevel, that no receiver is set or that the receiver
// threw; OnClicked then has nothing to take back.
bool DeliverModalResult(GtkWidget* widget, TModalResult result) {
    GtkWidget* window = WindowOf(widget);
    if (!window) return false;
    auto* receiver = static_cast<std::function<void(TModalResult)>*>(
        g_object_get_data(G_OBJECT(window), kReceiverKey));
    if (!receiver) return false;
    const std::function<void(TModalResult)> call = *receiver;  // it may replace itself
    return RunEventHandler([&] { call(result); });
}

// ---- TButton

TButton::TButton(const std::string& caption, TModalResult modalResult)
    : TControl(gtk_button_new_with_label(caption.c_str())), ModalResult(modalResult) {
    Connect(Widget(), "clicked", G_CALLBACK(OnClicked));
    Connect(Widget(), "hierarchy-changed", G_CALLBACK(OnHierarchyChanged));
}

TButton::~TButton() {
    // The link goes while the widget still exists. The window can outlive the button, so the key
    // handler, which holds this, and the weak pointer, which points at window_, must go too. If
    // the window went first, window_ is null already.
    actionLink_.reset();
    if (window_ && windowKeyHandler_) g_signal_handler_disconnect(window_, windowKeyHandler_);
    if (window_) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

std::string TButton::Caption() const {
    if (TAction* action = Action()) return action->Caption();
    const gchar* label = gtk_button_get_label(GTK_BUTTON(Widget()));
    return label ? label : "";
}

void TButton::SetCaption(const std::string& caption) {
    AssertMainThread("TButton::SetCaption");
    gtk_button_set_label(GTK_BUTTON(Widget()), caption.c_str());
}

void TButton::SetAction(TAction* action) {
    AssertMainThread("TButton::SetAction");
    actionLink_.reset();
    if (action) actionLink_ = std::make_unique<TWidgetActionLink>(Widget(), action);
}

TAction* TButton::Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }

void TButton::Translate(const TTranslator& translate) {
    if (!Action()) TControl::Translate(translate);
}

void TButton::CollectTexts(std::vector<std::string>& texts) const {
    if (!Action()) TControl::CollectTexts(texts);
}

void TButton::SetDefault(bool value) {
    default_ = value;
    // Must come before WatchWindow: gtk_window_set_default accepts only a widget that can be the
    // default.
    gtk_widget_set_can_default(Widget(), value);
    WatchWindow();
}

void TButton::SetCancel(bool value) {
    cancel_ = value;
    WatchWindow();
}

void TButton::Click() {
    AssertMainThread("TButton::Click");
    if (!gtk_widget_is_sensitive(Widget())) return;
    gtk_button_clicked(GTK_BUTTON(Widget()));
}

// ModalResult is read before OnClick runs, so a change OnClick makes to it counts from the next
// click on. With mrOk and an OnClick that throws, the receiver gets 1 and then 0 (mrNone); when
// OnClick returns normally, only the 1 is sent from here.
void TButton::OnClicked(GtkButton*, gpointer self) {
    auto* button = static_cast<TButton*>(self);
    const TModalResult result = button->ModalResult;
    const bool delivered = result != mrNone && DeliverModalResult(button->Widget(), result);
    const bool ok = RunEventHandler(button->OnClick);
    if (!ok && delivered) DeliverModalResult(button->Widget(), mrNone);
}

void TButton::ParentChanged() { WatchWindow(); }

// Catches what ParentChanged does not: a panel that already holds the button being packed into a
// window later.
void TButton::OnHierarchyChanged(GtkWidget*, GtkWidget*, gpointer self) {
    static_cast<TButton*>(self)->WatchWindow();
}

// The window the button sits on changes as its parents are packed: follow it, making the
// default button the window's default and watching Escape for the cancel button.
void TButton::WatchWindow() {
    GtkWidget* window = WindowOf(Widget());
    // Besides a new window, a change of cancel_ alone must connect or drop the key handler, so a
    // handler that does not match the flag leads here too.
    if (window != window_ || (cancel_ && !windowKeyHandler_) || (!cancel_ && windowKeyHandler_)) {
        if (window_) {
            if (windowKeyHandler_) g_signal_handler_disconnect(window_, windowKeyHandler_);
            g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
        }
        // When a window is destroyed, the weak pointer nulls window_ but the old id stays; it
        // means nothing to the next window.
        windowKeyHandler_ = 0;
        window_ = window;
        if (window_) {
            g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
            if (cancel_)
                windowKeyHandler_ =
                    g_signal_connect(window_, "key-press-event", G_CALLBACK(OnWindowKey), this);
        }
    }
    if (default_ && window_ && GTK_IS_WINDOW(window_))
        gtk_window_set_default(GTK_WINDOW(window_), Widget());
}

gboolean TButton::OnWindowKey(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* button = static_cast<TButton*>(self);
    // The mask keeps only the modifiers that count for shortcuts, so Escape still works with Caps
    // Lock on, while Shift+Escape goes on to other handlers.
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (event->keyval != GDK_KEY_Escape || modifiers != 0 || !button->cancel_) return FALSE;
    if (!gtk_widget_is_sensitive(button->Widget()) || !gtk_widget_get_visible(button->Widget()))
        return FALSE;
    button->Click();
    return TRUE;
}

// ---- TCheckBox

TCheckBox::TCheckBox(const std::string& caption)
    : TControl(gtk_check_button_new_with_label(caption.c_str())) {
    Connect(Widget(), "toggled", G_CALLBACK(OnToggled));
}

std::string TCheckBox::Caption() const {
    const gchar* label = gtk_button_get_label(GTK_BUTTON(Widget()));
    return label ? label : "";
}

void TCheckBox::SetCaption(const std::string& caption) {
    AssertMainThread("TCheckBox::SetCaption");
    gtk_button_set_label(GTK_BUTTON(Widget()), caption.c_str());
}

bool TCheckBox::Checked() const {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Widget()));
}

void TCheckBox::SetChecked(bool checked) {
    AssertMainThread("TCheckBox::SetChecked");
    TSilence silence(*this);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget()), checked);
}

void TCheckBox::OnToggled(GtkToggleButton*, gpointer self) {
    auto* box = static_cast<TCheckBox*>(self);
    box->Notify(box->OnChange);
}

// ---- TRadioButton

TRadioButton::TRadioButton(const std::string& caption)
    : TControl(gtk_radio_button_new_with_label(nullptr, caption.c_str())) {
    Connect(Widget(), "toggled", G_CALLBACK(OnToggled));
}

std::string TRadioButton::Caption() const {
    const gchar* label = gtk_button_get_label(GTK_BUTTON(Widget()));
    return label ? label : "";
}

void TRadioButton::SetCaption(const std::string& caption) {
    AssertMainThread("TRadioButton::SetCaption");
    gtk_button_set_label(GTK_BUTTON(Widget()), caption.c_str());
}

bool TRadioButton::Checked() const {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Widget()));
}

// Checking one from code also unchecks its group's checked one; neither raises OnChange. A
// group always keeps one button checked, so unchecking the checked one does nothing.
void TRadioButton::SetChecked(bool checked) {
    AssertMainThread("TRadioButton::SetChecked");
    if (!checked || Checked()) return;
    // Checking this button toggles itself and the one that was checked, and each has its own
    // OnToggled; hence the TRadioButton members of the group stay silenced until the function
    // returns.
    std::vector<std::unique_ptr<TSilence>> silenced;
    for (GSList* m = gtk_radio_button_get_group(GTK_RADIO_BUTTON(Widget())); m; m = m->next)
        if (auto* member = dynamic_cast<TRadioButton*>(FromWidget(GTK_WIDGET(m->data))))
            silenced.push_back(std::make_unique<TSilence>(*member));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget()), TRUE);
}

// Joins the group of the first other radio button among the parent's children. TContainer::Pack
// lists a control before it calls this, so the button must skip itself. With no other radio
// button, or once taken out of its container, it gets a group of its own.
void TRadioButton::ParentChanged() {
    TContainer* parent = Parent();
    TRadioButton* leader = nullptr;
    if (parent)
        for (TControl* sibling : parent->Controls())
            if (sibling != this)
                if (auto* radio = dynamic_cast<TRadioButton*>(sibling)) {
                    leader = radio;
                    break;
                }
    // Regrouping can toggle this button, which is not the user's doing, so its own handler is
    // blocked until the state has settled.
    g_signal_handlers_block_by_func(Widget(), reinterpret_cast<gpointer>(OnToggled), this);
    gtk_radio_button_join_group(GTK_RADIO_BUTTON(Widget()),
                                leader ? GTK_RADIO_BUTTON(leader->Widget()) : nullptr);
    // A new member joins unchecked, so that the group keeps the choice it had.
    if (leader) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget()), FALSE);
    g_signal_handlers_unblock_by_func(Widget(), reinterpret_cast<gpointer>(OnToggled), this);
}

void TRadioButton::OnToggled(GtkToggleButton*, gpointer self) {
    auto* radio = static_cast<TRadioButton*>(self);
    radio->Notify(radio->OnChange);
}

}  // namespace quenvail::widgets
