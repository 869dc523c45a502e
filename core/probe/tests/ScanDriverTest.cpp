// The headless scan driver with real probe workers on loopback, in the test process's own
// namespace: every 127.0.0.0/8 address answers the echo and has no neighbour entry, and
// nothing leaves the machine. Checked: how many workers run at once, one result per queued
// address, addresses added during a scan, Stop and destruction while workers are busy, and
// the open-file limit.
//
// A worker whose host answered runs its probe window and then the identification step. The
// tests' identifier holds workers there, as the real client does while it waits for the
// service, until enough of them are inside at once or they are told to terminate; so the
// tests decide when workers end. Workers given no attempts (RetryAttempts 0) end at once
// and send nothing.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/probe/Core.ScanDriver.h"
#include "net/system/NetUtil.Echo.h"
#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/rtl/Rtl.Threads.h"

using namespace quenvail::core;
using namespace quenvail::net;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

namespace {

// Longer than any scan here may take (a loopback probe window lasts a few seconds); a wait
// that reaches it has lost a worker.
constexpr milliseconds kScanLimit = seconds(60);
// Destruction or a stop that waited for a probe window instead of ending it.
constexpr milliseconds kPrompt = milliseconds(1000);
constexpr milliseconds kHoldLimit = seconds(20);

int64_t MillisecondsSince(steady_clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
}

// 127.0.<third>.<first> and the addresses after it.
std::vector<TIPAddr> LoopbackAddresses(int third, int first, int count) {
    std::vector<TIPAddr> list;
    for (int i = 0; i < count; ++i) {
        const int n = (third << 8) + first + i;
        list.push_back(StrToIPAddr("127.0." + std::to_string(n >> 8) + "." + std::to_string(n & 255)));
    }
    return list;
}

// How many results name each address.
std::map<std::string, int> CountByAddress(const std::vector<TScanResult>& results) {
    std::map<std::string, int> counts;
    for (const TScanResult& r : results) ++counts[IPAddrToStr(r.Target)];
    return counts;
}

std::map<std::string, int> OnceEach(const std::vector<TIPAddr>& targets) {
    std::map<std::string, int> counts;
    for (const TIPAddr& t : targets) counts[IPAddrToStr(t)] = 1;
    return counts;
}

// Serves the main dispatcher until the condition holds (true) or the time is up.
bool PumpUntil(const std::function<bool()>& done, milliseconds timeout = kScanLimit) {
    const auto deadline = steady_clock::now() + timeout;
    while (!done()) {
        if (steady_clock::now() >= deadline) return false;
        quenvail::rtl::MainDispatcher().RunPending(20);
    }
    return true;
}

// The identification step of every worker, held until the gate opens: by itself once
// openAt workers are inside at the same time. A worker told to terminate gives
// up, as the real client does; one that was never told gives up after kHoldLimit, so a
// driver that fails to stop its workers fails the test instead of hanging it.
class HeldIdentifier {
public:
    explicit HeldIdentifier(int openAt) : openAt_(openAt) {}

