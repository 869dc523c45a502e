#pragma once
// The run-time library's thread class: an operating-system thread with a 4 MiB stack, a
// cooperative terminate flag, calls synchronised with the main thread, an end-of-thread
// handler that runs on the main thread, and optional self-destruction when it ends.
//
// C++ has no hook that runs after the whole constructor chain, so a thread never starts
// from its constructor: create it, set its fields, then Start(). The base destructor runs
// after a subclass's members are gone, so a subclass whose Execute uses its own members
// stops the thread in its own destructor (Terminate(), then WaitFor()).

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>

#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/rtl/Rtl.Events.h"

namespace quenvail::rtl {

class TThread {
public:
    static constexpr size_t kStackSize = 4194304;

    TThread();
    // A thread still running is told to terminate and waited for; its queued main-thread
    // calls that have not started are dropped.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Creates the operating-system thread, which calls Execute. Once only; raises
    // EThreadError when the thread cannot be created.
    void Start();
    // Sets the terminate flag and calls TerminatedSet on the calling thread.
    void Terminate();
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }
    // True once Execute and the end-of-thread handler are done.
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    bool Started() const { return started_; }
    // Waits for the thread to end and returns ReturnValue. On the main thread it keeps
    // running the dispatcher's calls meanwhile, so a thread that synchronises (or has an
    // end-of-thread handler) cannot dead-lock with it. Not for free-on-terminate threads.
    int WaitFor();

    // Set before Start. When set, the thread deletes itself after the end-of-thread
    // handler; nobody else may delete it or wait for it then.
    bool FreeOnTerminate = false;
    // The end-of-thread handler, run on the main thread (synchronised) after Execute.
    std::function<void(TThread*)> OnTerminate;

    int ReturnValue() const { return returnValue_; }
    // What escaped Execute, if anything (read after the thread ended).
    std::exception_ptr FatalException() const { return fatalException_; }

    // Runs the call on the main thread and waits for it (see TDispatcher::Synchronize).
    void Synchronize(std::function<void()> call);
    // Queues the call for the main thread; dropped if this thread object is destroyed first.
    void Queue(std::function<void()> call);

    // The TThread running on the calling thread, or nullptr on any other thread.
    static TThread* CurrentThread();
    // The terminate flag of the calling thread's TThread (false on other threads).
    static bool CheckTerminated();

protected:
    virtual void Execute() = 0;
    // Hook that Terminate calls, on the thread that asks for termination.
    virtual void TerminatedSet() {}
    void SetReturnValue(int value) { returnValue_ = value; }

private:
    static void* Entry(void* self);
    // On the main thread: runs the dispatcher's calls until the thread has finished.
    void WaitForEnd(bool swallowCallErrors);
    void Join();

    pthread_t handle_{};
    bool started_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    TEvent finishedEvent_{true, false};
    std::mutex joinLock_;
    bool joined_ = false;
    bool deletingSelf_ = false;  // set by a free-on-terminate thread just before it deletes itself
    int returnValue_ = 0;
    std::exception_ptr fatalException_;
};

}  // namespace quenvail::rtl
