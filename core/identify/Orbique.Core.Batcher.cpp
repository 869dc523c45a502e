#include "core/identify/Orbique.Core.Batcher.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "crypto/tls/Wirelo.Tls.TrustStore.h"
#include "net/http/Wirelo.Http.Protocol.h"
#include "net/http/Wirelo.Http.Tls.h"
#include "platform/rtl/Rtl.Tick.h"

namespace quenvail::core {

namespace {

constexpr uint64_t kFirstBackoffMs = 30000;
constexpr uint64_t kLongestBackoffMs = 600000;
// How often a waiting caller looks whether its own thread was asked to terminate.
constexpr uint32_t kCallerSliceMs = 100;

// The service's URL: the endpoint (without a trailing slash) and the service's path.
std::string ServiceUrl(const std::string& endpoint) {
    std::string url = endpoint;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url + kOrbiquePath;
}

// The system's anchors, and the CA file besides them when there is one.
crypto::tls::TWireloTlsServerTrust TrustFor(const std::string& caFile) {
    crypto::tls::TWireloTlsServerTrust trust;
    if (!caFile.empty()) {
        using crypto::tls::TWireloTlsTrustStore;
        trust.Anchors = TWireloTlsTrustStore::Load(TWireloTlsTrustStore::SettingsFromEnvironment(caFile));
    }
    return trust;
}

}  // namespace

bool IsConfigured(const TBatcherSettings& settings) {
    if (settings.Endpoint.empty() || settings.ClientPhrase.empty()) return false;
    net::TWireloUrl url;
    return net::ParseUrl(ServiceUrl(settings.Endpoint), url) && url.Scheme == "https" && !url.Host.empty();
}

TBatcherThread::TBatcherThread(TBatcherSettings settings)
    : settings_(std::move(settings)), configured_(IsConfigured(settings_)) {
    settings_.MaxBatch = std::clamp<size_t>(settings_.MaxBatch, 1, kMaxBatchDevices);
    // An unconfigured thread never connects, so it does not read the anchors either.
    webClient_ = std::make_unique<net::TWireloHttpsClient>(configured_ ? TrustFor(settings_.CaFile)
                                                                       : crypto::tls::TWireloTlsServerTrust{});
    webClient_->KeepAlive = true;
    if (settings_.TotalTimeoutMs <= 0) settings_.TotalTimeoutMs = kDefaultExchangeMs;  // never without a limit
    settings_.IntervalMs = std::max<uint32_t>(settings_.IntervalMs, 1);
    webClient_->TotalTimeout = settings_.TotalTimeoutMs;
    webClient_->MaxBodySize = kMaxReplyBytes;
    // Only an exchange whose body is arriving can be cut short; the total limit bounds the rest.
    webClient_->OnProgress = [this](net::TWireloHttpClient&, int64_t, int64_t, bool& cancel) {
        if (Terminated()) cancel = true;
    };
    Start();
}

TBatcherThread::~TBatcherThread() {
    Terminate();
    // The loop uses this object's members: it must have ended before they go. A failing
    // main-thread call run meanwhile must not cut the wait short.
    while (CurrentThread() != this) {
        try {
            WaitFor();
            break;
        } catch (...) {
        }
    }
    CompleteBatch(pending_);
    // Every waiting caller has been released and new ones are refused; wait until the last
    // one has left Enqueue before the members it uses go.
    while (activeCallers_.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TBatcherThread::TerminatedSet() { wakeEvent_.SetEvent(); }

uint64_t TBatcherThread::Now() const { return settings_.Tick ? settings_.Tick() : rtl::GetTickCount64(); }

bool TBatcherThread::BackingOffLocked() const { return Now() < backoffUntil_; }

bool TBatcherThread::IsBackingOff() {
    std::lock_guard lock(queueLock_);
    return BackingOffLocked();
}

uint64_t TBatcherThread::BackoffDelay() {
    std::lock_guard lock(queueLock_);
    return backoffDelay_;
}

size_t TBatcherThread::PendingCount() {
    std::lock_guard lock(queueLock_);
    return pending_.size();
}

void TBatcherThread::Execute() {
    try {
        // Each pause begins after the previous batch is done: at most one request per interval.
        while (wakeEvent_.WaitFor(settings_.IntervalMs) == rtl::TWaitResult::wrTimeout && !Terminated()) {
            TEventBatchList batch;
            {
                std::lock_guard lock(queueLock_);
                const auto end = pending_.begin() + static_cast<ptrdiff_t>(std::min(pending_.size(), settings_.MaxBatch));
                batch.assign(pending_.begin(), end);
                pending_.erase(pending_.begin(), end);
            }
            if (batch.empty()) continue;
            try {
                ProcessBatch(batch);
            } catch (...) {
                CompleteBatch(batch);
                throw;
            }
            CompleteBatch(batch);
        }
    } catch (...) {
        // A fault ends the loop; the callers still queued are released below.
    }
    {
        // Under the lock that Enqueue queues under: nothing can be queued after the last
        // completion below.
        std::lock_guard lock(queueLock_);
        loopEnded_.store(true);
    }
    CompleteBatch(pending_);
}

void TBatcherThread::CompleteBatch(TEventBatchList& list) {
    std::lock_guard lock(queueLock_);
    for (TEventBatchItem* item : list) {
        if (item->Abandoned) {
            delete item;
        } else {
            item->Done = true;
            item->Event.SetEvent();
        }
    }
    list.clear();
}

bool TBatcherThread::Enqueue(const net::THWAddr& mac, const net::TIPAddr& addr, const std::string& hostName,
                             TDeviceId& id) {
    id.Clear();
    activeCallers_.fetch_add(1);
    struct TLeave {
        std::atomic<int32_t>& callers;
        ~TLeave() { callers.fetch_sub(1); }
    } leave{activeCallers_};

    if (!configured_) return false;
    auto owned = std::make_unique<TEventBatchItem>(mac, addr, hostName);
    {
        std::lock_guard lock(queueLock_);
        if (Terminated() || loopEnded_.load() || rtl::TThread::CheckTerminated() || BackingOffLocked()) return false;
        pending_.push_back(owned.get());
    }
    // Queued: from here the item is the queue's and the batch thread's until completed.
    TEventBatchItem* const item = owned.release();

    bool completed = false;
    for (;;) {
        if (item->Event.WaitFor(kCallerSliceMs) == rtl::TWaitResult::wrSignaled) {
            completed = true;
            break;
        }
        if (rtl::TThread::CheckTerminated()) break;
    }

    bool leftToBatchThread = false;
    if (!completed) {
        std::lock_guard lock(queueLock_);
        const auto queued = std::find(pending_.begin(), pending_.end(), item);
        if (queued != pending_.end()) {
            pending_.erase(queued);  // withdrawn before it was sent
        } else if (item->Done) {
            completed = true;  // completed between the last wait and the lock
        } else {
            item->Abandoned = true;  // in flight: the batch thread frees it when it completes the batch
            leftToBatchThread = true;
        }
    }
    if (leftToBatchThread) return false;
    const std::unique_ptr<TEventBatchItem> mine(item);
    if (!completed || mine->Id.Source != TDeviceIdSource::idsOnline) return false;
    id = mine->Id;
    return true;
}

void TBatcherThread::ProcessBatch(const TEventBatchList& batch) {
    {
        // A batch taken while backing off is completed unanswered, without a request.
        std::lock_guard lock(queueLock_);
        if (BackingOffLocked()) return;
    }
    if (!configured_) return;
    bool ok = false;
    try {
        TMultipartBuilder builder(settings_.ClientPhrase);
        for (const TEventBatchItem* item : batch) builder.AddDevice(item->HWAddr, item->Addr, item->HostName);
        std::vector<uint8_t> body;
        builder.Build(body);
        std::vector<uint8_t> reply;
        ok = PostRequest(body, builder.Boundary, reply);
        if (ok) {
            const TProtobufParser parser(std::move(reply));
            const TBatchItemList items(batch.begin(), batch.end());
            // A reply read only in part keeps the answers before the fault; the exchange
            // itself succeeded all the same.
            (void)parser.Parse(items);
        }
    } catch (...) {
        // Building the request or reading the reply failed: only the exchange's outcome
        // decides the backoff.
    }
    UpdateBackoff(ok);
}

bool TBatcherThread::PostRequest(const std::vector<uint8_t>& body, const std::string& boundary,
                                 std::vector<uint8_t>& reply) {
    reply.clear();
    std::lock_guard lock(clientLock_);
    // A thread asked to stop does not start another exchange.
    if (Terminated()) return false;
    postCount_.fetch_add(1);
    net::TWireloHttpsClient& client = *webClient_;
    client.ResetRequest();
    client.ContentType = "multipart/form-data; boundary=" + boundary;
    client.Body.assign(body.begin(), body.end());
    if (!client.Execute("POST", ServiceUrl(settings_.Endpoint)) || client.StatusCode() != 200) return false;
    reply.assign(client.Body.begin(), client.Body.end());
    return true;
}

void TBatcherThread::UpdateBackoff(bool ok) {
    std::lock_guard lock(queueLock_);
    if (ok) {
        backoffDelay_ = 0;
        backoffUntil_ = 0;
        return;
    }
    backoffDelay_ = std::clamp<uint64_t>(backoffDelay_ * 2, kFirstBackoffMs, kLongestBackoffMs);
    backoffUntil_ = Now() + backoffDelay_;
}

}  // namespace quenvail::core
