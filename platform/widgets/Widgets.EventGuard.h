#pragma once
// Handlers that GTK calls (signals, timers, accelerators) run through GuardEvent: an
// exception must not unwind through the toolkit's C frames, so it goes to the
// application's exception handler instead.

#include <exception>
#include <utility>

#include "platform/widgets/Widgets.Application.h"

namespace quenvail::widgets {

// Runs handler; returns false when it threw (the exception went to the application).
template <class F>
bool GuardEvent(F&& handler) {
    try {
        std::forward<F>(handler)();
        return true;
    } catch (...) {
        Application().HandleException(std::current_exception());
        return false;
    }
}

}  // namespace quenvail::widgets
