#pragma once
// The main-thread dispatcher: other threads hand calls to one dispatching thread, either
// waiting for them (Synchronize) or not (Queue). The dispatching thread runs them when it
// calls RunPending, so it works without any event loop; a GUI binds it to its main loop
// through the wake handler, which asks the loop to call RunPending(0) soon.

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/rtl/Rtl.Events.h"
#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::rtl {

// Misuse of a thread or of the dispatcher.
class EThreadError : public Exception {
public:
    using Exception::Exception;
};

class TDispatcher {
public:
    // The dispatching thread is the thread that constructs the dispatcher.
    TDispatcher();
    // Calls still queued are dropped; threads blocked in Synchronize get an EThreadError.
    ~TDispatcher();
    TDispatcher(const TDispatcher&) = delete;
    TDispatcher& operator=(const TDispatcher&) = delete;

    // Makes the calling thread the dispatching thread.
    void BindToCurrentThread();
    bool InDispatchThread() const;

    // Appends a call to run on the dispatching thread and returns at once. Owner tags the
    // call for RemoveQueued (a thread passes itself).
    void Queue(std::function<void()> call, const void* owner = nullptr);
    // Runs the call on the dispatching thread and waits for it; an exception it raises is
    // raised again here. On the dispatching thread itself the call runs at once. Calls
    // from one thread run in the order that thread made them, Queue and Synchronize alike.
    void Synchronize(std::function<void()> call, const void* owner = nullptr);
    // Drops queued (not synchronised) calls of the owner that have not started yet.
    void RemoveQueued(const void* owner);

    // On the dispatching thread: runs the calls pending now, in order. When none is
    // pending it first waits up to timeoutMs for one (or for Wake). Returns how many ran.
    // An exception of a queued call leaves RunPending; the calls after it stay pending.
    // A call may run RunPending itself (a nested event loop): the calls queued behind it
    // then run there, still in order.
    size_t RunPending(uint32_t timeoutMs = 0);
    // Ends a wait of RunPending early (a thread that finished uses it).
    void Wake();
    // Called (on the queuing thread) whenever a call is added; the GUI schedules
    // RunPending(0) on its main loop from it. Set it before other threads use the dispatcher.
    void SetWakeHandler(std::function<void()> handler);
    // Calls waiting to run.
    size_t PendingCount() const;

private:
    struct Call;

    void Append(const std::shared_ptr<Call>& call);

    mutable std::mutex lock_;
    TEvent signal_;  // auto-reset: something was queued, or Wake
    std::deque<std::shared_ptr<Call>> pending_;
    std::function<void()> wakeHandler_;
    pthread_t dispatchThread_;
};

// The process-wide dispatcher, bound to the process's main thread at start-up.
TDispatcher& MainDispatcher();

}  // namespace quenvail::rtl
