/*
 * Carries the platform-neutral half of the single-instance logic: delivering hand-overs, retrying
 * the lock after a restart and stopping the threads. The lock-retry thread may itself create the
 * listener through TryLock, so it has to end before the listener is stopped.
 */
#include "app/AppInstance.h"

#include <exception>
#include <utility>

#include "platform/rtl/Rtl.Dispatcher.h"

namespace quenvail::app {

void TAppInstanceThread::Deliver(std::vector<std::string> params) {
    std::exception_ptr failure;
    // Synchronize returns only after the handler has run, so locals may be captured by reference;
    // the queued call below runs later and therefore copies failure.
    Synchronize([this, &params, &failure] {
        try {
            owner_.DoSecondInstance(params);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The handler's failure is the main thread's to report: raised again there as a queued
    // call, it reaches the application's exception handler through the GUI's dispatch source.
    if (failure) rtl::MainDispatcher().Queue([failure] { std::rethrow_exception(failure); });
}

TLockAcquireThread::~TLockAcquireThread() {
    Terminate();
    WaitFor();
}

void TLockAcquireThread::Execute() {
    while (!Terminated()) {
        if (owner_.TryLock()) return;
        // TerminatedSet sets wake_, so a stop cuts this pause short.
        wake_.WaitFor(50);
    }
}

TAppInstance::TAppInstance(std::string instanceName) : instanceName_(std::move(instanceName)) {}

TAppInstance::~TAppInstance() {
    StopLockThread();
    // The derived part is already destroyed here, so a subclass whose listener needs waking stops
    // it in its own destructor.
    TAppInstance::StopListener();
}

void TAppInstance::DoSecondInstance(const std::vector<std::string>& params) {
    if (OnSecondInstance) OnSecondInstance(*this, params);
}

void TAppInstance::StopListener() {
    if (!listener_) return;
    listener_->Terminate();
    listener_->WaitFor();
    listener_.reset();
}

void TAppInstance::StopLockThread() {
    if (!lockThread_) return;
    lockThread_->Terminate();
    lockThread_->WaitFor();
    lockThread_.reset();
}

void TAppInstance::StartAfterRestart() {
    // True before the lock is held: the old process may still have it.
    SetFirstInstance();
    lockThread_ = std::make_unique<TLockAcquireThread>(*this);
    lockThread_->Start();
}

bool HasSwitch(const std::vector<std::string>& args, const std::string& word) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // For "restart", both "-restart" and "/restart" match, but "--restart" does not.
        if (!arg.empty() && (arg[0] == '-' || arg[0] == '/') && arg.compare(1, std::string::npos, word) == 0)
            return true;
    }
    return false;
}

}  // namespace quenvail::app
