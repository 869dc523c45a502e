// The probing threads' base.

#include "core/probe/Core.Common.h"

namespace quenvail::core {

TWaitableThread::~TWaitableThread() { StopAndWait(); }

void TWaitableThread::StopAndWait() {
    if (!Started() || Finished() || FreeOnTerminate) return;
    Terminate();
    WaitFor();
}

void TWaitableThread::Execute() {
    try {
        DoExecute();
    } catch (const rtl::Exception&) {
        // The subclass reports through its own fields; what escaped its work is dropped.
    }
}

void TWaitableThread::TerminatedSet() { wakeEvent_.SetEvent(); }

}  // namespace quenvail::core
