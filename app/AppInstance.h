#pragma once
// One running program per executable file and desktop session. The first start holds the
// lock and listens; a later start hands its executable path and parameters to it and ends.
// The first instance receives each hand-over on the main thread (OnSecondInstance).
//
// After a restart the new process runs as the first instance at once and takes the lock in
// the background as soon as the old process has let it go (StartAfterRestart).

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Rtl.Events.h"
#include "platform/rtl/Rtl.Threads.h"

namespace quenvail::app {

class TAppInstance;

// A thread of the instance object that may deliver a hand-over on the main thread.
class TAppInstanceThread : public rtl::TThread {
public:
    explicit TAppInstanceThread(TAppInstance& owner) : owner_(owner) {}

protected:
    // Runs the owner's DoSecondInstance with params on the main thread and waits for it. An
    // exception of the handler is raised again on the main thread (a queued call); the
    // thread goes on.
    void Deliver(std::vector<std::string> params);

    TAppInstance& owner_;
};

// After a restart: tries the owner's TryLock every 50 ms until it succeeds or the thread is
// told to stop.
class TLockAcquireThread final : public TAppInstanceThread {
public:
    using TAppInstanceThread::TAppInstanceThread;
    ~TLockAcquireThread() override;

protected:
    void Execute() override;
    void TerminatedSet() override { wake_.SetEvent(); }

private:
    rtl::TEvent wake_{true, false};
};

class TAppInstance {
public:
    explicit TAppInstance(std::string instanceName);
    // Stops the lock-retry thread and the listener.
    virtual ~TAppInstance();
    TAppInstance(const TAppInstance&) = delete;
    TAppInstance& operator=(const TAppInstance&) = delete;

    const std::string& InstanceName() const { return instanceName_; }
    bool IsFirstInstance() const { return isFirstInstance_.load(std::memory_order_acquire); }

    // Raised on the main thread with the parameters another start handed over.
    std::function<void(TAppInstance& sender, const std::vector<std::string>& params)> OnSecondInstance;

    virtual void DoSecondInstance(const std::vector<std::string>& params);
    // Stops the listener at once and waits for it; nothing when there is none.
    virtual void StopListener();
    // Tries to become the first instance; true when this process now holds the lock.
    virtual bool TryLock() = 0;
    // Hands params to the first instance; false when it could not be reached.
    virtual bool SendToFirst(const std::vector<std::string>& params) = 0;
    // Brings the main form (the first form made) forward: restored when minimised, shown
    // and presented. Nothing when there is no form yet. Main thread. Not virtual, so that a
    // program that never calls it does not load the toolkit.
    void BringToFront();

    // First at once; the lock is taken by a thread that retries every 50 ms.
    void StartAfterRestart();

protected:
    void SetFirstInstance() { isFirstInstance_.store(true, std::memory_order_release); }
    void StopLockThread();
    // The listener, once TryLock has succeeded (on whichever thread it ran).
    std::unique_ptr<rtl::TThread> listener_;

private:
    std::string instanceName_;
    std::unique_ptr<TLockAcquireThread> lockThread_;
    // Set by the lock-retry thread's TryLock too (true already then).
    std::atomic<bool> isFirstInstance_{false};
};

// Whether a parameter after the first is the switch word after "-" or "/" (case-sensitive).
bool HasSwitch(const std::vector<std::string>& args, const std::string& word);

}  // namespace quenvail::app
