// The batch thread against a stand-in identification service over HTTPS in a lab
// (OrbiqueLab.h): batching of callers into one request, the backoff on an injected clock,
// refused certificates, the total deadline, an endpoint where nothing listens, an
// unconfigured thread, callers stopped while queued or in flight, and the batch size limit.
// The batch thread is made in the client's namespace and stays there; the callers may run
// anywhere, they never touch the network.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/identify/Orbique.Core.Batcher.h"
#include "core/identify/tests/BatcherCaller.h"
#include "core/identify/tests/OrbiqueLab.h"

using namespace quenvail::core;
using namespace quenvail::core::testing;
using quenvail::testsupport::NetnsLab;

namespace {

constexpr std::chrono::seconds kLabWait{20};

uint64_t Now() { return quenvail::rtl::GetTickCount64(); }

bool WaitLabCallerReturned(const TBatcherCaller& caller) {
    return NetnsLab::WaitUntil([&] { return caller.Returned(); }, kLabWait);
}

class NetnsBatcher : public ::testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_NETNS();
        lab_ = std::make_unique<OrbiqueLab>();
    }
    void TearDown() override {
        // Before the lab: the thread may still hold a connection to its server.
        batcher_.reset();
    }

    // The batch thread, made in the client's namespace.
    TBatcherThread& MakeBatcher(TBatcherSettings settings) {
        lab_->InClient([&] { batcher_ = std::make_unique<TBatcherThread>(std::move(settings)); });
        return *batcher_;
    }

    // Settings with a short pause and the lab's clock.
    TBatcherSettings FastSettings(const OrbiqueServer& server) {
        TBatcherSettings settings = lab_->Settings(server);
        settings.IntervalMs = 20;
        settings.Tick = [this] { return clock_.load(); };
        return settings;
    }

    // One call from a worker thread, waited for.
    static bool Ask(TBatcherThread& batcher, int device, TDeviceId* id = nullptr, uint64_t* elapsedMs = nullptr) {
        TBatcherCaller caller(batcher, device);
        EXPECT_TRUE(WaitLabCallerReturned(caller));
        if (id != nullptr) *id = caller.Id();
        if (elapsedMs != nullptr) *elapsedMs = caller.ElapsedMs();
        return caller.Result();
    }

    std::unique_ptr<OrbiqueLab> lab_;
    std::unique_ptr<TBatcherThread> batcher_;
    std::atomic<uint64_t> clock_{1000000};
};

TEST_F(NetnsBatcher, CallersOfOneSecondShareOnePostOnAKeptConnection) {
    OrbiqueServer& server = lab_->StartServer("server", R"({"answer_all": true})");
    TBatcherSettings settings = lab_->Settings(server);  // the real one-second pause
    TBatcherThread& batcher = MakeBatcher(settings);

    std::vector<std::unique_ptr<TBatcherCaller>> callers;
    for (int n = 1; n <= 3; ++n) callers.push_back(std::make_unique<TBatcherCaller>(batcher, n));
    for (int n = 1; n <= 3; ++n) {
        const TBatcherCaller& caller = *callers[n - 1];
        ASSERT_TRUE(WaitLabCallerReturned(caller));
        EXPECT_TRUE(caller.Result()) << n;
        EXPECT_EQ(caller.Id().Source, TDeviceIdSource::idsOnline);
        EXPECT_EQ(caller.Id().Model, LabMacText(n));  // its own record, not a neighbour's
        EXPECT_EQ(caller.Id().TypeName, "host" + std::to_string(n));
    }

    std::vector<OrbiqueLoggedPost> posts = server.Posts();
    ASSERT_EQ(posts.size(), 1u) << server.Output();
    EXPECT_EQ(posts[0].Path, kOrbiquePath);
    EXPECT_EQ(posts[0].Count, 3);
    EXPECT_EQ(posts[0].Phrase, kOrbiqueLabPhrase);
    std::set<std::string> macs;
    for (const OrbiqueLoggedItem& item : posts[0].Items) macs.insert(item.Mac);
    EXPECT_EQ(macs, (std::set<std::string>{LabMacText(1), LabMacText(2), LabMacText(3)}));
    EXPECT_EQ(batcher.PostCount(), 1u);

    // Only a record for this very MAC and address answers: one with another address and a
    // missing one leave their callers unanswered. The next request reuses the connection.
    server.SetControl(R"({"answers": {")" + LabMacText(4) + R"(": {"brand": "Acme", "type": "ROUTER"}, ")" +
                      LabMacText(5) + R"(": {"brand": "Other", "ip": "10.77.131.99"}}})");
    std::vector<std::unique_ptr<TBatcherCaller>> second;
    for (int n = 4; n <= 6; ++n) second.push_back(std::make_unique<TBatcherCaller>(batcher, n));
    for (const auto& caller : second) ASSERT_TRUE(WaitLabCallerReturned(*caller));
    EXPECT_TRUE(second[0]->Result());
    EXPECT_EQ(second[0]->Id().Brand, "Acme");
    EXPECT_EQ(second[0]->Id().DeviceType, "ROUTER");
    EXPECT_FALSE(second[1]->Result());
    EXPECT_TRUE(second[1]->Id().IsEmpty());
    EXPECT_FALSE(second[2]->Result());

    posts = server.Posts();
    ASSERT_GE(posts.size(), 2u);
    EXPECT_EQ(posts.back().Connection, posts[0].Connection);
    EXPECT_EQ(server.Connections(), 1u);
    EXPECT_EQ(batcher.BackoffDelay(), 0u);
}

