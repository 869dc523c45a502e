// The dispatcher bound to a GLib loop: other threads' calls run inside the loop, in the
// order each thread made them, also inside a nested (modal) loop started by one of the
// calls; nothing runs between wake-ups; unbound, RunPending drains what is left.
#include "platform/widgets/Widgets.DispatchSource.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/widgets/Widgets.Application.h"
#include "platform/widgets/Widgets.MainThread.h"

namespace {

using quenvail::rtl::TDispatcher;
using quenvail::widgets::Application;
using quenvail::widgets::BindMainThread;
using quenvail::widgets::TDispatchSource;

constexpr int kThreads = 64;
constexpr int kCallsPerThread = 1000;

// What the calls of all threads saw, written on the loop's thread only.
struct Record {
    std::vector<std::vector<int>> perThread = std::vector<std::vector<int>>(kThreads);
    int wrongThread = 0;
    int wrongLevel = 0;
    pthread_t loopThread = pthread_self();

    void Note(int thread, int index, int expectedLevel) {
        perThread[thread].push_back(index);
        if (!pthread_equal(pthread_self(), loopThread)) ++wrongThread;
        if (Application().ModalLevel() != expectedLevel) ++wrongLevel;
    }
    // Every thread's calls arrived once each, in the order it made them.
    void ExpectAllInOrder(int calls) const {
        for (int t = 0; t < kThreads; ++t) {
            ASSERT_EQ(perThread[t].size(), static_cast<size_t>(calls)) << "thread " << t;
            for (int i = 0; i < calls; ++i) ASSERT_EQ(perThread[t][i], i) << "thread " << t;
        }
        EXPECT_EQ(wrongThread, 0);
        EXPECT_EQ(wrongLevel, 0);
    }
};

class DispatchSourceTest : public ::testing::Test {
protected:
    void SetUp() override { BindMainThread(); }
};

TEST_F(DispatchSourceTest, ManyThreadsSynchronizeIntoTheLoopInOrder) {
    TDispatcher dispatcher;
    TDispatchSource source(dispatcher);
    Record record;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCallsPerThread; ++i) dispatcher.Synchronize([&, t, i] { record.Note(t, i, 1); });
            finished.fetch_add(1);
            // The loop may sleep in its poll: a last call wakes it to see the count.
            dispatcher.Queue([] {});
        });
    }
    Application().RunModalLoop([&] { return finished.load() == kThreads; });
    for (auto& thread : threads) thread.join();
    record.ExpectAllInOrder(kCallsPerThread);
}

// A queued call opens a modal loop while calls of the same threads wait behind it: those
// run first inside the nested loop, then the ones made meanwhile, Queue and Synchronize
// alike, each thread's in its order.
TEST_F(DispatchSourceTest, CallsKeepTheirOrderInsideANestedLoop) {
    TDispatcher dispatcher;
    TDispatchSource source(dispatcher);
    Record record;
    constexpr int kEarly = 10;  // calls each thread queues before the modal loop opens
    std::atomic<bool> go{false};
    std::atomic<int> finished{0};
    bool modalDone = false;

    dispatcher.Queue([&] {
        go = true;
        Application().RunModalLoop([&] { return finished.load() == kThreads && dispatcher.PendingCount() == 0; });
        modalDone = true;
    });
    std::vector<std::thread> threads;
    std::atomic<int> early{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            int i = 0;
            for (; i < kEarly; ++i) dispatcher.Queue([&, t, i] { record.Note(t, i, 2); });
            early.fetch_add(1);
            while (!go) std::this_thread::yield();
            for (; i < kCallsPerThread; ++i) {
                if (i % 2 == 0)
                    dispatcher.Queue([&, t, i] { record.Note(t, i, 2); });
                else
                    dispatcher.Synchronize([&, t, i] { record.Note(t, i, 2); });
            }
            dispatcher.Synchronize([&] { finished.fetch_add(1); });
        });
    }
    while (early.load() != kThreads) std::this_thread::yield();
    ASSERT_EQ(dispatcher.PendingCount(), static_cast<size_t>(1 + kThreads * kEarly));

    Application().RunModalLoop([&] { return modalDone; });
    for (auto& thread : threads) thread.join();
    record.ExpectAllInOrder(kCallsPerThread);
}

// A wake-up, not polling: with nothing queued the loop's source is not ready; a call
// queued by another thread wakes a loop blocked in its poll.
TEST_F(DispatchSourceTest, IdleLoopSleepsUntilACallIsQueued) {
    TDispatcher dispatcher;
    GMainContext* context = g_main_context_new();
    {
        TDispatchSource source(dispatcher, context);
        EXPECT_FALSE(g_main_context_pending(context));

        bool ran = false;
        std::thread other([&] { dispatcher.Queue([&] { ran = true; }); });
        while (!ran) g_main_context_iteration(context, TRUE);
        other.join();
        // Ran once and the source went quiet again.
        EXPECT_FALSE(g_main_context_pending(context));
    }
    g_main_context_unref(context);
}

TEST_F(DispatchSourceTest, AFailingCallGoesToTheHandlerAndTheRestStillRun) {
    TDispatcher dispatcher;
    GMainContext* context = g_main_context_new();
    {
        TDispatchSource source(dispatcher, context);
        std::vector<std::string> failures;
        source.OnException = [&](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                failures.push_back(x.what());
            }
        };
        std::vector<int> ran;
        std::thread other([&] {
            dispatcher.Queue([&] { ran.push_back(1); });
            dispatcher.Queue([] { throw std::runtime_error("queued call failed"); });
            dispatcher.Queue([&] { ran.push_back(3); });
        });
        other.join();
        while (ran.size() < 2) g_main_context_iteration(context, TRUE);
        EXPECT_EQ(ran, (std::vector<int>{1, 3}));
        EXPECT_EQ(failures, (std::vector<std::string>{"queued call failed"}));
    }
    g_main_context_unref(context);
}

// After the binding ends (the loop is gone at shutdown) queued calls wait for RunPending,
// which runs them in order; queuing wakes nothing that was freed.
TEST_F(DispatchSourceTest, UnboundRunPendingDrainsWhatIsLeft) {
    TDispatcher dispatcher;
    std::vector<int> ran;
    {
        TDispatchSource source(dispatcher);
        std::thread early([&] { dispatcher.Queue([&] { ran.push_back(0); }); });
        early.join();
    }
    std::thread late([&] {
        for (int i = 1; i <= 3; ++i) dispatcher.Queue([&, i] { ran.push_back(i); });
    });
    late.join();
    EXPECT_EQ(dispatcher.RunPending(0), 4u);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
