#pragma once
// What every widget test shares beside the GTK start-up of GtkTestEnv.h: waits that serve
// the main loop until a condition holds or a bound passes (never a sleep), answers to modal
// dialogs from the loop, the dialogs on the screen, synthetic key presses, real input through
// xdotool and a catcher for the application's exception handler. One copy for all: two
// inline helpers of one name in two headers break the link of the one test binary.

#include <gtk/gtk.h>

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/tests/GtkTestEnv.h"

namespace quenvail::widgets::testing {

// Serves the main loop until done() holds or limit passes; returns done(). The limit only
// bounds a failing wait: it is generous, since a loaded machine running sanitized desktop
// tests two per processor can take seconds to answer over the session bus.
inline bool RunUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) {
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

// The window of that type on the screen (the last one mapped), else null.
inline GtkWidget* ShownWindowOfType(GType type) {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* w = windows; w; w = w->next)
        if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, type) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

// The file chooser a dialog has on the screen, else null.
inline GtkWidget* ShownFileChooser() { return ShownWindowOfType(GTK_TYPE_FILE_CHOOSER_DIALOG); }

// Sends a key press and its release to a window as the X server would: the window's whole
// key handling runs (accelerators, key preview, the focused widget).
inline void SendKeyToWindow(GtkWidget* window, guint keyval, GdkModifierType state) {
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

// Sends a key press to one widget's handlers only, as the toolkit would deliver it there;
// answers whether it was handled.
inline bool SendKeyToWidget(GtkWidget* widget, guint keyval, GdkModifierType state = GdkModifierType(0)) {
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

// Real input: xdotool run on the test's private desktop. Its key and pointer events reach
// the windows through the X server, as a user's do (grabs, focus, the window's own handling),
// and arrive when the test next serves the main loop. A failed run fails the test.
inline void Xdo(std::vector<std::string> args) {
    const auto& session = gtktest::GtkTestEnv().session;
    ASSERT_TRUE(session) << "xdotool needs this test process's own desktop";
    args.insert(args.begin(), "xdotool");
    const testsupport::ExecResult result = session->Run(args);
    EXPECT_TRUE(result.Ok()) << args[1] << ": " << result.Describe();
}

// Makes the widget's window the active one, which the keys typed on the desktop go to.
inline bool ActivateWindowOf(GtkWidget* widget) {
    GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(widget));
    gtk_window_present(window);
    return RunUntil([&] { return gtk_window_is_active(window) != FALSE; });
}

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

}  // namespace quenvail::widgets::testing