TEST_F(NetnsBatcher, FailuresBackOffOnTheClockAndASuccessEndsIt) {
    OrbiqueServer& server = lab_->StartServer("server", R"({"mode": "status", "status": 500})");
    TBatcherThread& batcher = MakeBatcher(FastSettings(server));

    EXPECT_FALSE(Ask(batcher, 1));
    EXPECT_EQ(batcher.PostCount(), 1u);
    EXPECT_EQ(batcher.BackoffDelay(), 30000u);

    // Refused at once while backing off, up to the last millisecond.
    uint64_t elapsed = 0;
    clock_ += 29999;
    EXPECT_TRUE(batcher.IsBackingOff());
    EXPECT_FALSE(Ask(batcher, 2, nullptr, &elapsed));
    EXPECT_LT(elapsed, kAtOnceMs);
    EXPECT_EQ(batcher.PostCount(), 1u);

    // Then the next failure doubles the delay.
    clock_ += 1;
    EXPECT_FALSE(batcher.IsBackingOff());
    EXPECT_FALSE(Ask(batcher, 3));
    EXPECT_EQ(batcher.PostCount(), 2u);
    EXPECT_EQ(batcher.BackoffDelay(), 60000u);
    clock_ += 59999;
    EXPECT_FALSE(Ask(batcher, 4));
    EXPECT_EQ(batcher.PostCount(), 2u);

    // A success (even one that answers nobody, even one that cannot be read) ends it.
    clock_ += 1;
    server.SetControl(R"({"mode": "garbage"})");
    EXPECT_FALSE(Ask(batcher, 5));
    EXPECT_EQ(batcher.PostCount(), 3u);
    EXPECT_EQ(batcher.BackoffDelay(), 0u);
    server.SetControl(R"({"answers": {")" + LabMacText(6) + R"(": {"brand": "Acme"}}})");
    TDeviceId id;
    EXPECT_TRUE(Ask(batcher, 6, &id));
    EXPECT_EQ(id.Brand, "Acme");
    EXPECT_EQ(id.Source, TDeviceIdSource::idsOnline);

    // Successive failures: 30 s, 60 s, 120 s, 240 s, 480 s, then 600 s each time.
    server.SetControl(R"({"mode": "status", "status": 503})");
    for (const uint64_t expected : {30000u, 60000u, 120000u, 240000u, 480000u, 600000u, 600000u}) {
        EXPECT_FALSE(Ask(batcher, 7));
        EXPECT_EQ(batcher.BackoffDelay(), expected);
        clock_ += expected;
    }
    EXPECT_EQ(batcher.PostCount(), 11u);
    EXPECT_EQ(server.Posts().size(), 11u);

    // A reply larger than any answer is not read at all: the exchange failed.
    server.SetControl(R"({})");
    EXPECT_FALSE(Ask(batcher, 8));
    EXPECT_EQ(batcher.BackoffDelay(), 0u);
    server.SetControl(R"({"mode": "garbage", "garbage_bytes": 1048577})");
    EXPECT_FALSE(Ask(batcher, 9));
    EXPECT_EQ(batcher.PostCount(), 13u);
    EXPECT_EQ(batcher.BackoffDelay(), 30000u);
}

