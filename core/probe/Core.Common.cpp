// The probing threads' base and the formatted error.

#include "core/probe/Core.Common.h"

namespace quenvail::core {

TWaitableThread::~TWaitableThread() { StopAndWait(); }

void TWaitableThread::StopAndWait() {
    if (!Started() || Finished() || FreeOnTerminate) return;
    Terminate();
    if (CurrentThread() == this) return;  // a thread cannot wait for itself
    // On the main thread the wait runs other pending main-thread calls; one of them that
    // fails must not leave a destructor (as in the base class's own wait), so keep waiting.
    for (;;) {
        try {
            WaitFor();
            return;
        } catch (...) {
        }
    }
}

void TWaitableThread::Execute() {
    try {
        DoExecute();
    } catch (const rtl::Exception&) {
        // The subclass reports through its own fields; what escaped its work is dropped.
    }
}

void TWaitableThread::TerminatedSet() { wakeEvent_.SetEvent(); }

EFormattedError::EFormattedError(std::string_view fmt, const rtl::format::FormatArg* args, size_t count)
    : rtl::Exception(rtl::format::FormatArgs(fmt, args, count)), HtmlMessage(FormatHtmlArgs(fmt, args, count)) {}

}  // namespace quenvail::core
