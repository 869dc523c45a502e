#pragma once
// What the tests of forms, actions, menus and toolbars share beside the GTK start-up of
// GtkTestEnv.h: waits that serve the main loop until a condition holds or a bound passes
// (never a sleep), and synthetic key presses.

#include <gtk/gtk.h>

#include <chrono>
#include <functional>

#include "platform/widgets/tests/GtkTestEnv.h"

namespace quenvail::widgets::testing {

// Serves the main loop until done() holds or limit passes; returns done().
inline bool RunUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const gint64 end = g_get_monotonic_time() +
                       std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
    // A timer wakes the blocking iteration so the bound is kept even when nothing happens.
    const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool ok = done();
    while (!ok && g_get_monotonic_time() < end) {
        g_main_context_iteration(nullptr, TRUE);
        ok = done();
    }
    g_source_remove(tick);
    return ok;
}

// Serves whatever is ready now.
inline void DrainEvents() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Sends a key press and its release to a window as the X server would.
inline void SendKey(GtkWidget* window, guint keyval, GdkModifierType state) {
    GdkWindow* target = gtk_widget_get_window(window);
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    guint16 code = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) &&
        count > 0)
        code = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(target));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.state = state;
        event->key.hardware_keycode = code;
        event->key.group = 0;
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

}  // namespace quenvail::widgets::testing