TEST_F(NetnsBatcher, ABatchTakenWhileBackingOffIsCompletedWithoutARequest) {
    OrbiqueServer& server = lab_->StartServer("server", R"({"mode": "hold"})");
    TBatcherThread& batcher = MakeBatcher(FastSettings(server));

    TBatcherCaller sent(batcher, 1);
    ASSERT_TRUE(server.WaitForPosts(1));
    TBatcherCaller queued(batcher, 2);  // queued before the failure is known
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return batcher.PendingCount() == 1; }, kLabWait));

    server.SetControl(R"({"mode": "status", "status": 500})");
    ASSERT_TRUE(WaitLabCallerReturned(sent));
    ASSERT_TRUE(WaitLabCallerReturned(queued));
    EXPECT_FALSE(sent.Result());
    EXPECT_FALSE(queued.Result());
    EXPECT_EQ(batcher.PostCount(), 1u);
    EXPECT_EQ(server.Posts().size(), 1u);
    EXPECT_EQ(batcher.BackoffDelay(), 30000u);  // not grown by the batch that was not sent
}

TEST_F(NetnsBatcher, RefusedServerCertificatesFailTheExchangeAndBackOff) {
    for (const char* certificate : {"selfsigned", "othername"}) {
        SCOPED_TRACE(certificate);
        OrbiqueServer& server = lab_->StartServer(certificate, R"({"answer_all": true})");
        TBatcherThread& batcher = MakeBatcher(FastSettings(server));
        EXPECT_FALSE(Ask(batcher, 1));
        EXPECT_EQ(batcher.PostCount(), 1u);
        EXPECT_EQ(batcher.BackoffDelay(), 30000u);
        EXPECT_TRUE(server.WaitForLines("TLS-FAILED", 1)) << server.Output();
        EXPECT_TRUE(server.Posts().empty());
        batcher_.reset();
    }
}

TEST_F(NetnsBatcher, ATricklingReplyEndsAtTheTotalDeadline) {
    OrbiqueServer& server = lab_->StartServer("server", R"({"mode": "trickle", "trickle_ms": 50})");
    TBatcherSettings settings = FastSettings(server);
    settings.TotalTimeoutMs = 1000;
    TBatcherThread& batcher = MakeBatcher(settings);

    TBatcherCaller caller(batcher, 1);
    ASSERT_TRUE(WaitLabCallerReturned(caller));
    EXPECT_FALSE(caller.Result());
    // The whole exchange is cut at its deadline although bytes keep coming (the read
    // time-out alone would never end it).
    EXPECT_GE(caller.ElapsedMs(), 1000u);
    EXPECT_LT(caller.ElapsedMs(), 6000u);
    EXPECT_EQ(batcher.BackoffDelay(), 30000u);
}

TEST_F(NetnsBatcher, StoppingTheThreadCutsAnExchangeInProgressShort) {
    OrbiqueServer& server = lab_->StartServer("server", R"({"mode": "trickle", "trickle_ms": 50})");
    TBatcherThread& batcher = MakeBatcher(FastSettings(server));  // the 15 s total deadline
    TBatcherCaller caller(batcher, 1);
    ASSERT_TRUE(server.WaitForLines("REPLY", 1));

    const uint64_t before = Now();
    batcher_.reset();
    EXPECT_LT(Now() - before, 3000u);
    ASSERT_TRUE(WaitLabCallerReturned(caller));
    EXPECT_FALSE(caller.Result());
}

