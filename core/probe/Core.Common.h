#pragma once
// The base of the probing threads: a thread whose termination request also signals a
// wake-up event, so that a thread sleeping on that event wakes at once when told to stop,
// and whose work runs inside a catch-all (it reports through its own fields and callbacks).

#include "platform/rtl/Rtl.Events.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Threads.h"

namespace quenvail::core {

class TWaitableThread : public rtl::TThread {
public:
    TWaitableThread() = default;
    // Asks a running thread to stop and waits for it before the wake-up event goes, so the
    // event outlives every wait on it. A subclass whose work uses its own members does the
    // same in its own destructor.
    ~TWaitableThread() override;

    // Auto-reset; signalled when termination is requested. Subclasses sleep on it with a
    // time-out and test Terminated() before they wait again.
    rtl::TEvent& WakeEvent() { return wakeEvent_; }

protected:
    // Runs DoExecute; an exception of the rtl::Exception family is discarded and the thread
    // ends normally.
    void Execute() final;
    // Signals the wake-up event (on the thread that asks for termination).
    void TerminatedSet() override;
    virtual void DoExecute() = 0;
    // Stops a started thread that has not finished and waits for it; for subclass destructors.
    void StopAndWait();

private:
    rtl::TEvent wakeEvent_{false, false};
};

}  // namespace quenvail::core
