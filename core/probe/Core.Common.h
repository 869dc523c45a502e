#pragma once
// The base of the probing threads: a thread whose termination request also signals a
// wake-up event, so that a thread sleeping on that event wakes at once when told to stop,
// and whose work runs inside a catch-all (it reports through its own fields and callbacks);
// and the error that carries an HTML copy of its formatted message.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/probe/Core.HtmlText.h"
#include "platform/rtl/Rtl.Events.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Format.h"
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

// An error whose message is a pattern with values: Message() is the plain rtl::Format of
// them, HtmlMessage the same through FormatHtml (literal text escaped, each value escaped
// and in bold), for the error box that shows HTML. A conversion that does not fit its value
// raises rtl::EConvertError instead.
class EFormattedError : public rtl::Exception {
public:
    template <class... Args>
        requires(rtl::format::FormatArgument<Args> && ...)
    explicit EFormattedError(std::string_view fmt, const Args&... args)
        : rtl::Exception(rtl::Format(fmt, args...)), HtmlMessage(FormatHtml(fmt, args...)) {}
    // The values already packed, for a pattern chosen at run time (a translated text).
    EFormattedError(std::string_view fmt, const rtl::format::FormatArg* args, size_t count);

    std::string HtmlMessage;
};

}  // namespace quenvail::core