    TIdentifyFunction Function() {
        return [this](const THWAddr&, const TIPAddr&, const std::string&, TDeviceId& id) { return Hold(id); };
    }
    int Inside() const {
        std::lock_guard lock(mutex_);
        return inside_;
    }
    int MostInside() const {
        std::lock_guard lock(mutex_);
        return mostInside_;
    }
    int GaveUp() const {
        std::lock_guard lock(mutex_);
        return gaveUp_;
    }
    // When the last worker that gave up noticed its termination request.
    steady_clock::time_point LastNotice() const {
        std::lock_guard lock(mutex_);
        return lastNotice_;
    }

private:
    bool Hold(TDeviceId& id) {
        std::unique_lock lock(mutex_);
        ++inside_;
        mostInside_ = std::max(mostInside_, inside_);
        if (inside_ >= openAt_) open_ = true;
        changed_.notify_all();
        // A termination request only sets the worker's flag: look at it every few ms.
        const auto limit = steady_clock::now() + kHoldLimit;
        while (!open_ && !quenvail::rtl::TThread::CheckTerminated() && steady_clock::now() < limit)
            changed_.wait_for(lock, milliseconds(5));
        --inside_;
        if (!open_) {
            ++gaveUp_;
            lastNotice_ = steady_clock::now();
            return false;
        }
        id.Brand = "held";
        id.Source = TDeviceIdSource::idsOnline;
        return true;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    const int openAt_;
    int inside_ = 0;
    int mostInside_ = 0;
    int gaveUp_ = 0;
    bool open_ = false;
    steady_clock::time_point lastNotice_{};
};

TScanDriver::TSettings HeldSettings(int maxWorkers, HeldIdentifier& identifier) {
    TScanDriver::TSettings settings;
    settings.MaxWorkers = maxWorkers;
    settings.RetryAttempts = 1;
    settings.Identify = true;
    settings.Identifier = identifier.Function();
    return settings;
}

// The held tests need answered echoes: root, or a ping group range that admits this user.
#define REQUIRE_LOOPBACK_ECHO()                                                                \
    do {                                                                                       \
        uint32_t roundTrip = 0, ttl = 0;                                                       \
        if (!PingAddr(StrToIPAddr("127.0.0.1"), 1000, roundTrip, ttl))                         \
            GTEST_SKIP() << "ICMP echo to loopback is not permitted for this user";            \
    } while (0)

// The soft limit of open files, put back at the end of the test.
class SavedFileLimit {
public:
    SavedFileLimit() { getrlimit(RLIMIT_NOFILE, &saved_); }
    ~SavedFileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    SavedFileLimit(const SavedFileLimit&) = delete;
    SavedFileLimit& operator=(const SavedFileLimit&) = delete;

    rlim_t Hard() const { return saved_.rlim_max; }
    static rlim_t Soft() {
        rlimit now{};
        getrlimit(RLIMIT_NOFILE, &now);
        return now.rlim_cur;
    }
    void LowerSoft() const {
        rlimit lower = saved_;
        lower.rlim_cur = std::min<rlim_t>(saved_.rlim_max / 2, 256);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lower), 0);
        ASSERT_LT(Soft(), Hard());
    }

private:
    rlimit saved_{};
};

// A number of the process's status file, by its key ("Threads:"); -1 when none.
long ProcessStatus(const std::string& key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

long ThreadCount() { return ProcessStatus("Threads:"); }
long ResidentKiB() { return ProcessStatus("VmRSS:"); }

}  // namespace

// A worker frees itself after its end-of-thread handler and still uses the main dispatcher
// on its way out, so every test waits until its workers' threads are gone: the process must
// not end (and destroy the dispatcher) under a thread that is leaving.
class ScanDriver : public ::testing::Test {
protected:
    void SetUp() override {
        // A sanitizer may start a helper thread of its own with the process's first thread:
        // let it do so before counting.
        std::thread([] {}).join();
        threadsAtStart_ = ThreadCount();
    }
    void TearDown() override {
        EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= threadsAtStart_; }, seconds(10)))
            << ThreadCount() << " threads left, " << threadsAtStart_ << " at the start";
    }

private:
    long threadsAtStart_ = 0;
};

TEST_F(ScanDriver, RunsAtMostMaxWorkersAndGivesEachQueuedAddressOneResult) {
    REQUIRE_LOOPBACK_ECHO();
    // Three workers held until all three are inside identification: five addresses queued
    // and one added make two rounds, the second passing the open gate.
    HeldIdentifier identifier(3);
    TScanDriver driver(HeldSettings(3, identifier));
    size_t mostRunningSeen = 0;
    int scansDone = 0;
    driver.OnResult = [&](const TScanResult&) { mostRunningSeen = std::max(mostRunningSeen, driver.RunningCount()); };
    driver.OnScanDone = [&] { ++scansDone; };

    std::vector<TIPAddr> targets = LoopbackAddresses(0, 11, 5);
    driver.Scan(TScanTargets(targets), nullptr);
    EXPECT_EQ(driver.RunningCount(), 3u);
    // Running (.11) and queued (.15) addresses are not queued again; a new one is.
    driver.Add(targets[0]);
    driver.Add(targets[4]);
    const TIPAddr added = StrToIPAddr("127.0.0.16");
    driver.Add(added);
    targets.push_back(added);

    ASSERT_TRUE(driver.WaitDone(kScanLimit));
    EXPECT_EQ(CountByAddress(driver.Results()), OnceEach(targets));
    EXPECT_EQ(driver.PeakWorkers(), 3u);
    EXPECT_EQ(identifier.MostInside(), 3);  // the threads themselves: never more at once
    EXPECT_LE(mostRunningSeen, 3u);
    EXPECT_EQ(driver.RunningCount(), 0u);
    EXPECT_EQ(scansDone, 1);
    for (const TScanResult& r : driver.Results()) {
        SCOPED_TRACE(IPAddrToStr(r.Target));
        EXPECT_EQ(r.Flags, kFlagEchoAnswered);
        EXPECT_GE(r.PingTime, 0);
        EXPECT_EQ(r.HWAddr, ZeroHWAddr);
        EXPECT_FALSE(IsListedResult(r));  // no MAC: loopback is not listed
        EXPECT_TRUE(r.Identified);
        EXPECT_EQ(r.DeviceId.Brand, "held");
    }
}

