/*
 * Exercises a dispatcher that runs calls from other threads on one dispatching thread, here the
 * test's own. Queue leaves a call and returns, Synchronize blocks its caller until the call has
 * run, and RunPending on the test thread carries out both. A test whose worker sits in Synchronize
 * therefore has to keep pumping until the worker is through and join it only then, or each would
 * wait for the other. The calls can change plain captured variables without a lock because they
 * run on the pumping thread, while flags polled during a worker's life are atomic.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/rtl/Rtl.Tick.h"

using namespace quenvail::rtl;

namespace {

// Runs the dispatcher until the predicate holds; false when it did not within the limit.
template <class Pred>
bool PumpUntil(TDispatcher& d, Pred done, uint64_t limitMs = 10000) {
    const uint64_t start = GetTickCount64();
    while (!done()) {
        // The limit is looked at only between two RunPending calls, so a long call can overrun it.
        // An exception from a queued call passes through to the test.
        if (GetTickCount64() - start > limitMs) return false;
        // Predicates here often watch a flag that a worker sets without waking the dispatcher; the
        // short wait bounds how late such a change is noticed.
        d.RunPending(50);
    }
    return true;
}

}  // namespace

TEST(Dispatcher, ManyThreadsSynchronizeOnTheDispatchingThreadInOrder) {
    constexpr int kThreads = 64;
    constexpr int kCalls = 1000;
    TDispatcher d;
    const pthread_t self = pthread_self();
    // -1 lets the first call, i = 0, pass the same "previous is i - 1" check as the later ones.
    std::vector<int> lastSeen(kThreads, -1);
    int outOfOrder = 0;
    int offThread = 0;
    std::atomic<int> finished{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                d.Synchronize([&, t, i] {
                    if (!pthread_equal(pthread_self(), self)) ++offThread;
                    if (lastSeen[t] != i - 1) ++outOfOrder;
                    lastSeen[t] = i;
                });
            }
            // Counted only after the thread's last Synchronize has returned, so a total of 64
            // means that no call is still outstanding.
            finished.fetch_add(1);
        });
    }
    const bool done = PumpUntil(d, [&] { return finished.load() == kThreads; }, 60000);
    for (auto& th : threads) th.join();
    // A failed ASSERT returns from the test, and destroying a joinable std::thread ends the
    // process, so the joins come first.
    ASSERT_TRUE(done);
    EXPECT_EQ(offThread, 0);
    EXPECT_EQ(outOfOrder, 0);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(lastSeen[t], kCalls - 1) << "thread " << t;
}

TEST(Dispatcher, QueueAndSynchronizeKeepOneOrderPerThread) {
    TDispatcher d;
    std::vector<int> order;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        d.Queue([&] { order.push_back(1); });
        d.Queue([&] { order.push_back(2); });
        d.Synchronize([&] { order.push_back(3); });
        d.Queue([&] { order.push_back(4); });
        done = true;
    });
    // done is read before the count. The other way round, the count could be read as 0 just before
    // the fourth call is queued and done be seen true just after, ending the pump with that call
    // unrun.
    ASSERT_TRUE(PumpUntil(d, [&] { return done.load() && d.PendingCount() == 0; }));
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(Dispatcher, SynchronizeRaisesTheCallsExceptionInTheCallingThread) {
    TDispatcher d;
    std::atomic<bool> done{false};
    std::string caught;
    std::thread worker([&] {
        try {
            // The exception has to surface in the worker; if it came out of RunPending instead, it
            // would leave PumpUntil and fail the test.
            d.Synchronize([] { throw EConvertError("bad value"); });
        } catch (const EConvertError& e) {
            caught = e.what();
        }
        done = true;
    });
    ASSERT_TRUE(PumpUntil(d, [&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(caught, "bad value");
}

TEST(Dispatcher, SynchronizeOnTheDispatchingThreadRunsAtOnce) {
    TDispatcher d;
    bool ran = false;
    // Waiting for itself would deadlock this thread, so the call runs inside Synchronize without a
    // pump.
    d.Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(d.PendingCount(), 0u);
}

TEST(Dispatcher, RemoveQueuedDropsOnlyThatOwnersQueuedCalls) {
    TDispatcher d;
    int a = 0, b = 0;
    // Both owners hold 0, so only their addresses tell them apart.
    const int ownerA = 0, ownerB = 0;
    d.Queue([&] { ++a; }, &ownerA);
    d.Queue([&] { ++b; }, &ownerB);
    d.Queue([&] { ++a; }, &ownerA);
    d.RemoveQueued(&ownerA);
    EXPECT_EQ(d.RunPending(0), 1u);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

TEST(Dispatcher, AFailingQueuedCallLeavesTheRestPending) {
    TDispatcher d;
    std::vector<int> order;
    d.Queue([&] { order.push_back(1); });
    d.Queue([] { throw std::runtime_error("boom"); });
    d.Queue([&] { order.push_back(3); });
    EXPECT_THROW(d.RunPending(0), std::runtime_error);
    // The first call has run and the throwing one is used up, so only the third is left and the
    // next RunPending does not raise again.
    EXPECT_EQ(d.PendingCount(), 1u);
    EXPECT_EQ(d.RunPending(0), 1u);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST(Dispatcher, RunPendingWaitsForACallAndWakeEndsTheWait) {
    TDispatcher d;
    // Nothing comes: the wait lasts the time-out.
    uint64_t start = GetTickCount64();
    EXPECT_EQ(d.RunPending(40), 0u);
    EXPECT_GE(GetTickCount64() - start, 39u);

    // A call queued during the wait runs at once.
    std::thread producer([&] { d.Queue([] {}); });
    start = GetTickCount64();
    size_t ran = 0;
    while (ran == 0 && GetTickCount64() - start < 5000) ran += d.RunPending(5000);
    producer.join();
    EXPECT_EQ(ran, 1u);
    // Staying well under the 5000 ms time-out shows that the queued call, not the time-out, ended
    // the wait.
    EXPECT_LT(GetTickCount64() - start, 4000u);

    // Wake without a call ends the wait early.
    std::thread waker([&] { d.Wake(); });
    start = GetTickCount64();
    // Wake may come before this wait has begun; it must then be remembered, or the wait would last
    // its full time.
    d.RunPending(5000);
    waker.join();
    EXPECT_LT(GetTickCount64() - start, 4000u);
}

TEST(Dispatcher, MisuseAndShutdownRaise) {
    auto d = std::make_unique<TDispatcher>();
    std::string error;
    std::thread other([&] {
        try {
            d->RunPending(0);
        } catch (const EThreadError& e) {
            error = e.what();
        }
    });
    other.join();
    EXPECT_NE(error.find("outside the dispatching thread"), std::string::npos);

    // A caller blocked in Synchronize is released with an error when the dispatcher goes.
    std::atomic<bool> raised{false};
    std::thread blocked([&] {
        try {
            d->Synchronize([] {});
        } catch (const EThreadError&) {
            raised = true;
        }
    });
    const uint64_t start = GetTickCount64();
    while (d->PendingCount() == 0 && GetTickCount64() - start < 5000) std::this_thread::yield();
    // The dispatcher may go only once the call is pending; destroyed earlier, it could be gone
    // before the thread even enters Synchronize.
    ASSERT_EQ(d->PendingCount(), 1u);
    d.reset();
    blocked.join();
    EXPECT_TRUE(raised);
}

TEST(Dispatcher, WakeHandlerRunsForEveryQueuedCall) {
    TDispatcher d;
    std::atomic<int> wakes{0};
    d.SetWakeHandler([&] { wakes.fetch_add(1); });
    std::thread worker([&] {
        d.Queue([] {});
        d.Queue([] {});
    });
    worker.join();
    // Both wakes are counted before anything is pumped, so a call already pending does not swallow
    // the wake of the next.
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(d.RunPending(0), 2u);
}

TEST(Dispatcher, MainDispatcherBelongsToTheMainThread) {
    // gtest runs the tests on the process's main thread.
    EXPECT_TRUE(MainDispatcher().InDispatchThread());
    // Starts as the wrong answer, so false proves that the other thread really asked.
    bool inside = true;
    std::thread other([&] { inside = MainDispatcher().InDispatchThread(); });
    other.join();
    EXPECT_FALSE(inside);
}
