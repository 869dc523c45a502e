#pragma once
// GTK for the control tests: started once per process on the test's main thread; without a
// display the tests skip.

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "platform/widgets/Widgets.MainThread.h"

namespace quenvail::widgets::testing {

inline const std::string& GtkSkipReason() {
    static const std::string reason = [] {
        if (!std::getenv("DISPLAY")) return std::string("no display (DISPLAY is not set)");
        gdk_set_allowed_backends("x11,*");
        if (!gtk_init_check(nullptr, nullptr)) return std::string("GTK could not open the display");
        BindMainThread();
        return std::string();
    }();
    return reason;
}

// Runs the main context until it has nothing more to do now.
inline void Drain() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace quenvail::widgets::testing

#define QUENVAIL_REQUIRE_GTK()                                                  \
    do {                                                                        \
        if (!::quenvail::widgets::testing::GtkSkipReason().empty())             \
            GTEST_SKIP() << ::quenvail::widgets::testing::GtkSkipReason();      \
    } while (0)