TEST_F(ScanDriver, QueuesDrainWithOneResultPerAddressAndAnAddAloneIsAScan) {
    // Workers without attempts end at once: many short threads through a small pool, two
    // scans queued back to back.
    TScanDriver::TSettings settings;
    settings.MaxWorkers = 8;
    settings.RetryAttempts = 0;
    TScanDriver driver(settings);
    int scansDone = 0;
    driver.OnScanDone = [&] { ++scansDone; };

    const std::vector<TIPAddr> first = LoopbackAddresses(1, 0, 150);
    const std::vector<TIPAddr> second = LoopbackAddresses(2, 0, 150);
    driver.Scan(TScanTargets(first), nullptr);
    driver.Scan(TScanTargets(second), nullptr);
    EXPECT_EQ(driver.RunningCount(), 8u);
    ASSERT_TRUE(driver.WaitDone(kScanLimit));

    std::vector<TIPAddr> all = first;
    all.insert(all.end(), second.begin(), second.end());
    EXPECT_EQ(CountByAddress(driver.Results()), OnceEach(all));
    EXPECT_EQ(driver.PeakWorkers(), 8u);
    EXPECT_EQ(scansDone, 1);
    for (const TScanResult& r : driver.Results()) {
        EXPECT_EQ(r.Flags, 0) << IPAddrToStr(r.Target);
        EXPECT_EQ(r.PingTime, -1) << IPAddrToStr(r.Target);
    }

    // With nothing running, an address already probed is probed again, alone.
    driver.ClearResults();
    driver.Add(first[7]);
    EXPECT_EQ(driver.RunningCount(), 1u);
    ASSERT_TRUE(driver.WaitDone(kScanLimit));
    ASSERT_EQ(driver.Results().size(), 1u);
    EXPECT_EQ(driver.Results()[0].Target, first[7]);
    EXPECT_EQ(scansDone, 2);
}

TEST_F(ScanDriver, StopEndsTheRunningWorkersAndDropsTheQueue) {
    REQUIRE_LOOPBACK_ECHO();
    HeldIdentifier identifier(1000);  // never opens by itself
    TScanDriver driver(HeldSettings(4, identifier));
    driver.Scan(TScanTargets(LoopbackAddresses(0, 21, 10)), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return identifier.Inside() == 4; }));

    const auto start = steady_clock::now();
    driver.Stop();
    const auto returned = steady_clock::now();
    EXPECT_LT(MillisecondsSince(start), kPrompt.count());
    // Once the last worker noticed the request, only its end remains: Stop returns soon
    // after it, not after some later event (the bound is loose for a loaded machine).
    EXPECT_EQ(identifier.GaveUp(), 4);
    EXPECT_LE(std::chrono::duration_cast<milliseconds>(returned - identifier.LastNotice()).count(),
              kPrompt.count());
    EXPECT_FALSE(driver.Busy());
    EXPECT_EQ(driver.RunningCount(), 0u);
    // The four that ran reported (unidentified); the six queued never started.
    EXPECT_EQ(CountByAddress(driver.Results()), OnceEach(LoopbackAddresses(0, 21, 4)));
    for (const TScanResult& r : driver.Results()) EXPECT_FALSE(r.Identified) << IPAddrToStr(r.Target);
    EXPECT_EQ(driver.PeakWorkers(), 4u);

    // Stopped workers inside their probe window end at the next slice, long before the
    // window would have ended by itself.
    driver.ClearResults();
    driver.Scan(TScanTargets(LoopbackAddresses(0, 41, 4)), nullptr);
    const auto again = steady_clock::now();
    driver.Stop();
    EXPECT_LT(MillisecondsSince(again), kPrompt.count());
    EXPECT_EQ(driver.Results().size(), 4u);
    EXPECT_EQ(driver.RunningCount(), 0u);
}

