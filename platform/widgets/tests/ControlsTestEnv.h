#pragma once
// What the control and dialog tests share beside the GTK start-up of GtkTestEnv.h: answering
// modal dialogs from the main loop, bounded waits (never a sleep) and key presses delivered
// to one widget's handlers.

#include <gtk/gtk.h>

#include <exception>
#include <functional>
#include <string>

#include "platform/widgets/Widgets.Application.h"

#include "platform/widgets/tests/GtkTestEnv.h"

namespace quenvail::widgets::controlstest {

// Catches what reaches the application's exception handler while alive.
class TCaughtMessages {
public:
    explicit TCaughtMessages(std::string& last) : saved_(std::move(Application().OnException)) {
        Application().OnException = [&last](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                last = e.what();
            }
        };
    }
    ~TCaughtMessages() { Application().OnException = std::move(saved_); }

private:
    std::function<void(std::exception_ptr)> saved_;
};

// Calls step from the main loop every few milliseconds until it answers true (used to
// answer modal dialogs while their nested loop runs). Returns the source id.
inline guint PollUntil(std::function<bool()> step) {
    auto* owned = new std::function<bool()>(std::move(step));
    return g_timeout_add_full(
        G_PRIORITY_DEFAULT, 10,
        [](gpointer data) -> gboolean {
            return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_REMOVE
                                                                  : G_SOURCE_CONTINUE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
}

// Runs the main loop until done() holds, for at most the given milliseconds.
inline bool RunUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    const gint64 end = g_get_monotonic_time() + gint64(milliseconds) * 1000;
    // A tick that wakes the blocking iteration, so that the deadline is looked at.
    const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool reached = true;
    while (!done()) {
        if (g_get_monotonic_time() > end) {
            reached = false;
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
    return reached;
}

// Sends a key press to a widget as the toolkit would deliver it; answers whether it was
// handled.
inline bool SendKey(GtkWidget* widget, guint keyval, GdkModifierType state = GdkModifierType(0)) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    if (GdkWindow* window = gtk_widget_get_window(widget))
        event->key.window = GDK_WINDOW(g_object_ref(window));  // the event frees it
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    event->key.keyval = keyval;
    event->key.state = state;
    gboolean handled = FALSE;
    g_signal_emit_by_name(widget, "key-press-event", event, &handled);
    gdk_event_free(event);
    return handled;
}

}  // namespace quenvail::widgets::controlstest