TEST_F(NetnsBatcher, WithNothingListeningCallersAreRefusedAtOnceDuringTheBackoff) {
    // The real clock (30 s outlast the test) and the real one-second pause: a request that
    // were queued, not refused, would wait for the end of the pause that follows the failure.
    TBatcherThread& batcher = MakeBatcher(lab_->SettingsForClosedPort());

    EXPECT_FALSE(Ask(batcher, 1));
    EXPECT_EQ(batcher.PostCount(), 1u);
    EXPECT_TRUE(batcher.IsBackingOff());
    for (int n = 2; n <= 4; ++n) {
        uint64_t elapsed = 0;
        EXPECT_FALSE(Ask(batcher, n, nullptr, &elapsed));
        EXPECT_LT(elapsed, kAtOnceMs);
    }
    EXPECT_EQ(batcher.PostCount(), 1u);
}

TEST_F(NetnsBatcher, UnconfiguredTheServerSeesNoConnection) {
    OrbiqueServer& server = lab_->StartServer("server", R"({"answer_all": true})");
    struct Case {
        const char* name;
        void (*change)(TBatcherSettings&);
    };
    for (const Case& c : {Case{"no endpoint", [](TBatcherSettings& s) { s.Endpoint.clear(); }},
                          Case{"no phrase", [](TBatcherSettings& s) { s.ClientPhrase.clear(); }},
                          Case{"plain http", [](TBatcherSettings& s) { s.Endpoint.replace(0, 5, "http"); }}}) {
        SCOPED_TRACE(c.name);
        TBatcherSettings settings = FastSettings(server);
        c.change(settings);
        TBatcherThread& batcher = MakeBatcher(settings);
        EXPECT_FALSE(batcher.Configured());
        uint64_t elapsed = 0;
        EXPECT_FALSE(Ask(batcher, 1, nullptr, &elapsed));
        EXPECT_LT(elapsed, kAtOnceMs);
        EXPECT_EQ(batcher.PendingCount(), 0u);
        batcher_.reset();
    }
    // A configured one against the same server: the log would have shown it.
    TBatcherThread& batcher = MakeBatcher(FastSettings(server));
    EXPECT_TRUE(Ask(batcher, 2));
    const std::vector<std::string> log = server.LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(server.Connections(), 1u);
    EXPECT_EQ(server.Posts().size(), 1u);
}

TEST_F(NetnsBatcher, CallerStoppedWhileQueuedIsNeverSent) {
    OrbiqueServer& server = lab_->StartServer("server", R"({"mode": "hold"})");
    TBatcherThread& batcher = MakeBatcher(FastSettings(server));

    TBatcherCaller inFlight(batcher, 1);
    ASSERT_TRUE(server.WaitForPosts(1));
    TBatcherCaller queued(batcher, 2);
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return batcher.PendingCount() == 1; }, kLabWait));
    const uint64_t stopTick = Now();
    queued.Terminate();
    ASSERT_TRUE(WaitLabCallerReturned(queued));
    EXPECT_FALSE(queued.Result());
    EXPECT_LT(queued.ReturnTick() - stopTick, kStopBoundMs);
    EXPECT_EQ(batcher.PendingCount(), 0u);

    server.SetControl(R"({"answer_all": true})");
    ASSERT_TRUE(WaitLabCallerReturned(inFlight));
    EXPECT_TRUE(inFlight.Result());
    TDeviceId id;
    EXPECT_TRUE(Ask(batcher, 3, &id));

    const std::vector<OrbiqueLoggedPost> posts = server.Posts();
    ASSERT_EQ(posts.size(), 2u);
    ASSERT_EQ(posts[1].Items.size(), 1u);
    EXPECT_EQ(posts[1].Items[0].Mac, LabMacText(3));
}

TEST_F(NetnsBatcher, CallerStoppedInFlightLeavesItsItemToTheBatchThread) {
    OrbiqueServer& server = lab_->StartServer("server", R"({"mode": "hold"})");
    TBatcherThread& batcher = MakeBatcher(FastSettings(server));

    auto abandoning = std::make_unique<TBatcherCaller>(batcher, 1);
    ASSERT_TRUE(server.WaitForPosts(1));
    const uint64_t stopTick = Now();
    abandoning->Terminate();
    ASSERT_TRUE(WaitLabCallerReturned(*abandoning));
    EXPECT_FALSE(abandoning->Result());
    EXPECT_LT(abandoning->ReturnTick() - stopTick, kStopBoundMs);
    abandoning.reset();  // the caller's thread is gone; its item lives on with the batch thread

    // The answer arrives for an item nobody waits for; the batch thread frees it (the
    // sanitizer would report it leaked or used after free) and carries on.
    server.SetControl(R"({"answer_all": true})");
    TDeviceId id;
    EXPECT_TRUE(Ask(batcher, 2, &id));
    EXPECT_EQ(id.Model, LabMacText(2));
    EXPECT_EQ(server.Posts().size(), 2u);
}