TEST_F(ScanDriver, DestroyingABusyDriverReturnsPromptlyWithoutReporting) {
    REQUIRE_LOOPBACK_ECHO();
    struct Case {
        const char* name;
        bool held;           // wait until every worker is in identification
        bool failingCall;    // another queued call raises while the driver waits
    };
    const Case cases[] = {
        {"just started (in the echo or the probe window)", false, false},
        {"held in identification", true, false},
        {"held, and a queued call raises during the wait", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldIdentifier identifier(1000);
        int reported = 0;
        auto driver = std::make_unique<TScanDriver>(HeldSettings(6, identifier));
        driver->OnResult = [&](const TScanResult&) { ++reported; };
        driver->OnScanDone = [&] { ++reported; };
        driver->Scan(TScanTargets(LoopbackAddresses(0, 51, 12)), nullptr);
        if (c.held) {
            ASSERT_TRUE(PumpUntil([&] { return identifier.Inside() == 6; }));
        }
        if (c.failingCall)
            quenvail::rtl::MainDispatcher().Queue([] { throw quenvail::rtl::Exception("a queued call failed"); });
        // A worker that ended while the others were on their way in (its echo unanswered on a
        // heavily loaded machine) reported to a driver that was not going away yet.
        reported = 0;

        const auto start = steady_clock::now();
        driver.reset();
        EXPECT_LT(MillisecondsSince(start), kPrompt.count());
        EXPECT_EQ(reported, 0);  // nothing is reported to an owner that is going away
        // Every worker has ended (their handlers use the driver): none is left in
        // identification, and the held ones all gave up before the destructor returned.
        EXPECT_EQ(identifier.Inside(), 0);
        if (c.held) {
            EXPECT_EQ(identifier.GaveUp(), 6);
        }
        EXPECT_EQ(quenvail::rtl::MainDispatcher().PendingCount(), 0u);
    }
}

TEST_F(ScanDriver, AnAddressAddedWhileStoppingOrBeingDestroyedStartsNoWorker) {
    REQUIRE_LOOPBACK_ECHO();
    // A device seen joining reaches the driver through a call that the waits of Stop and of
    // the destructor run; a worker started then would be held in identification (this
    // identifier gives up only when told to terminate) and the wait with it.
    const TIPAddr joined = StrToIPAddr("127.0.0.99");
    for (const bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "destruction" : "Stop");
        HeldIdentifier identifier(1000);
        auto driver = std::make_unique<TScanDriver>(HeldSettings(3, identifier));  // room for one more
        driver->Scan(TScanTargets(LoopbackAddresses(0, 91, 2)), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return identifier.Inside() == 2; }));
        TScanDriver* raw = driver.get();  // the unique_ptr is already empty while it destroys
        quenvail::rtl::MainDispatcher().Queue([raw, joined] { raw->Add(joined); });

        const auto start = steady_clock::now();
        if (destroy) {
            driver.reset();
        } else {
            driver->Stop();
            EXPECT_FALSE(driver->Busy());
            EXPECT_EQ(CountByAddress(driver->Results()), OnceEach(LoopbackAddresses(0, 91, 2)));
        }
        EXPECT_LT(MillisecondsSince(start), kPrompt.count());
        EXPECT_EQ(identifier.Inside(), 0);
        if (!destroy) {
            // Once stopped, the driver scans again.
            driver->Add(joined);
            ASSERT_TRUE(PumpUntil([&] { return identifier.Inside() == 1; }));
            driver->Stop();
            ASSERT_EQ(driver->Results().size(), 3u);
            EXPECT_EQ(driver->Results().back().Target, joined);
        }
    }
}

