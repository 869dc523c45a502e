#pragma once
// The identification batch thread: workers that missed the cache queue their device and
// wait; once a second the thread sends every waiting device in one HTTPS POST, reads the
// reply, answers each waiting caller and wakes it. After a failed exchange it backs off
// (30 s doubling to 10 min) and meanwhile refuses new requests at once, so that an outage
// costs a scan nothing but unidentified devices.
//
// Ownership of a queued item: its caller's until queued; the queue's and the thread's while
// queued or sent; freed by its caller (answered or withdrawn) or by the thread (abandoned by
// a caller that stopped waiting). Done and Abandoned change only under the queue lock, each
// event is set once, and the queue lock and the client lock are never held together nor
// while waiting.
//
// Nothing is built in: without an endpoint or a client phrase the thread makes no
// connection and every request is refused at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/identify/Orbique.Core.Format.h"
#include "platform/rtl/Rtl.Events.h"
#include "platform/rtl/Rtl.Threads.h"

namespace quenvail::net {
class TWireloHttpsClient;
}

namespace quenvail::core {

// The path of the service below its endpoint.
inline constexpr char kOrbiquePath[] = "/common/orbique";
// The most devices one request carries, whatever the settings ask for.
inline constexpr size_t kMaxBatchDevices = 256;
inline constexpr int32_t kDefaultExchangeMs = 15000;
// The largest reply read: a 256-device answer takes a few tens of kilobytes, and every record
// is matched against the whole batch, so a larger reply would only cost time.
inline constexpr int64_t kMaxReplyBytes = 1048576;

struct TBatcherSettings {
    std::string Endpoint;      // "https://host[:port]"; empty: not configured
    std::string ClientPhrase;  // the service's client phrase; empty: not configured
    std::string CaFile;        // trusted besides the system's anchors; empty: none
    // One whole exchange, besides the connect and read time-outs; 0 or less takes the default.
    int32_t TotalTimeoutMs = kDefaultExchangeMs;
    size_t MaxBatch = kMaxBatchDevices;  // devices in one request (1..kMaxBatchDevices); the rest wait
    // The monotonic tick of the backoff and the pause between batches; tests replace them.
    std::function<uint64_t()> Tick;  // none: rtl::GetTickCount64
    uint32_t IntervalMs = 1000;  // at least 1
};

// True when both the endpoint (an https URL) and the client phrase are set.
bool IsConfigured(const TBatcherSettings& settings);

class TEventBatchItem : public TBatchItem {
public:
    using TBatchItem::TBatchItem;
    rtl::TEvent Event{false, false};  // auto-reset; set once when the item is complete
    bool Done = false;                // under the queue lock
    bool Abandoned = false;           // under the queue lock
};

using TEventBatchList = std::vector<TEventBatchItem*>;  // not owned

class TBatcherThread : public rtl::TThread {
public:
    // Makes the thread with its objects and starts it.
    explicit TBatcherThread(TBatcherSettings settings);
    // Stops the thread, completes what is still queued, waits until no caller is inside
    // Enqueue, frees everything.
    ~TBatcherThread() override;

    // Queues one request and waits for its answer; true with id filled (Source idsOnline)
    // only when the service answered for exactly this MAC and address. False at once when
    // not configured, backing off, the thread has ended, or the calling thread was asked
    // to terminate; within about 100 ms of such a request while waiting.
    bool Enqueue(const net::THWAddr& mac, const net::TIPAddr& addr, const std::string& hostName, TDeviceId& id);

    bool Configured() const { return configured_; }
    bool IsBackingOff();
    uint64_t BackoffDelay();
    // Requests posted so far (each an exchange attempted with the service).
    uint64_t PostCount() const { return postCount_.load(); }
    // Requests waiting for the next batch.
    size_t PendingCount();

protected:
    void Execute() override;
    void TerminatedSet() override;

    void CompleteBatch(TEventBatchList& list);
    void ProcessBatch(const TEventBatchList& batch);
    bool PostRequest(const std::vector<uint8_t>& body, const std::string& boundary, std::vector<uint8_t>& reply);
    void UpdateBackoff(bool ok);

private:
    uint64_t Now() const;
    // IsBackingOff with the queue lock held.
    bool BackingOffLocked() const;

    TBatcherSettings settings_;
    bool configured_ = false;
    rtl::TEvent wakeEvent_{false, false};
    std::mutex queueLock_;
    TEventBatchList pending_;
    std::mutex clientLock_;
    std::unique_ptr<net::TWireloHttpsClient> webClient_;
    std::atomic<int32_t> activeCallers_{0};
    std::atomic<uint64_t> postCount_{0};
    std::atomic<bool> loopEnded_{false};
    uint64_t backoffDelay_ = 0;  // ms; under the queue lock
    uint64_t backoffUntil_ = 0;  // tick; under the queue lock
};

}  // namespace quenvail::core
