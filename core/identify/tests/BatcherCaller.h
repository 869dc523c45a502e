#pragma once
// A probe worker as the batch thread sees it: a thread of the run-time library that makes
// one Enqueue call and keeps what came back and when. Terminate() on it is the stop request
// the waiting call must notice; with AfterStopRequest the call is made only once the stop
// was requested.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/identify/Orbique.Core.Batcher.h"
#include "platform/rtl/Rtl.Events.h"
#include "platform/rtl/Rtl.Threads.h"
#include "platform/rtl/Rtl.Tick.h"

namespace quenvail::core::testing {

// A caller asked to stop leaves within one 100 ms slice; the rest is room for a loaded
// machine. Anything near the pause between batches would be a fault.
inline constexpr uint64_t kStopBoundMs = 500;
// A refusal that did not queue: well below the one-second pause a queued request waits,
// loose enough for a loaded machine.
inline constexpr uint64_t kAtOnceMs = 400;

// 02:77:00:00:01:<n> at 10.77.131.<n>, named "host<n>".
inline net::THWAddr LabMac(int n) { return net::StrToHWAddrValue("02:77:00:00:01:" + std::to_string(n / 10) + std::to_string(n % 10)); }
inline std::string LabMacText(int n) { return "02:77:00:00:01:" + std::to_string(n / 10) + std::to_string(n % 10); }
inline net::TIPAddr LabAddr(int n) { return net::StrToIPAddr("10.77.131." + std::to_string(n)); }

class TBatcherCaller : public rtl::TThread {
public:
    enum class TStart { AtOnce, AfterStopRequest };

    TBatcherCaller(TBatcherThread& batcher, int device, TStart start = TStart::AtOnce)
        : batcher_(batcher), device_(device), start_(start) {
        Start();
    }
    ~TBatcherCaller() override {
        Terminate();
        WaitFor();
    }

    bool Returned() const { return returned_.load(std::memory_order_acquire); }
    // Read once Returned().
    bool Result() const { return result_; }
    const TDeviceId& Id() const { return id_; }
    uint64_t EnqueueTick() const { return enqueueTick_; }
    uint64_t ReturnTick() const { return returnTick_; }
    uint64_t ElapsedMs() const { return returnTick_ - enqueueTick_; }

protected:
    void Execute() override {
        if (start_ == TStart::AfterStopRequest) stopRequested_.WaitFor();
        enqueueTick_ = rtl::GetTickCount64();
        result_ = batcher_.Enqueue(LabMac(device_), LabAddr(device_), "host" + std::to_string(device_), id_);
        returnTick_ = rtl::GetTickCount64();
        returned_.store(true, std::memory_order_release);
    }
    void TerminatedSet() override { stopRequested_.SetEvent(); }

private:
    TBatcherThread& batcher_;
    const int device_;
    const TStart start_;
    rtl::TEvent stopRequested_{true, false};
    bool result_ = false;
    TDeviceId id_;
    uint64_t enqueueTick_ = 0;
    uint64_t returnTick_ = 0;
    std::atomic<bool> returned_{false};
};

}  // namespace quenvail::core::testing