TEST_F(ScanDriver, StopNowReturnsAtOnceAndStillReportsEveryWorkerAndOneEnd) {
    REQUIRE_LOOPBACK_ECHO();
    SavedFileLimit limit;
    // 128 workers held in identification, the most a scan runs; 128 more queued, so that
    // echoes lost on a loaded machine still leave enough addresses to fill every worker.
    HeldIdentifier identifier(1000);
    TScanDriver driver(HeldSettings(128, identifier));
    int ends = 0;
    size_t resultsAtEnd = 0;
    driver.OnScanDone = [&] {
        ++ends;
        resultsAtEnd = driver.Results().size();
    };
    std::vector<TIPAddr> targets = LoopbackAddresses(4, 1, 128);
    for (const TIPAddr& queued : LoopbackAddresses(5, 1, 128)) targets.push_back(queued);
    driver.Scan(TScanTargets(targets), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return identifier.Inside() == 128; }));

    // A worker whose echo went unanswered on a loaded machine ends without identification
    // and the next queued address starts: what counts is what runs when Stop is pressed.
    const size_t reportedBefore = driver.Results().size();
    const size_t runningAtStop = driver.RunningCount();
    EXPECT_EQ(runningAtStop, 128u);
    const auto start = steady_clock::now();
    driver.StopNow();
    EXPECT_LT(MillisecondsSince(start), 100) << "the Stop button does not wait for the workers";
    EXPECT_EQ(ends, 0);
    // Until the scan has ended, a new scan or a device seen joining starts nothing.
    driver.Add(StrToIPAddr("127.0.6.1"));
    driver.Scan(TScanTargets(LoopbackAddresses(6, 2, 3)), nullptr);

    ASSERT_TRUE(driver.WaitDone(kScanLimit));
    EXPECT_EQ(driver.Results().size(), reportedBefore + runningAtStop) << "every running worker reported, none queued";
    std::map<std::string, int> counts = CountByAddress(driver.Results());
    for (const auto& [address, n] : counts) {
        EXPECT_EQ(n, 1) << address;
        EXPECT_EQ(address.rfind("127.0.6.", 0), std::string::npos) << address << " was asked for during the stop";
    }
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(resultsAtEnd, reportedBefore + runningAtStop) << "the end comes after the last result";
    EXPECT_EQ(driver.PeakWorkers(), 128u);

    // The next scan runs as usual.
    driver.ClearResults();
    driver.StopNow();  // idle: nothing to stop, no end
    EXPECT_EQ(ends, 1);
    TScanDriver::TSettings quick;
    quick.RetryAttempts = 0;
    driver.SetSettings(quick);
    driver.Scan(TScanTargets(LoopbackAddresses(6, 1, 2)), nullptr);
    ASSERT_TRUE(driver.WaitDone(kScanLimit));
    EXPECT_EQ(driver.Results().size(), 2u);
    EXPECT_EQ(ends, 2);
}

TEST_F(ScanDriver, AnEmptyScanEndsOnceAndSettingsChangeBetweenScans) {
    TScanDriver::TSettings settings;
    settings.MaxWorkers = 2;
    settings.RetryAttempts = 0;
    TScanDriver driver(settings);
    int ends = 0;
    driver.OnScanDone = [&] { ++ends; };
    driver.Scan({}, nullptr);
    EXPECT_EQ(ends, 1) << "an empty scan ends before Scan returns";
    EXPECT_FALSE(driver.Busy());

    // Queued empty while another scan runs: that scan's one end covers it.
    driver.Scan(TScanTargets(LoopbackAddresses(7, 1, 4)), nullptr);
    driver.Scan({}, nullptr);
    EXPECT_EQ(ends, 1);
    ASSERT_TRUE(driver.WaitDone(seconds(10)));
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(driver.PeakWorkers(), 2u);

    settings.MaxWorkers = 5;
    driver.SetSettings(settings);
    driver.Scan(TScanTargets(LoopbackAddresses(7, 11, 10)), nullptr);
    EXPECT_EQ(driver.RunningCount(), 5u) << "the new limit holds from the next scan";
    ASSERT_TRUE(driver.WaitDone(seconds(10)));
    EXPECT_EQ(ends, 3);
    settings.MaxWorkers = 0;  // below one: taken as one
    driver.SetSettings(settings);
    driver.Scan(TScanTargets(LoopbackAddresses(7, 31, 3)), nullptr);
    EXPECT_EQ(driver.RunningCount(), 1u);
    ASSERT_TRUE(driver.WaitDone(seconds(10)));
    EXPECT_EQ(driver.Results().size(), 17u);
}

