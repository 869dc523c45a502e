#pragma once
// A scan without windows: queues addresses, runs up to MaxWorkers probe workers at once (one
// thread each, free-on-terminate), reads each worker's results in its end-of-thread handler
// on the main thread and starts the next one there. What the program's main window does
// with workers, for the tests, the benchmark and a headless run.
//
// Used on the main dispatcher's thread only (rtl::MainDispatcher()): the end-of-thread
// handlers run there, so it must keep serving the dispatcher while a scan runs (WaitDone,
// Stop and the destructor do).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/probe/Core.ScanTargets.h"
#include "core/probe/Core.ThreadPool.h"
#include "core/probe/Orbique.Core.DeviceId.h"
#include "net/addr/NetUtil.h"

namespace quenvail::core {

// What one worker found, copied in its end-of-thread handler.
struct TScanResult {
    net::TIPAddr Target{};
    net::THWAddr HWAddr{};
    uint8_t Flags = 0;
    std::string HostName;
    int32_t PingTime = -1;
    uint16_t WebPort = 0;
    TDeviceId DeviceId;
    bool Identified = false;
    bool EchoDenied = false;  // no echo could be sent: found through the neighbour table only
};

// A host is listed when the echo or the neighbour table saw it and a real MAC was found
// (neither all zero nor all ones).
bool IsListedResult(const TScanResult& result);

class TScanDriver {
public:
    struct TSettings {
        int32_t MaxWorkers = 128;
        int32_t RetryAttempts = 2;
        bool Identify = false;
        TIdentifyFunction Identifier;  // none: no identification
    };

    explicit TScanDriver(TSettings settings);
    // Stops the scan and serves the dispatcher until the last worker ended.
    ~TScanDriver();
    TScanDriver(const TScanDriver&) = delete;
    TScanDriver& operator=(const TScanDriver&) = delete;

    // Raises the soft limit of open files to the hard limit: every worker holds about a
    // dozen sockets, so 128 workers need more than the usual 1,024. Harmless to repeat.
    static void RaiseOpenFileLimit();

    // Queues the addresses (after any still queued) and starts workers up to MaxWorkers. The
    // queue keeps them as the caller's runs: a whole subnet costs no memory per address.
    // Raises rtl::EThreadError when no thread can be made; the addresses stay queued.
    // A scan of no address with nothing running ends at once: OnScanDone runs before this
    // returns.
    // The table of DNS servers is read by the workers of this scan and the ones added later.
    void Scan(const TScanTargets& targets, std::shared_ptr<const TDnsTable> dnsTable);
    // One more address (a device seen joining): queued unless it is queued or being probed;
    // with no scan running, a scan of that address alone with the last table.
    void Add(const net::TIPAddr& target);
    // Drops the queue, asks every running worker to stop and serves the dispatcher until
    // the last one ended. A Scan or Add made meanwhile (or during destruction) is dropped
    // too.
    void Stop();
    // Stops at once, for a Stop button: drops the queue, asks every running worker to end
    // and returns without waiting. Each of them still reports through OnResult and the scan
    // ends once, after the last (at once when none runs). A Scan or Add made until then is
    // dropped.
    void StopNow();
    // The settings of the workers started from now on: a caller changes them between scans.
    void SetSettings(TSettings settings);

    // Workers running or addresses queued.
    bool Busy() const { return !running_.empty() || !queue_.Empty(); }
    size_t RunningCount() const { return running_.size(); }
    // Addresses waiting for a worker.
    size_t QueuedCount() const { return queue_.Count(); }
    // The most workers that ran at once.
    size_t PeakWorkers() const { return peakWorkers_; }
    // Serves the dispatcher until the scan is done (true) or the time is up.
    bool WaitDone(std::chrono::milliseconds timeout);

    // Every finished worker, in the order they ended.
    const std::vector<TScanResult>& Results() const { return results_; }
    void ClearResults() { results_.clear(); }

    // Called on the main thread for each finished worker, and once when a scan is done.
    // They run inside the dispatcher's RunPending on the main thread, so they must not wait
    // for workers (Stop, WaitDone): a worker's end-of-thread handler needs that same thread
    // and runs only after they return. They may Scan, Add and ClearResults.
    std::function<void(const TScanResult&)> OnResult;
    std::function<void()> OnScanDone;

private:
    void StartWorkers();
    void WorkerDone(TWorkerThread* worker);
    void EndScan();

    TSettings settings_;
    std::shared_ptr<const TDnsTable> dnsTable_;
    TScanTargets queue_;
    std::vector<TWorkerThread*> running_;  // free-on-terminate: never deleted here
    std::vector<TScanResult> results_;
    size_t peakWorkers_ = 0;
    bool stopping_ = false;
    bool stoppingNow_ = false;  // StopNow asked; cleared when the scan ends
    bool destroying_ = false;
};

}  // namespace quenvail::core
