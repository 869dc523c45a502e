// The batch thread's queue and its callers, without a service: the pause between batches is
// long enough that nothing is sent unless a test wants it, so what is seen is the queue
// itself (withdrawal, refusal, release on destruction and after the loop has died). The
// endpoint is on loopback and never reached. ASan (the test tree's default) shows an item
// freed twice or never.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/identify/Orbique.Core.Batcher.h"
#include "core/identify/tests/BatcherCaller.h"
#include "tests/netns/NetnsLab.h"

using namespace quenvail::core;
using namespace quenvail::core::testing;
using quenvail::testsupport::NetnsLab;
using TStart = TBatcherCaller::TStart;

namespace {

constexpr std::chrono::seconds kThreadWait{10};

TBatcherSettings QuietSettings() {
    TBatcherSettings settings;
    settings.Endpoint = "https://127.0.0.1:9";
    settings.ClientPhrase = "lab-phrase-0123456789";
    settings.IntervalMs = 600000;
    return settings;
}

bool WaitForPending(TBatcherThread& batcher, size_t count) {
    return NetnsLab::WaitUntil([&] { return batcher.PendingCount() == count; }, kThreadWait);
}

bool WaitReturned(const TBatcherCaller& caller) {
    return NetnsLab::WaitUntil([&] { return caller.Returned(); }, kThreadWait);
}

}  // namespace

TEST(BatcherThread, SettingsWithoutEndpointOrPhraseAreNotConfigured) {
    struct Case {
        const char* endpoint;
        const char* phrase;
        bool configured;
    };
    for (const Case& c : {Case{"https://id.example.test", "phrase", true}, Case{"https://id.example.test:8443/", "p", true},
                          Case{"", "phrase", false}, Case{"https://id.example.test", "", false},
                          Case{"http://id.example.test", "phrase", false}, Case{"https://", "phrase", false},
                          Case{"id.example.test", "phrase", false}}) {
        TBatcherSettings settings;
        settings.Endpoint = c.endpoint;
        settings.ClientPhrase = c.phrase;
        EXPECT_EQ(IsConfigured(settings), c.configured) << c.endpoint << " / " << c.phrase;
    }
}

TEST(BatcherThread, UnconfiguredRefusesAtOnce) {
    TBatcherSettings settings = QuietSettings();  // a queued request would wait for minutes
    settings.ClientPhrase.clear();
    TBatcherThread batcher(settings);
    EXPECT_FALSE(batcher.Configured());
    TBatcherCaller caller(batcher, 2);
    ASSERT_TRUE(WaitReturned(caller));
    EXPECT_FALSE(caller.Result());
    EXPECT_LT(caller.ElapsedMs(), kAtOnceMs);
    EXPECT_EQ(batcher.PendingCount(), 0u);
    // The answer is emptied even when the call is refused.
    TDeviceId id;
    id.Brand = "stale";
    EXPECT_FALSE(batcher.Enqueue(LabMac(1), LabAddr(1), "host1", id));
    EXPECT_TRUE(id.IsEmpty());
    EXPECT_EQ(batcher.PostCount(), 0u);
}

TEST(BatcherThread, CallerStoppedWhileQueuedWithdrawsItsRequest) {
    TBatcherThread batcher(QuietSettings());
    TBatcherCaller stays(batcher, 1);
    TBatcherCaller stopped(batcher, 2);
    ASSERT_TRUE(WaitForPending(batcher, 2));

    const uint64_t stopTick = quenvail::rtl::GetTickCount64();
    stopped.Terminate();
    ASSERT_TRUE(WaitReturned(stopped));
    EXPECT_FALSE(stopped.Result());
    EXPECT_LT(stopped.ReturnTick() - stopTick, kStopBoundMs);
    EXPECT_TRUE(stopped.Id().IsEmpty());
    // Its item left the queue; the other caller's is still there and still waiting.
    EXPECT_EQ(batcher.PendingCount(), 1u);
    EXPECT_FALSE(stays.Returned());
    EXPECT_EQ(batcher.PostCount(), 0u);
}

TEST(BatcherThread, CallerAlreadyAskedToStopIsRefusedWithoutQueuing) {
    TBatcherThread batcher(QuietSettings());
    TBatcherCaller caller(batcher, 1, TStart::AfterStopRequest);
    caller.Terminate();
    ASSERT_TRUE(WaitReturned(caller));
    EXPECT_FALSE(caller.Result());
    EXPECT_LT(caller.ElapsedMs(), kAtOnceMs);  // refused, not queued
    EXPECT_EQ(batcher.PendingCount(), 0u);
}

TEST(BatcherThread, DestructionReleasesEveryWaitingCaller) {
    auto batcher = std::make_unique<TBatcherThread>(QuietSettings());
    std::vector<std::unique_ptr<TBatcherCaller>> callers;
    for (int n = 1; n <= 4; ++n) callers.push_back(std::make_unique<TBatcherCaller>(*batcher, n));
    ASSERT_TRUE(WaitForPending(*batcher, 4));

    const uint64_t before = quenvail::rtl::GetTickCount64();
    batcher.reset();
    // Released by completion, not by their own 100 ms slices running out a stop request.
    EXPECT_LT(quenvail::rtl::GetTickCount64() - before, kStopBoundMs);
    for (const auto& caller : callers) {
        ASSERT_TRUE(WaitReturned(*caller));
        EXPECT_FALSE(caller->Result());
        EXPECT_TRUE(caller->Id().IsEmpty());
    }
}

TEST(BatcherThread, AfterTheLoopDiedRequestsAreRefused) {
    // The clock fails only on the batch thread: its first batch raises out of the loop.
    std::atomic<const quenvail::rtl::TThread*> batchThread{nullptr};
    TBatcherSettings settings = QuietSettings();
    settings.IntervalMs = 20;
    settings.Tick = [&batchThread] {
        if (quenvail::rtl::TThread::CurrentThread() == batchThread.load()) throw std::runtime_error("clock fault");
        return uint64_t{1000};
    };
    TBatcherThread batcher(settings);
    batchThread.store(&batcher);

    TBatcherCaller first(batcher, 1);
    ASSERT_TRUE(WaitReturned(first));
    EXPECT_FALSE(first.Result());
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return batcher.Finished(); }, kThreadWait));

    TBatcherCaller late(batcher, 2);
    ASSERT_TRUE(WaitReturned(late));
    EXPECT_FALSE(late.Result());
    EXPECT_LT(late.ElapsedMs(), kAtOnceMs);
    EXPECT_EQ(batcher.PendingCount(), 0u);
    EXPECT_EQ(batcher.PostCount(), 0u);
}
