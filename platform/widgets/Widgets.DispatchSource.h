#pragma once
// Binds a dispatcher to a GLib main context, so that calls other threads hand to it run
// inside the context's loop. The dispatcher's wake handler sets a "pending" flag and wakes
// the context; a source whose check reads the flag then runs RunPending(0). Nothing polls
// while no call is waiting. The source may run inside a nested loop started by one of its
// own calls (a modal window opened from a queued call), so calls from other threads keep
// arriving while that window is open, in their order.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

#include "platform/rtl/Rtl.Dispatcher.h"

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace quenvail::widgets {

class TDispatchSource {
public:
    // Attaches to context (nullptr: the default main context) and takes the dispatcher's
    // wake handler; calls already waiting run at the next iteration.
    explicit TDispatchSource(rtl::TDispatcher& dispatcher, GMainContext* context = nullptr);
    // Gives the wake handler back (none) and removes the source; calls still queued stay
    // in the dispatcher for its RunPending.
    ~TDispatchSource();
    TDispatchSource(const TDispatchSource&) = delete;
    TDispatchSource& operator=(const TDispatchSource&) = delete;

    // What becomes of an exception that a queued call raised (it cannot cross the C loop);
    // unset: its message goes to standard error. The calls behind it run at the next
    // iteration.
    std::function<void(std::exception_ptr)> OnException;

private:
    struct Wakeup;
    struct Source;

    void Dispatch();

    rtl::TDispatcher& dispatcher_;
    std::shared_ptr<Wakeup> wakeup_;  // shared with the wake handler, which may outlive us
    GSource* source_ = nullptr;
};

// Writes the message of an exception to standard error (the default of the loop's handlers).
void ReportException(std::exception_ptr failure, const char* where);

}  // namespace quenvail::widgets
