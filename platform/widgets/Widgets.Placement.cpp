/*
 * Free functions that adjust or measure one control or window through the GTK widget behind it and
 * keep no state of their own. The setters write straight to GTK, and the size getters ask it for
 * its current request. FormUsable is the shared test of the form queries: ActiveOrMainForm applies
 * it to the registered forms in two passes. WorkAreaOf hands its question to the screen object.
 */
#include "platform/widgets/Widgets.Placement.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "platform/widgets/Widgets.MainThread.h"

namespace quenvail::widgets {

void SetMargins(TControl& control, int left, int top, int right, int bottom) {
    AssertMainThread("SetMargins");
    GtkWidget* widget = control.Widget();
    gtk_widget_set_margin_start(widget, left);
    gtk_widget_set_margin_top(widget, top);
    gtk_widget_set_margin_end(widget, right);
    gtk_widget_set_margin_bottom(widget, bottom);
}

void SetMinSize(TControl& control, int width, int height) {
    AssertMainThread("SetMinSize");
    gtk_widget_set_size_request(control.Widget(), width, height);
}

void AlignToEnd(TControl& control) {
    AssertMainThread("AlignToEnd");
    gtk_widget_set_halign(control.Widget(), GTK_ALIGN_END);
}

int PreferredWidth(const TControl& control) {
    AssertMainThread("PreferredWidth");
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(control.Widget(), &minimum, &natural);
    // The larger of the two counts: a natural width of 80 under a minimum of 120 gives 120.
    return std::max(minimum, natural);
}

int PreferredHeight(const TControl& control) {
    AssertMainThread("PreferredHeight");
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(control.Widget(), &minimum, &natural);
    return std::max(minimum, natural);
}

TPoint PreferredFormSize(const TForm& form) {
    AssertMainThread("PreferredFormSize");
    GtkRequisition minimum{}, natural{};
    gtk_widget_get_preferred_size(GTK_WIDGET(form.Window()), &minimum, &natural);
    return {std::max(minimum.width, natural.width), std::max(minimum.height, natural.height)};
}

void SetFocusOrder(TContainer& container, const std::vector<TControl*>& order) {
    AssertMainThread("SetFocusOrder");
    // Appending keeps the caller's order. GTK copies the list and the widgets are only borrowed,
    // so the cells alone are freed at the end.
    GList* chain = nullptr;
    for (TControl* control : order) chain = g_list_append(chain, control->Widget());
    // The only way GTK 3 has to order Tab apart from the packing order.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_set_focus_chain(GTK_CONTAINER(container.Box()), chain);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_list_free(chain);
}

void SetCloseBox(TForm& form, bool shown) {
    AssertMainThread("SetCloseBox");
    gtk_window_set_deletable(form.Window(), shown);
}

TScreenRect WorkAreaOf(const TForm* form) {
    return Screen().WorkAreaFor(form ? GTK_WIDGET(form->Window()) : nullptr);
}

bool FormUsable(const TForm* form) {
    if (!form) return false;
    const std::vector<TForm*> forms = TForm::Forms();
    // This compares addresses without touching the form, so it must come before Visible(): a
    // pointer to a form no longer registered ends here.
    if (std::find(forms.begin(), forms.end(), form) == forms.end()) return false;
    if (!form->Visible()) return false;
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(form->Window()));
    // A window not yet realized has no GdkWindow, and so counts as not minimised.
    return !window || (gdk_window_get_state(window) & GDK_WINDOW_STATE_ICONIFIED) == 0;
}

TForm* ActiveOrMainForm() {
    AssertMainThread("ActiveOrMainForm");
    const std::vector<TForm*> forms = TForm::Forms();
    // Two passes, so that an active form late in the list wins over an earlier usable one.
    for (TForm* form : forms)
        if (FormUsable(form) && gtk_window_is_active(form->Window())) return form;
    for (TForm* form : forms)
        if (FormUsable(form)) return form;
    return nullptr;
}

bool IsCopyKey(const TKeyEvent& key) {
    const guint shift = key.Shift;
    const bool command = (shift & (GDK_CONTROL_MASK | GDK_META_MASK | GDK_SUPER_MASK)) != 0;
    // Both key values count because Shift or Caps Lock turns c into C; Ctrl+Shift+C therefore
    // matches too.
    return command && (shift & GDK_MOD1_MASK) == 0 && (key.Key == GDK_KEY_c || key.Key == GDK_KEY_C);
}

bool EditHasSelection(const TEdit& edit) {
    AssertMainThread("EditHasSelection");
    if (!gtk_widget_has_focus(edit.FocusWidget())) return false;
    int start = 0, end = 0;
    // Equal bounds are just a cursor, with nothing selected.
    return gtk_editable_get_selection_bounds(GTK_EDITABLE(edit.Entry()), &start, &end) && start != end;
}

}  // namespace quenvail::widgets