TEST_F(NetnsBatcher, ABatchCarriesAtMostMaxBatchDevices) {
    OrbiqueServer& server = lab_->StartServer("server", R"({"mode": "hold"})");
    TBatcherSettings settings = FastSettings(server);
    settings.MaxBatch = 2;
    TBatcherThread& batcher = MakeBatcher(settings);

    TBatcherCaller first(batcher, 1);
    ASSERT_TRUE(server.WaitForPosts(1));
    std::vector<std::unique_ptr<TBatcherCaller>> waiting;
    for (int n = 2; n <= 6; ++n) waiting.push_back(std::make_unique<TBatcherCaller>(batcher, n));
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return batcher.PendingCount() == 5; }, kLabWait));

    server.SetControl(R"({"answer_all": true})");
    ASSERT_TRUE(WaitLabCallerReturned(first));
    EXPECT_TRUE(first.Result());
    for (const auto& caller : waiting) {
        ASSERT_TRUE(WaitLabCallerReturned(*caller));
        EXPECT_TRUE(caller->Result());
    }
    const std::vector<OrbiqueLoggedPost> posts = server.Posts();
    ASSERT_EQ(posts.size(), 4u);
    std::set<std::string> later;
    for (size_t i = 0; i < posts.size(); ++i) {
        EXPECT_EQ(posts[i].Items.size(), std::vector<size_t>({1, 2, 2, 1})[i]) << i;
        EXPECT_EQ(posts[i].Count, static_cast<int>(posts[i].Items.size()));
        if (i > 0)
            for (const OrbiqueLoggedItem& item : posts[i].Items) later.insert(item.Mac);
    }
    EXPECT_EQ(later.size(), 5u);
}

TEST_F(NetnsBatcher, NoSettingMakesABatchLargerThan256Devices) {
    OrbiqueServer& server = lab_->StartServer("server", R"({"mode": "hold"})");
    TBatcherSettings settings = FastSettings(server);
    settings.MaxBatch = 1000;
    TBatcherThread& batcher = MakeBatcher(settings);

    TBatcherCaller first(batcher, 1);
    ASSERT_TRUE(server.WaitForPosts(1));
    // 257 more devices wait while the first request is held; plain threads, since the lab's
    // device numbering stops at 99.
    constexpr int kWaiting = 257;
    std::vector<char> answered(kWaiting, 0);
    {
        std::vector<std::jthread> callers;
        for (int n = 0; n < kWaiting; ++n) {
            callers.emplace_back([&batcher, &answered, n] {
                quenvail::net::THWAddr mac{};
                mac.Bytes = {0x02, 0x77, 0x00, 0x02, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
                const quenvail::net::TIPAddr addr = quenvail::net::StrToIPAddr("10.77.132." + std::to_string(n % 250 + 1));
                TDeviceId id;
                answered[n] = batcher.Enqueue(mac, addr, "many" + std::to_string(n), id) ? 1 : 0;
            });
        }
        const bool allQueued = NetnsLab::WaitUntil([&] { return batcher.PendingCount() == kWaiting; }, kLabWait);
        // Released in every case, so that the callers can be joined.
        server.SetControl(R"({"answer_all": true})");
        ASSERT_TRUE(allQueued);
    }
    ASSERT_TRUE(WaitLabCallerReturned(first));
    EXPECT_TRUE(first.Result());
    EXPECT_EQ(std::count(answered.begin(), answered.end(), 1), kWaiting);

    const std::vector<OrbiqueLoggedPost> posts = server.Posts();
    ASSERT_EQ(posts.size(), 3u) << server.Output();
    EXPECT_EQ(posts[1].Count, 256);
    EXPECT_EQ(posts[1].Items.size(), 256u);
    EXPECT_EQ(posts[2].Count, 1);
}

}  // namespace
