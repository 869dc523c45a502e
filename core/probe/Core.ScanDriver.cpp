// Runs probe workers for a queue of addresses; results are read on the main thread.

#include "core/probe/Core.ScanDriver.h"

#include <sys/resource.h>

#include <algorithm>
#include <exception>

#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::core {

namespace {

// How long one dispatcher wait may last while waiting for workers; a worker's end wakes
// the dispatcher at once, so this only bounds a missed wake-up.
constexpr int kDispatchSliceMs = 100;

void RequireDispatchThread() {
    if (!rtl::MainDispatcher().InDispatchThread())
        throw rtl::Exception("The scan runs on the main dispatcher's thread only");
}

}  // namespace

bool IsListedResult(const TScanResult& result) {
    return result.Flags != 0 && result.HWAddr != net::ZeroHWAddr && result.HWAddr != net::BroadcastHWAddr;
}

TScanDriver::TScanDriver(TSettings settings) { SetSettings(std::move(settings)); }

void TScanDriver::SetSettings(TSettings settings) {
    settings_ = std::move(settings);
    // Fewer than one would start no worker and leave the queue full for ever.
    if (settings_.MaxWorkers < 1) settings_.MaxWorkers = 1;
}

TScanDriver::~TScanDriver() {
    destroying_ = true;
    // Not on the dispatcher's thread: nothing was started from here either.
    if (!rtl::MainDispatcher().InDispatchThread()) return;
    queue_.Clear();
    for (TWorkerThread* worker : running_) worker->Terminate();
    // Every worker's end-of-thread handler uses this object: wait for the last one even
    // when another queued call raises meanwhile, whose error has nobody to go to here.
    while (!running_.empty()) {
        try {
            rtl::MainDispatcher().RunPending(kDispatchSliceMs);
        } catch (...) {
        }
    }
}

void TScanDriver::RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);  // best effort: a scan still runs, with fewer sockets
}

void TScanDriver::Scan(const TScanTargets& targets, std::shared_ptr<const TDnsTable> dnsTable) {
    RequireDispatchThread();
    // A call run by the dispatcher while Stop or the destructor waits (a device seen
    // joining, a result handler) would start workers that nobody asked to stop, and the
    // wait would last their whole probe: the addresses go with the dropped queue.
    if (stopping_ || stoppingNow_ || destroying_) return;
    RaiseOpenFileLimit();
    dnsTable_ = dnsTable ? std::move(dnsTable) : std::make_shared<const TDnsTable>();
    queue_.Append(targets);
    StartWorkers();
    // Nothing queued and nothing running: no worker will ever end this scan.
    if (!Busy()) EndScan();
}

void TScanDriver::Add(const net::TIPAddr& target) {
    RequireDispatchThread();
    if (queue_.Contains(target)) return;
    if (std::any_of(running_.begin(), running_.end(), [&](const TWorkerThread* w) { return w->Target == target; }))
        return;
    Scan({target}, dnsTable_);
}

void TScanDriver::Stop() {
    RequireDispatchThread();
    if (stopping_) return;  // called again from a call run by the wait below
    stopping_ = true;
    queue_.Clear();
    for (TWorkerThread* worker : running_) worker->Terminate();
    try {
        while (!running_.empty()) rtl::MainDispatcher().RunPending(kDispatchSliceMs);
    } catch (...) {
        stopping_ = false;
        throw;
    }
    stopping_ = false;
}

void TScanDriver::StopNow() {
    RequireDispatchThread();
    if (!Busy() || stoppingNow_ || stopping_ || destroying_) return;
    stoppingNow_ = true;
    queue_.Clear();
    for (TWorkerThread* worker : running_) worker->Terminate();
    // Queued addresses whose workers could not be made: nothing runs to end the scan.
    if (running_.empty()) EndScan();
}

void TScanDriver::EndScan() {
    stoppingNow_ = false;
    if (OnScanDone) OnScanDone();
}

bool TScanDriver::WaitDone(std::chrono::milliseconds timeout) {
    RequireDispatchThread();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Busy()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        rtl::MainDispatcher().RunPending(static_cast<int>(std::min<int64_t>(left.count(), kDispatchSliceMs)));
    }
    return true;
}

void TScanDriver::StartWorkers() {
    while (!queue_.Empty() && running_.size() < static_cast<size_t>(settings_.MaxWorkers)) {
        const net::TIPAddr target = queue_.Front();
        auto worker = std::make_unique<TWorkerThread>(target, settings_.Identify, settings_.RetryAttempts, dnsTable_);
        worker->Identifier = settings_.Identifier;
        worker->OnTerminate = [this](rtl::TThread* sender) { WorkerDone(static_cast<TWorkerThread*>(sender)); };
        worker->FreeOnTerminate = true;
        TWorkerThread* raw = worker.get();
        running_.push_back(raw);
        try {
            raw->Start();
        } catch (...) {
            // The address stays first in the queue for the next worker that ends (or the
            // next Scan); the unique_ptr frees the thread that never ran.
            running_.pop_back();
            throw;
        }
        queue_.PopFront();  // its end-of-thread handler runs on this thread, after this returns
        worker.release();  // it deletes itself once its end-of-thread handler ran
        peakWorkers_ = std::max(peakWorkers_, running_.size());
    }
}

void TScanDriver::WorkerDone(TWorkerThread* worker) {
    running_.erase(std::remove(running_.begin(), running_.end(), worker), running_.end());
    if (destroying_) return;
    TScanResult result;
    result.Target = worker->Target;
    result.HWAddr = worker->HWAddr;
    result.Flags = worker->Flags;
    result.HostName = worker->HostName;
    result.PingTime = worker->PingTime;
    result.WebPort = worker->WebPort;
    result.DeviceId = worker->DeviceId;
    result.Identified = worker->Identified;
    result.EchoDenied = worker->EchoDenied;
    results_.push_back(result);
    // The handler gets its own copy, which stays valid whatever it does with the list. An
    // error of it must not stall the scan: the next worker still starts and the end is
    // still reported; the error goes on to the ending worker, which drops it.
    std::exception_ptr handlerError;
    try {
        if (OnResult) OnResult(result);
    } catch (...) {
        handlerError = std::current_exception();
    }
    try {
        if (!stoppingNow_) StartWorkers();
    } catch (...) {
        // No thread could be made. With none running, nothing would ever take the queue on:
        // the scan ends here instead of staying busy for ever.
        if (running_.empty()) queue_.Clear();
        if (!handlerError) handlerError = std::current_exception();
    }
    if (!Busy()) EndScan();
    if (handlerError) std::rethrow_exception(handlerError);
}

}  // namespace quenvail::core
