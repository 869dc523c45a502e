/*
 * Ties each C++ control to one GTK widget through a pointer stored on the widget, so a bare widget
 * can be turned back into its control. Events travel the other way: Connect passes the control as
 * callback data and remembers the object, Notify drops the event while the control is silent, and
 * RunEventHandler gives the rest to the exception guard. The destructor undoes these ties in a
 * fixed order before the widget goes.
 */
#include "platform/widgets/Widgets.Controls.h"

#include <algorithm>

#include "platform/widgets/Widgets.Controls.Containers.h"
#include "platform/widgets/Widgets.EventGuard.h"
#include "platform/widgets/Widgets.Forms.h"
#include "platform/widgets/Widgets.MainThread.h"

namespace quenvail::widgets {

namespace {

constexpr const char* kControlKey = "quenvail-control";

}  // namespace

void NameAfterLabel(GtkWidget* label) {
    GtkWidget* named = gtk_label_get_mnemonic_widget(GTK_LABEL(label));
    if (named == nullptr) return;
    if (AtkObject* accessible = gtk_widget_get_accessible(named))
        atk_object_set_name(accessible, gtk_label_get_text(GTK_LABEL(label)));
}

void TControl::SetAccessibleName(const std::string& name) {
    AssertMainThread("TControl::SetAccessibleName");
    if (AtkObject* accessible = gtk_widget_get_accessible(FocusWidget())) atk_object_set_name(accessible, name.c_str());
}

bool RunEventHandler(const std::function<void()>& handler) {
    // Calling an empty std::function would throw, so a missing handler counts as success.
    if (!handler) return true;
    return GuardEvent(handler);
}

TControl::TControl(GtkWidget* widget) : widget_(widget) {
    AssertMainThread("TControl::TControl");
    // Sinking takes over a floating reference or adds one to a widget already owned, so the final
    // unref in the destructor balances either way.
    g_object_ref_sink(widget_);
    g_object_set_data(G_OBJECT(widget_), kControlKey, this);
    gtk_widget_show_all(widget_);
}

TControl::~TControl() {
    // Disconnecting comes first: destroying the widget emits signals, and the derived parts of
    // this object are already gone by now.
    for (gpointer instance : connected_) g_signal_handlers_disconnect_by_data(instance, this);
    // These references kept each object valid for the loop above, even if its widget had been
    // destroyed earlier.
    for (gpointer instance : connected_) g_object_unref(instance);
    if (parent_) parent_->Forget(*this);
    // From here on FromWidget answers null, also for code that runs while the widget is being
    // destroyed.
    g_object_set_data(G_OBJECT(widget_), kControlKey, nullptr);
    gtk_widget_destroy(widget_);
    g_object_unref(widget_);
}

TControl* TControl::FromWidget(GtkWidget* widget) {
    return widget ? static_cast<TControl*>(g_object_get_data(G_OBJECT(widget), kControlKey))
                  : nullptr;
}

// This is the widget's own flag; a control inside a disabled parent can still answer true.
bool TControl::Enabled() const { return gtk_widget_get_sensitive(widget_); }

void TControl::SetEnabled(bool enabled) {
    AssertMainThread("TControl::SetEnabled");
    gtk_widget_set_sensitive(widget_, enabled);
}

bool TControl::Visible() const { return gtk_widget_get_visible(widget_); }

void TControl::SetVisible(bool visible) {
    AssertMainThread("TControl::SetVisible");
    gtk_widget_set_visible(widget_, visible);
}

std::string TControl::Hint() const {
    // The toolkit returns a copy that must be freed here, or null without a tooltip.
    gchar* text = gtk_widget_get_tooltip_text(widget_);
    std::string hint = text ? text : "";
    g_free(text);
    return hint;
}

void TControl::SetHint(const std::string& hint) {
    AssertMainThread("TControl::SetHint");
    gtk_widget_set_tooltip_text(widget_, hint.empty() ? nullptr : hint.c_str());
}

void TControl::SetExpand(bool expand) { SetExpand(expand, expand); }

void TControl::SetExpand(bool horizontal, bool vertical) {
    gtk_widget_set_hexpand(widget_, horizontal);
    gtk_widget_set_vexpand(widget_, vertical);
}

void TControl::SetBorderSpacing(int pixels) {
    gtk_widget_set_margin_start(widget_, pixels);
    gtk_widget_set_margin_end(widget_, pixels);
    gtk_widget_set_margin_top(widget_, pixels);
    gtk_widget_set_margin_bottom(widget_, pixels);
}

void TControl::SetFocus() {
    AssertMainThread("TControl::SetFocus");
    gtk_widget_grab_focus(FocusWidget());
}

// The focus widget of its window (whether or not that window is the active one).
bool TControl::Focused() const { return gtk_widget_is_focus(FocusWidget()); }

void TControl::Translate(const TTranslator& translate) {
    const std::string caption = Caption();
    if (!caption.empty()) SetCaption(translate(caption));
    const std::string hint = Hint();
    if (!hint.empty()) SetHint(translate(hint));
}

void TControl::CollectTexts(std::vector<std::string>& texts) const {
    const std::string caption = Caption();
    if (!caption.empty()) texts.push_back(caption);
    const std::string hint = Hint();
    if (!hint.empty()) texts.push_back(hint);
}

void TControl::Connect(gpointer instance, const char* signal, GCallback callback, bool after) {
    // One entry per object is enough, because disconnecting by data removes all its handlers for
    // this control. Two signals on one entry give two connections but one reference.
    if (std::find(connected_.begin(), connected_.end(), instance) == connected_.end()) {
        g_object_ref(instance);
        connected_.push_back(instance);
    }
    g_signal_connect_data(instance, signal, callback, this, nullptr,
                          after ? G_CONNECT_AFTER : GConnectFlags(0));
}

void TControl::Notify(const std::function<void()>& handler) const {
    if (!Silent()) RunEventHandler(handler);
}

void TControl::SetColor(TColor color) { color_ = color; }

TColor TControl::InheritedColor() const {
    const TControl* top = this;
    for (const TContainer* parent = parent_; parent != nullptr; parent = parent->Parent()) {
        if (!IsDefaultColor(parent->Color())) return parent->Color();
        top = parent;
    }
    // No parent had a colour, so top is the outermost container, or this control when it has no
    // parent; the form is looked up from its widget.
    const TForm* form = TForm::FromWidget(top->Widget());
    return form != nullptr && !IsDefaultColor(form->Color()) ? form->Color() : clDefault;
}

}  // namespace quenvail::widgets
