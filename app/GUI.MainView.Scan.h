#pragma once
// The main window's scan driver: turns a scan request into the addresses of the chosen
// adapter's subnet (or of the user's ranges), hands them with each scan's settings to the
// probing side, merges every result into the catalog, the database and the device list,
// and ends each scan once: schedule, save, alerts. It also starts scans on the 500 ms
// timer's schedule, from the command line and for single addresses the DHCP listener
// reports. It makes no thread itself: the probing side (TScanDriver in the program) runs
// the workers and reports on the main thread.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/GUI.MainView.Notices.h"
#include "app/GUI.MainView.Settings.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/Core.PartialMatch.h"
#include "core/probe/Core.DHCP.Scope.h"
#include "core/probe/Core.ScanDriver.h"
#include "net/system/NetUtil.Interfaces.h"

namespace quenvail::app {

// The node data of the main device list: one merged result.
struct TFoundDeviceItem {
    net::THWAddr HWAddr{};
    net::TIPAddr Address{};
    int32_t PingTime = -1;
    std::string Name;
    uint16_t WebPort = 0;
    core::TDeviceId DeviceId;
    bool Identified = false;
};

// The addresses still to probe in this scan, with every address queued since the last
// reset; both kept as runs, so a subnet costs the same whatever its size.
class TCustomQueue {
public:
    // An address, unless it is a network or broadcast address (for IPv4, any x.y.z.0 or
    // x.y.z.255); false when it was left out.
    bool Enqueue(const net::TIPAddr& address);
    // The IPv4 addresses from first to last (host order) but every x.y.z.0 and x.y.z.255.
    void EnqueueSpan(uint32_t firstHostOrder, uint32_t lastHostOrder);
    void Reset();
    bool Contains(const net::TIPAddr& address) const { return history_.Contains(address); }
    const core::TScanTargets& History() const { return history_; }
    // Hands the queued addresses over, leaving the history.
    core::TScanTargets TakeAll();

private:
    core::TScanTargets queue_;
    core::TScanTargets history_;
};

// The device list and the rest of the window, as the driver sees them.
class TScanListSide {
public:
    virtual ~TScanListSide() = default;
    virtual void ClearList() = 0;
    virtual const TFoundDeviceItem* FindByAddress(const net::TIPAddr& address) const = 0;
    // Replaces the item of the same address (repainting and sorting again as the list is
    // sorted) or appends it.
    virtual void PutItem(std::unique_ptr<TFoundDeviceItem> item) = 0;
    virtual void ShowScanRunning() = 0;
    virtual void ShowScanIdle() = 0;
    virtual void RefreshStatus() = 0;
    // A modal error box, for a scan the user asked for.
    virtual void ShowError(const std::string& text) = 0;
    // A failure told in the status line and on standard error, never in a modal box; an
    // empty text: the topic's trouble is over.
    virtual void Notice(TNoticeTopic topic, const std::string& text) = 0;
    virtual void AlertUnknownDevices(const net::TIPAddrList& seen) = 0;
    // Saves all settings; raises on failure.
    virtual void SaveSettings() = 0;
};

// The probing side: runs the workers and reports each result and the one end of each scan
// through the driver's WorkerDone and ScanDone, on the main thread.
class TProbeRunner {
public:
    virtual ~TProbeRunner() = default;
    virtual void Scan(const core::TScanTargets& targets, const core::TScanDriver::TSettings& settings,
                      std::shared_ptr<const core::TDnsTable> dnsTable) = 0;
    // One more address for the running scan.
    virtual void Add(const net::TIPAddr& target) = 0;
    // Returns at once; the workers still report and the scan still ends once.
    virtual void StopNow() = 0;
};

class TMainScanDriver;

// The probing side of the program: the workers of a TScanDriver.
class TThreadedProbeRunner final : public TProbeRunner {
public:
    TThreadedProbeRunner() : driver_(core::TScanDriver::TSettings{}) {}
    // Reports go to the main window's driver from here on.
    void Connect(TMainScanDriver& target);
    void Scan(const core::TScanTargets& targets, const core::TScanDriver::TSettings& settings,
              std::shared_ptr<const core::TDnsTable> dnsTable) override;
    void Add(const net::TIPAddr& target) override { driver_.Add(target); }
    void StopNow() override { driver_.StopNow(); }
    // For window destruction: waits for the last worker.
    void Stop() { driver_.Stop(); }
    // Workers running or addresses queued.
    bool Busy() const { return driver_.Busy(); }
    // The scan's progress: addresses waiting and workers probing.
    size_t QueuedCount() const { return driver_.QueuedCount(); }
    size_t RunningCount() const { return driver_.RunningCount(); }

private:
    core::TScanDriver driver_;
};

// What the driver reads from the system; tests give their own.
struct TScanSystem {
    std::function<std::unique_ptr<net::TIfList>()> ReadAdapters;
    std::function<core::TDnsTable(net::TIfList&)> ReadDnsServers;
    std::function<std::string()> ComputerName;
    std::function<rtl::TDateTime()> Now;
    core::TIdentifyFunction Identifier;  // none: no identification
};

// The system's own answers: adapters, DNS servers, host name, clock, and identification
// through the program's identification client (OrbiqueInstance).
TScanSystem PlatformScanSystem();

class TMainScanDriver {
public:
    // DHCP reports waiting at most in one running scan.
    static constexpr size_t kMaxJoinedWaiting = 256;
    // A device that has just taken its address often starts its services (its web page,
    // its name responders) only after it: each one a DHCP report has probed is probed once
    // more this long after its report, so that its row gets the names a full scan would give
    // it. The second probe merges like any other but alerts nothing about the device itself.
    static constexpr int32_t kJoinFollowUpSeconds = 20;

