/*
 * Drives events, the critical section and worker threads with real threads and time bounds. The
 * thread tests hand a lambda to a small TThread subclass and check what it left in captured
 * locals, which are declared before the thread so that they outlive it. The thread running the
 * tests plays the main thread: synchronized calls and end handlers reach it while it waits in
 * WaitFor or pumps MainDispatcher.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/rtl/Rtl.Events.h"
#include "platform/rtl/Rtl.Threads.h"
#include "platform/rtl/Rtl.Tick.h"

using namespace quenvail::rtl;

namespace {

// A thread whose body is a lambda; stops itself in its destructor as subclasses must.
class LambdaThread : public TThread {
public:
    explicit LambdaThread(std::function<void(LambdaThread&)> body) : body_(std::move(body)) {}
    ~LambdaThread() override {
        // The join belongs here, while body_ and wake still exist; they are destroyed before the
        // base destructor runs. A thread that frees itself is left out because WaitFor throws for
        // it.
        if (Started() && !Finished() && !FreeOnTerminate) {
            // Terminate comes first because it leads to TerminatedSet, which wakes a body sleeping
            // on wake; waiting first could block forever.
            Terminate();
            WaitFor();
        }
    }
    using TThread::SetReturnValue;
    // Auto-reset and initially unset: a set made before the body sleeps is kept for its next wait.
    TEvent wake{false, false};

protected:
    void Execute() override { body_(*this); }
    void TerminatedSet() override { wake.SetEvent(); }

private:
    std::function<void(LambdaThread&)> body_;
};

}  // namespace

TEST(ThreadEvent, AutoResetReleasesOneWaitManualResetStaysSet) {
    TEvent autoEvent(false, true);
    EXPECT_EQ(autoEvent.WaitFor(0), TWaitResult::wrSignaled);
    // The first wait consumed the signal.
    EXPECT_EQ(autoEvent.WaitFor(0), TWaitResult::wrTimeout);

    TEvent manual(true, false);
    EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrTimeout);
    manual.SetEvent();
    EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);
    EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrTimeout);
}

TEST(ThreadEvent, TimedWaitLastsItsTimeAndASetFromAnotherThreadEndsIt) {
    // A default event is expected to start unset and to reset itself: the first wait times out,
    // and one set later wakes one waiter.
    TEvent event;
    uint64_t start = GetTickCount64();
    EXPECT_EQ(event.WaitFor(30), TWaitResult::wrTimeout);
    EXPECT_GE(GetTickCount64() - start, 29u);

    std::thread setter([&] { event.SetEvent(); });
    start = GetTickCount64();
    EXPECT_EQ(event.WaitFor(10000), TWaitResult::wrSignaled);
    // The bound lies far below the 10000 ms timeout, so passing shows that the set ended the wait,
    // whether it came before or during it.
    EXPECT_LT(GetTickCount64() - start, 5000u);
    setter.join();

    // One set wakes exactly one of two waiters.
    std::atomic<int> woken{0};
    std::thread a([&] { if (event.WaitFor(300) == TWaitResult::wrSignaled) woken++; });
    std::thread b([&] { if (event.WaitFor(300) == TWaitResult::wrSignaled) woken++; });
    // If the set comes before either thread waits, the signal stays until one wait takes it; the
    // other still times out after 300 ms.
    event.SetEvent();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 1);
}

TEST(ThreadCriticalSection, IsReentrantAndExcludesOtherThreads) {
    TCriticalSection cs;
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter());
    // Starts as the opposite of the expected result, so the check passes only if the other thread
    // wrote it.
    bool otherGot = true;
    std::thread other([&] { otherGot = cs.TryEnter(); });
    other.join();
    EXPECT_FALSE(otherGot);
    // Two entries need two leaves before another thread can get in.
    cs.Leave();
    cs.Leave();
    std::thread again([&] {
        otherGot = cs.TryEnter();
        if (otherGot) cs.Leave();
    });
    again.join();
    EXPECT_TRUE(otherGot);
}

TEST(Thread, RunsExecuteOnAFourMebibyteStack) {
    // Stays 0 if the attribute query fails, which then fails the size check.
    size_t stackSize = 0;
    bool current = false;
    LambdaThread t([&](LambdaThread& self) {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &stackSize);
            pthread_attr_destroy(&attr);
        }
        current = TThread::CurrentThread() == &self;
        try {
            // Only the catch block sets 42, so that return value proves the self-wait threw.
            self.WaitFor();
        } catch (const EThreadError&) {
            self.SetReturnValue(42);  // a thread cannot wait for itself
        }
    });
    EXPECT_FALSE(t.Started());
    t.Start();
    EXPECT_EQ(t.WaitFor(), 42);
    EXPECT_TRUE(t.Finished());
    EXPECT_GE(stackSize, TThread::kStackSize);
    EXPECT_TRUE(current);
    EXPECT_EQ(TThread::CurrentThread(), nullptr);
    // A thread object runs once; even after it has finished it cannot be started again.
    EXPECT_THROW(t.Start(), EThreadError);
}

TEST(Thread, TerminateSignalsTheThreadWhichEndsPromptly) {
    std::atomic<bool> sawFlag{false};
    auto t = std::make_unique<LambdaThread>([&](LambdaThread& self) {
        while (!self.Terminated()) self.wake.WaitFor(INFINITE);
        // CheckTerminated takes no object and answers for the calling thread: true here, false on
        // the main thread below.
        sawFlag = TThread::CheckTerminated();
    });
    t->Start();
    EXPECT_FALSE(t->Terminated());
    const uint64_t start = GetTickCount64();
    t.reset();  // the destructor asks the sleeping thread to stop and waits
    EXPECT_LT(GetTickCount64() - start, 2000u);
    EXPECT_TRUE(sawFlag);
    EXPECT_FALSE(TThread::CheckTerminated());
}

TEST(Thread, SynchronizeAndEndOfThreadHandlerRunOnTheMainThreadDuringWaitFor) {
    const pthread_t mainThread = pthread_self();
    bool syncOnMain = false;
    bool endOnMain = false;
    TThread* endSender = nullptr;
    LambdaThread t([&](LambdaThread& self) {
        self.Synchronize([&] { syncOnMain = pthread_equal(pthread_self(), mainThread) != 0; });
    });
    // Set before Start, so the thread cannot end before its handler is in place.
    t.OnTerminate = [&](TThread* sender) {
        endOnMain = pthread_equal(pthread_self(), mainThread) != 0;
        endSender = sender;
    };
    t.Start();
    t.WaitFor();  // would dead-lock if it did not serve the dispatcher meanwhile
    EXPECT_TRUE(syncOnMain);
    EXPECT_TRUE(endOnMain);
    EXPECT_EQ(endSender, &t);
}

TEST(Thread, AnExceptionFromExecuteIsKeptNotThrown) {
    LambdaThread t([](LambdaThread&) { throw std::runtime_error("worker failed"); });
    t.Start();
    t.WaitFor();
    // This must stop the test on null, because rethrow_exception requires a non-null pointer.
    ASSERT_TRUE(t.FatalException());
    EXPECT_THROW(std::rethrow_exception(t.FatalException()), std::runtime_error);
}

TEST(Thread, FreeOnTerminateDeletesItselfAfterItsHandler) {
    // Static because a local class cannot use automatic variables of the enclosing function.
    static std::atomic<int> alive{0};
    class Counted : public LambdaThread {
    public:
        using LambdaThread::LambdaThread;
        ~Counted() override { alive--; }
    };
    alive = 1;
    bool handled = false;
    auto* t = new Counted([](LambdaThread&) {});
    t->FreeOnTerminate = true;
    t->OnTerminate = [&](TThread*) { handled = true; };
    t->Start();
    EXPECT_THROW(t->WaitFor(), EThreadError);
    // The handler needs the main thread, so it is pumped here; the 5000 ms limit turns a lost
    // thread into a failure instead of a hang.
    const uint64_t start = GetTickCount64();
    while ((alive.load() != 0 || !handled) && GetTickCount64() - start < 5000) MainDispatcher().RunPending(50);
    EXPECT_TRUE(handled);
    EXPECT_EQ(alive.load(), 0);
}

TEST(Thread, QueuedCallsOfADestroyedThreadNeverRun) {
    bool ran = false;
    {
        LambdaThread t([&](LambdaThread& self) { self.Queue([&] { ran = true; }); });
        t.Start();
        // Join without serving the dispatcher: the queued call is still pending.
        while (!t.Finished()) std::this_thread::yield();
    }
    // The thread object is gone but its call was still queued; pumping would run it if destruction
    // had not dropped it.
    MainDispatcher().RunPending(0);
    EXPECT_FALSE(ran);
}
