// The waitable thread: a termination request wakes its sleep, its work's errors end it
// normally, and its destructor stops a sleeping thread at once.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include "core/probe/Core.Common.h"
#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Tick.h"

namespace quenvail::core {
namespace {

// Far longer than any test may take: a wait that lasts it means the wake-up was lost.
constexpr uint32_t kLongSleepMs = 60000;
constexpr uint64_t kPromptMs = 5000;

// A waitable thread whose work is a lambda; it stops itself in its own destructor, as a
// subclass whose work uses its members must.
class LambdaWaitable : public TWaitableThread {
public:
    explicit LambdaWaitable(std::function<void(LambdaWaitable&)> body) : body_(std::move(body)) {}
    ~LambdaWaitable() override { StopAndWait(); }
    using TWaitableThread::WakeEvent;

protected:
    void DoExecute() override { body_(*this); }

private:
    std::function<void(LambdaWaitable&)> body_;
};

// A subclass with no state and no destructor of its own: only the base destructor stops it.
// What it reports lives outside it, so nothing of it is used once its destruction began.
rtl::TEvent g_sleeperEntered;
std::atomic<rtl::TWaitResult> g_sleeperResult{rtl::TWaitResult::wrTimeout};

class BareSleeper : public TWaitableThread {
protected:
    void DoExecute() override {
        g_sleeperEntered.SetEvent();
        g_sleeperResult = WakeEvent().WaitFor(kLongSleepMs);
    }
};

TEST(WaitableThread, DestroyingASleepingThreadWakesItAtOnce) {
    g_sleeperResult = rtl::TWaitResult::wrTimeout;
    auto sleeper = std::make_unique<BareSleeper>();
    sleeper->Start();
    ASSERT_EQ(g_sleeperEntered.WaitFor(kPromptMs), rtl::TWaitResult::wrSignaled);
    const uint64_t start = rtl::GetTickCount64();
    sleeper.reset();
    EXPECT_LT(rtl::GetTickCount64() - start, kPromptMs);
    EXPECT_EQ(g_sleeperResult.load(), rtl::TWaitResult::wrSignaled);
}

TEST(WaitableThread, SleepLoopEndsOnTerminateWithTheFlagSet) {
    rtl::TEvent sleeping;
    std::atomic<int> wakeUps{0};
    bool sawTerminated = false;
    auto t = std::make_unique<LambdaWaitable>([&](LambdaWaitable& self) {
        sleeping.SetEvent();
        while (!self.Terminated()) {
            self.WakeEvent().WaitFor(kLongSleepMs);
            wakeUps++;
        }
        sawTerminated = rtl::TThread::CheckTerminated();
    });
    t->Start();
    ASSERT_EQ(sleeping.WaitFor(kPromptMs), rtl::TWaitResult::wrSignaled);
    const uint64_t start = rtl::GetTickCount64();
    t.reset();
    EXPECT_LT(rtl::GetTickCount64() - start, kPromptMs);
    // One wake-up at most: none when the request came before the loop's first check.
    EXPECT_LE(wakeUps.load(), 1);
    EXPECT_TRUE(sawTerminated);
}

TEST(WaitableThread, TerminateBeforeTheWaitReleasesExactlyTheNextWait) {
    rtl::TWaitResult first = rtl::TWaitResult::wrTimeout;
    rtl::TWaitResult second = rtl::TWaitResult::wrSignaled;
    uint64_t firstMs = 0;
    LambdaWaitable t([&](LambdaWaitable& self) {
        const uint64_t start = rtl::GetTickCount64();
        first = self.WakeEvent().WaitFor(kLongSleepMs);
        firstMs = rtl::GetTickCount64() - start;
        second = self.WakeEvent().WaitFor(10);  // auto-reset: the one signal is used up
    });
    t.Terminate();  // before the thread runs at all
    t.Start();
    t.WaitFor();
    EXPECT_EQ(first, rtl::TWaitResult::wrSignaled);
    EXPECT_LT(firstMs, kPromptMs);
    EXPECT_EQ(second, rtl::TWaitResult::wrTimeout);
    EXPECT_TRUE(t.Terminated());
}

TEST(WaitableThread, AnErrorOfTheLibraryFamilyEndsTheThreadNormally) {
    const std::function<void()> raisers[] = {
        [] { throw rtl::Exception("work failed"); },
        [] { throw rtl::EAbort(); },
        [] { throw EFormattedError("%s is not a valid range", "x"); },
    };
    for (const auto& raise : raisers) {
        bool endHandlerRan = false;
        LambdaWaitable t([&](LambdaWaitable&) { raise(); });
        t.OnTerminate = [&](rtl::TThread* sender) { endHandlerRan = sender == &t; };
        t.Start();
        t.WaitFor();  // serves the dispatcher, which runs the end-of-thread handler
        EXPECT_TRUE(t.Finished());
        EXPECT_TRUE(endHandlerRan);
        EXPECT_FALSE(t.FatalException());
    }

    // Anything else is not the work's report: the thread keeps it as its fatal exception.
    LambdaWaitable other([](LambdaWaitable&) { throw std::logic_error("bug"); });
    other.Start();
    other.WaitFor();
    ASSERT_TRUE(other.FatalException());
    EXPECT_THROW(std::rethrow_exception(other.FatalException()), std::logic_error);
}

TEST(WaitableThread, AFailingMainThreadCallDuringTheDestructorsWaitDoesNotEscapeIt) {
    rtl::TEvent sleeping;
    bool endHandlerRan = false;
    {
        LambdaWaitable t([&](LambdaWaitable& self) {
            sleeping.SetEvent();
            self.WakeEvent().WaitFor(kLongSleepMs);
        });
        // The handler needs the main thread, so the thread cannot end before the
        // destructor's wait has run the failing call queued ahead of it.
        t.OnTerminate = [&](rtl::TThread*) { endHandlerRan = true; };
        t.Start();
        ASSERT_EQ(sleeping.WaitFor(kPromptMs), rtl::TWaitResult::wrSignaled);
        rtl::MainDispatcher().Queue([] { throw rtl::Exception("another call failed"); });
    }  // a throwing destructor would end the process here
    EXPECT_TRUE(endHandlerRan);
    EXPECT_EQ(rtl::MainDispatcher().PendingCount(), 0u);
}

}  // namespace
}  // namespace quenvail::core
