#pragma once
// What assistive technology reads of a control, asked in the test's own process through the
// toolkit's accessible objects, and the font resolution the toolkit lays text out at: for
// the tests of the libraries above the widget set, which include no GTK of their own.

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/widgets/Widgets.Controls.h"

namespace quenvail::widgets::testing {

struct TAccessibleRead {
    std::string Role;  // ATK's name of the role: "push button", "statusbar", "radio button", ...
    std::string Name;
    bool Checked = false;
};

inline TAccessibleRead ReadAccessible(AtkObject* object) {
    TAccessibleRead read;
    read.Role = atk_role_get_name(atk_object_get_role(object));
    const char* name = atk_object_get_name(object);
    read.Name = name != nullptr ? name : "";
    AtkStateSet* states = atk_object_ref_state_set(object);
    read.Checked = atk_state_set_contains_state(states, ATK_STATE_CHECKED);
    g_object_unref(states);
    return read;
}

// The part of the control that takes the focus, as read.
inline TAccessibleRead ReadAccessible(const TControl& control) {
    return ReadAccessible(gtk_widget_get_accessible(control.FocusWidget()));
}

inline std::vector<TAccessibleRead> ReadAccessibleChildren(const TControl& control) {
    AtkObject* parent = gtk_widget_get_accessible(control.FocusWidget());
    std::vector<TAccessibleRead> children;
    for (int i = 0; i < atk_object_get_n_accessible_children(parent); ++i) {
        AtkObject* child = atk_object_ref_accessible_child(parent, i);
        children.push_back(ReadAccessible(child));
        g_object_unref(child);
    }
    return children;
}

// The first action ("click") of the control's child, as a screen reader runs it.
inline bool DoChildAction(const TControl& control, int child) {
    AtkObject* object = atk_object_ref_accessible_child(gtk_widget_get_accessible(control.FocusWidget()), child);
    if (object == nullptr) return false;
    const bool done = ATK_IS_ACTION(object) && atk_action_do_action(ATK_ACTION(object), 0);
    g_object_unref(object);
    return done;
}

// The toolkit's font resolution (what GDK_DPI_SCALE and the desktop set) at dpi dots per
// inch while the object lives; the earlier setting comes back after it.
class TScopedFontResolution {
public:
    explicit TScopedFontResolution(int dpi) {
        g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &kept_, nullptr);
        g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", dpi * 1024, nullptr);
    }
    ~TScopedFontResolution() { g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", kept_, nullptr); }
    TScopedFontResolution(const TScopedFontResolution&) = delete;
    TScopedFontResolution& operator=(const TScopedFontResolution&) = delete;

private:
    gint kept_ = -1;
};

}  // namespace quenvail::widgets::testing
