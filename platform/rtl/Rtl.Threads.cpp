/*
 * Runs an object's Execute on its own pthread and brings that thread to an orderly end. Entry
 * calls Execute, passes the end handler through the dispatcher, publishes the finished flag and
 * event, wakes the dispatcher, and deletes the object if it frees itself. Otherwise WaitFor or the
 * destructor ends it: both pump the dispatcher when called on its thread, since the ending thread
 * may be waiting for a call there, and then join.
 */
#include "platform/rtl/Rtl.Threads.h"

#include <cstring>
#include <string>

namespace quenvail::rtl {

namespace {
thread_local TThread* t_currentThread = nullptr;
}  // namespace

TThread::TThread() = default;

TThread::~TThread() {
    MainDispatcher().RemoveQueued(this);
    if (!started_ || deletingSelf_) return;  // never ran, or a free-on-terminate thread ending
    // Sets the flag directly, because during this destructor a virtual TerminatedSet would reach
    // only the empty base version.
    if (!Finished()) terminated_.store(true, std::memory_order_release);
    WaitForEnd(true);
    Join();
}

void TThread::Start() {
    if (started_) throw EThreadError("Cannot call Start on a running or terminated thread");
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackSize);
    started_ = true;  // before the thread runs: it may look at it at once
    const int rc = pthread_create(&handle_, &attr, &TThread::Entry, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // Without this reset the destructor would wait for and join a thread that does not exist.
        started_ = false;
        char buffer[256];
        const char* text = strerror_r(rc, buffer, sizeof buffer);
        throw EThreadError(std::string("Thread creation error: ") + text);
    }
}

void* TThread::Entry(void* param) {
    auto* self = static_cast<TThread*>(param);
    t_currentThread = self;
    try {
        self->Execute();
    } catch (...) {
        self->fatalException_ = std::current_exception();
    }
    if (self->OnTerminate) {
        try {
            MainDispatcher().Synchronize([self] { self->OnTerminate(self); }, self);
        } catch (...) {
            // A failing end-of-thread handler must not take the process down with it.
        }
    }
    const bool freeSelf = self->FreeOnTerminate;
    if (freeSelf) pthread_detach(pthread_self());
    self->finished_.store(true, std::memory_order_release);
    self->finishedEvent_.SetEvent();
    MainDispatcher().Wake();
    t_currentThread = nullptr;
    if (freeSelf) {
        // Makes the destructor return before WaitForEnd and Join, where the thread would join
        // itself.
        self->deletingSelf_ = true;
        delete self;
    }
    return nullptr;
}

void TThread::Terminate() {
    terminated_.store(true, std::memory_order_release);
    TerminatedSet();
}

int TThread::WaitFor() {
    if (!started_) throw EThreadError("Cannot wait for a thread that was never started");
    if (FreeOnTerminate) throw EThreadError("Cannot wait for a free-on-terminate thread");
    if (t_currentThread == this) throw EThreadError("A thread cannot wait for itself");
    WaitForEnd(false);
    Join();
    return returnValue_;
}

void TThread::WaitForEnd(bool swallowCallErrors) {
    TDispatcher& dispatcher = MainDispatcher();
    if (!dispatcher.InDispatchThread()) return;  // Join waits
    // The thread's end wakes the dispatcher; the bounded wait is only a safety net.
    while (finishedEvent_.WaitFor(0) != TWaitResult::wrSignaled) {
        try {
            dispatcher.RunPending(100);
        } catch (...) {
            // WaitFor passes the exception on with the thread still unjoined, so a later wait can
            // finish the job. The destructor swallows it, as an exception leaving a destructor
            // ends the process.
            if (!swallowCallErrors) throw;
        }
    }
}

void TThread::Join() {
    // WaitFor is normally followed by the destructor, and joining a pthread twice is undefined;
    // the lock makes a second caller wait until the first join is done.
    std::lock_guard guard(joinLock_);
    if (joined_) return;
    pthread_join(handle_, nullptr);
    joined_ = true;
}

void TThread::Synchronize(std::function<void()> call) { MainDispatcher().Synchronize(std::move(call), this); }

void TThread::Queue(std::function<void()> call) { MainDispatcher().Queue(std::move(call), this); }

TThread* TThread::CurrentThread() { return t_currentThread; }

bool TThread::CheckTerminated() {
    const TThread* current = t_currentThread;
    return current != nullptr && current->Terminated();
}

}  // namespace quenvail::rtl