    TMainScanDriver(TMainSettings& settings, TScanListSide& list, TProbeRunner& runner, core::TDeviceDict& catalog,
                    core::TPartialList& partial, core::TDatabase& db, TScanSystem system);

    void StartScan(bool silent);
    void ScanSingleAddress(const net::TIPAddr& address);
    void StopScan();
    // The DHCP listener's report: scans the address when it may be news. It adds nothing
    // to the catalog; the scan does, with the MAC the device itself shows.
    void DhcpDeviceSeen(const net::TIPAddr& address, const net::THWAddr& mac);
    // The addresses a full scan would probe now (the custom ranges, else the chosen
    // adapter's subnet): the DHCP listener takes on requests for these only.
    core::TDhcpScope DhcpScope();
    // Told when a full scan has read the adapters afresh (DhcpScope may have changed).
    std::function<void()> OnScanAreaRead;
    void ScheduleNextScan();
    bool IsScheduled() const;
    bool IsScanning() const { return scanning_; }
    bool IsAdapterAvailable() const;
    void StartScanFromCommandLine();
    // While the database is replaced: the running scan stopped, its workers' later reports
    // dropped (nothing reaches either database) and no scan started, scheduled or asked
    // for, until ResumeScans.
    void HoldScans();
    void ResumeScans();
    bool ScansHeld() const { return held_; }
    // The 500 ms timer.
    void TimerTick();

    // The probing side's reports.
    void WorkerDone(const core::TScanResult& result);
    void ScanDone();

    // Window states.
    bool StartupComplete = false;
    bool Quitting = false;
    bool Destroying = false;

    bool Stopping() const { return stopping_; }
    bool SingleAddressScan() const { return singleAddressScan_; }
    int32_t ScannedCount() const { return scannedCount_; }
    const net::TIPAddrList& SeenAddresses() const { return seenAddresses_; }
    const TCustomQueue& AddressQueue() const { return queue_; }
    const net::TIPAddrList& OwnAddresses() const { return ownAddresses_; }
    const net::TIPAddrList& Gateways() const { return gateways_; }

private:
    // The scan area in host byte order, both ends included; none without an adapter.
    std::vector<std::pair<uint32_t, uint32_t>> ScanRanges(const net::TIfItem* adapter) const;
    // The IPv4 custom ranges alone, in the same form.
    std::vector<std::pair<uint32_t, uint32_t>> CustomScanRanges() const;
    void RunQueued();
    const net::TIfItem* FindAdapter(const net::TIfList& list) const;
    bool InScanArea(const net::TIPAddr& address);
    void ApplyCatalogRules(const core::TScanResult& result, const net::THWAddr& mac);
    core::TScanDriver::TSettings ProbeSettings() const;
    void FollowUpLater(const net::TIPAddr& address);
    // A single-address scan of the first follow-up that is due, when the driver is idle.
    void StartDueFollowUp();

    TMainSettings& settings_;
    TScanListSide& list_;
    TProbeRunner& runner_;
    core::TDeviceDict& catalog_;
    core::TPartialList& partial_;
    core::TDatabase& db_;
    TScanSystem system_;

    TCustomQueue queue_;
    std::unique_ptr<net::TIfList> interfaces_;
    std::shared_ptr<const core::TDnsTable> dnsServers_;
    net::TIPAddrList ownAddresses_;
    net::TIPAddrList gateways_;
    net::TIPAddrList seenAddresses_;
    net::THWAddr adapterHWAddr_{};
    int32_t scannedCount_ = 0;
    size_t joinedWaiting_ = 0;
    struct TFollowUp {
        net::TIPAddr Address{};
        // The MAC that the probe at the report found there (zero: none was found, so
        // nothing about the device was alerted yet).
        net::THWAddr FoundHWAddr{};
        rtl::TDateTime Due = 0;
    };
    std::vector<TFollowUp> followUps_;      // at most kMaxJoinedWaiting, in the order reported
    std::optional<TFollowUp> followingUp_;  // the device the running single-address scan probes again
    bool scanning_ = false;
    bool singleAddressScan_ = false;
    bool stopping_ = false;
    bool held_ = false;
    bool storeFailed_ = false;      // the last result could not be stored (told until one is)
    bool echoNoticeGiven_ = false;  // the user was told that no echo may be sent
};

}  // namespace quenvail::app