TEST_F(ScanDriver, AWholeSlashEightQueuesCheaplyAndHandsOutItsAddressesInOrder) {
    // Workers without attempts end at once, but their ends are read only while the
    // dispatcher is served: until Stop, the queue is exactly what Scan and Add left.
    TScanDriver::TSettings settings;
    settings.MaxWorkers = 3;
    settings.RetryAttempts = 0;
    TScanDriver driver(settings);
    TScanTargets loopback;
    loopback.AddSpan(0x7F000001u, 0x7FFFFFFEu, TScanTargets::TSpanKind::skEvery);  // 127.0.0.1 to .255.255.254

    const long rssBefore = ResidentKiB();
    const auto start = steady_clock::now();
    driver.Scan(loopback, nullptr);
    EXPECT_LT(MillisecondsSince(start), kPrompt.count());
    EXPECT_EQ(driver.RunningCount(), 3u);
    EXPECT_EQ(driver.QueuedCount(), 16777214u - 3u);
    // A record per address would be 400 MB.
    EXPECT_LT(ResidentKiB() - rssBefore, 64 * 1024);

    // Queued (deep inside) or running: not queued again. Outside the span: queued last.
    driver.Add(StrToIPAddr("127.200.0.1"));
    driver.Add(StrToIPAddr("127.0.0.2"));
    EXPECT_EQ(driver.QueuedCount(), 16777214u - 3u);
    driver.Add(StrToIPAddr("127.255.255.255"));
    EXPECT_EQ(driver.QueuedCount(), 16777214u - 2u);

    driver.Stop();
    EXPECT_FALSE(driver.Busy());
    EXPECT_EQ(driver.QueuedCount(), 0u);
    EXPECT_EQ(CountByAddress(driver.Results()), OnceEach(LoopbackAddresses(0, 1, 3)));
}

TEST_F(ScanDriver, AResultHandlerThatRaisesDoesNotStallTheScan) {
    TScanDriver::TSettings settings;
    settings.MaxWorkers = 1;
    settings.RetryAttempts = 0;
    TScanDriver driver(settings);
    int scansDone = 0;
    driver.OnResult = [](const TScanResult&) { throw quenvail::rtl::Exception("the handler failed"); };
    driver.OnScanDone = [&] { ++scansDone; };
    const std::vector<TIPAddr> targets = LoopbackAddresses(3, 0, 3);
    driver.Scan(TScanTargets(targets), nullptr);
    // Workers without attempts end at once: the whole scan takes a few thread starts.
    ASSERT_TRUE(driver.WaitDone(seconds(10)));
    EXPECT_EQ(CountByAddress(driver.Results()), OnceEach(targets));
    EXPECT_EQ(scansDone, 1);
}

TEST_F(ScanDriver, RaiseOpenFileLimitLiftsTheSoftLimitToTheHardOne) {
    const SavedFileLimit limit;
    ASSERT_NO_FATAL_FAILURE(limit.LowerSoft());
    TScanDriver::RaiseOpenFileLimit();
    EXPECT_EQ(SavedFileLimit::Soft(), limit.Hard());
    TScanDriver::RaiseOpenFileLimit();  // once more: nothing changes
    EXPECT_EQ(SavedFileLimit::Soft(), limit.Hard());

    // A scan raises it before it starts workers.
    ASSERT_NO_FATAL_FAILURE(limit.LowerSoft());
    TScanDriver::TSettings settings;
    settings.RetryAttempts = 0;
    TScanDriver driver(settings);
    driver.Scan({StrToIPAddr("127.0.0.1")}, nullptr);
    EXPECT_EQ(SavedFileLimit::Soft(), limit.Hard());
    ASSERT_TRUE(driver.WaitDone(kScanLimit));
}
