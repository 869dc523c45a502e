#include "app/GUI.MainView.Scan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <utility>

#include "core/i18n/Core.Common.DeviceText.h"
#include "core/i18n/Core.Lang.h"
#include "core/identify/Orbique.Core.h"
#include "core/identify/Orbique.Images.h"
#include "platform/os/OSUtil.Folders.h"
#include "platform/os/OSUtil.h"
#include "platform/rtl/Rtl.Format.h"

namespace quenvail::app {

namespace {

constexpr int32_t kThisComputerImage = 2;
constexpr int32_t kGatewayImage = 0;
constexpr double kDayInMilliseconds = 86400000.0;

bool Contains(const net::TIPAddrList& list, const net::TIPAddr& address) {
    return std::find(list.begin(), list.end(), address) != list.end();
}

// Characters below 33 at both ends do not count as a comment.
bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 33; });
}

bool IsLocallyAdministered(const net::THWAddr& mac) { return (mac[0] & 0x02) != 0; }

// The adapter's first IPv4 subnet in network order; false without address or mask.
bool AdapterSubnet(const net::TIfItem& adapter, uint32_t& network, uint32_t& broadcast) {
    if (adapter.IPv4Addrs.empty() || adapter.IPv4Masks.empty()) return false;
    return net::SubnetBounds(adapter.IPv4Addrs[0], adapter.IPv4Masks[0], network, broadcast);
}

// What this user is told, once, when the system lets it send no ICMP echo: hosts are then
// found through the neighbour table only and show no ping time. The command that grants
// the right names this very executable, quoted for a shell when it needs to be.
std::string EchoDeniedNotice() {
    std::string path;
    try {
        path = os::ExecutablePath();
    } catch (const std::exception&) {
        path = "quenvail";
    }
    const bool plain = std::all_of(path.begin(), path.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("/._+-", c) != nullptr;
    });
    if (!plain) {
        std::string quoted = "'";
        for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        path = quoted + "'";
    }
    return rtl::Format(
        core::Translate("Devices are found through the neighbour table only: this user may not send ICMP "
                        "echo. To allow it, run: %s"),
        "sudo setcap cap_net_raw,cap_net_bind_service=ep " + path);
}

bool IsIPv4Range(const net::TIPAddrPair& range) {
    return range.First.AddrType == net::TAddrType::atIPv4 && range.Last.AddrType == net::TAddrType::atIPv4 &&
           net::IsValidAddrPair(range);
}

}  // namespace

// ---- TCustomQueue ----

bool TCustomQueue::Enqueue(const net::TIPAddr& address) {
    if (address.AddrType == net::TAddrType::atIPv4) {
        const uint32_t hostOrder = net::NetToHostLong(address.V4);
        const size_t before = queue_.Count();
        EnqueueSpan(hostOrder, hostOrder);
        return queue_.Count() != before;
    }
    if (net::IsNetworkAddr(address) || net::IsBroadcastAddr(address)) return false;
    queue_.Add(address);
    history_.Add(address);
    return true;
}

void TCustomQueue::EnqueueSpan(uint32_t firstHostOrder, uint32_t lastHostOrder) {
    // Network and broadcast addresses of a /24 and every x.y.z.0 and x.y.z.255 besides.
    queue_.AddSpan(firstHostOrder, lastHostOrder, core::TScanTargets::TSpanKind::skHostBytesOnly);
    history_.AddSpan(firstHostOrder, lastHostOrder, core::TScanTargets::TSpanKind::skHostBytesOnly);
}

void TCustomQueue::Reset() {
    queue_.Clear();
    history_.Clear();
}

core::TScanTargets TCustomQueue::TakeAll() {
    core::TScanTargets taken;
    std::swap(taken, queue_);
    return taken;
}

// ---- The probing side ----

void TThreadedProbeRunner::Connect(TMainScanDriver& target) {
    driver_.OnResult = [&target](const core::TScanResult& result) { target.WorkerDone(result); };
    driver_.OnScanDone = [this, &target] {
        // Every result went to the window already: the driver need not keep them.
        driver_.ClearResults();
        target.ScanDone();
    };
}

void TThreadedProbeRunner::Scan(const core::TScanTargets& targets, const core::TScanDriver::TSettings& settings,
                                std::shared_ptr<const core::TDnsTable> dnsTable) {
    driver_.SetSettings(settings);
    driver_.Scan(targets, std::move(dnsTable));
}

// ---- The system ----

TScanSystem PlatformScanSystem() {
    TScanSystem system;
    system.ReadAdapters = [] { return net::NewPlatformIfList(); };
    system.ReadDnsServers = [](net::TIfList& list) { return core::GetInterfaceDnsServers(list); };
    system.ComputerName = [] { return os::GetOSUtil().ComputerName(); };
    system.Now = [] { return rtl::Now(); };
    // The program's one identification client, made by the main window; without it the
    // workers get no answer and send nothing.
    system.Identifier = core::OrbiqueIdentifier();
    return system;
}

// ---- TMainScanDriver ----

TMainScanDriver::TMainScanDriver(TMainSettings& settings, TScanListSide& list, TProbeRunner& runner,
                                 core::TDeviceDict& catalog, core::TPartialList& partial, core::TDatabase& db,
                                 TScanSystem system)
    : settings_(settings),
      list_(list),
      runner_(runner),
      catalog_(catalog),
      partial_(partial),
      db_(db),
      system_(std::move(system)),
      dnsServers_(std::make_shared<const core::TDnsTable>()) {}

core::TScanDriver::TSettings TMainScanDriver::ProbeSettings() const {
    core::TScanDriver::TSettings probe;
    probe.MaxWorkers = std::max(settings_.GenMaxThreads, 1);
    probe.RetryAttempts = settings_.GenRetryAttempts;
    probe.Identify = settings_.AdvOnlineRecog && static_cast<bool>(system_.Identifier);
    probe.Identifier = system_.Identifier;
    return probe;
}

const net::TIfItem* TMainScanDriver::FindAdapter(const net::TIfList& list) const {
    for (const auto& item : list)
        if (item->GetDisplayName() == settings_.GenIfName) return item.get();
    return nullptr;
}

std::vector<std::pair<uint32_t, uint32_t>> TMainScanDriver::ScanRanges(const net::TIfItem* adapter) const {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    uint32_t network = 0, broadcast = 0;
    if (adapter == nullptr || !AdapterSubnet(*adapter, network, broadcast)) return ranges;
    if (!settings_.UsesCustomRanges()) {
        uint32_t first = net::NetToHostLong(network), last = net::NetToHostLong(broadcast);
        // The subnet's own network and broadcast addresses are no hosts, whatever their last
        // byte (a /30 has two hosts); a /31 or /32 is all hosts.
        if (net::MaskBitCount(adapter->IPv4Masks[0]) <= 30) {
            ++first;
            --last;
        }
        ranges.emplace_back(first, last);
        return ranges;
    }
    return CustomScanRanges();
}

std::vector<std::pair<uint32_t, uint32_t>> TMainScanDriver::CustomScanRanges() const {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (const net::TCustomRangeItem& item : settings_.CustomRanges)
        if (IsIPv4Range(item.Range))
            ranges.emplace_back(net::NetToHostLong(item.Range.First.V4), net::NetToHostLong(item.Range.Last.V4));
    return ranges;
}

void TMainScanDriver::RunQueued() {
    scanning_ = true;
    joinedWaiting_ = 0;
    list_.ShowScanRunning();
    scannedCount_ = 0;
    // An empty queue ends at once: the runner reports the end before it returns.
    runner_.Scan(queue_.TakeAll(), ProbeSettings(), dnsServers_);
}

void TMainScanDriver::StartScan(bool silent) {
    if (held_) return;
    interfaces_ = system_.ReadAdapters();
    singleAddressScan_ = false;
    seenAddresses_.clear();
    list_.ClearList();
    queue_.Reset();
    const net::TIfItem* adapter = FindAdapter(*interfaces_);
    if (adapter == nullptr) {
        if (!silent)
            list_.ShowError(settings_.GenIfName.empty()
                                ? core::Translate("No network adapter selected")
                                : rtl::Format(core::Translate("The selected network adapter is unavailable: %s"),
                                              settings_.GenIfName));
        return;
    }
    dnsServers_ = std::make_shared<const core::TDnsTable>(system_.ReadDnsServers(*interfaces_));
    adapterHWAddr_ = adapter->HWAddr;
    if (catalog_.Find(adapterHWAddr_) == nullptr) {
        core::TDeviceItem& own = catalog_.FindOrAdd(adapterHWAddr_);
        own.Known = true;
        own.Info = core::Translate("This computer");
        own.ImageIndex = kThisComputerImage;
        db_.SaveDevice(own);
    }
    ownAddresses_.clear();
    gateways_.clear();
    for (const auto& item : *interfaces_) {
        gateways_.insert(gateways_.end(), item->Gateways.begin(), item->Gateways.end());
        for (const uint32_t v4 : item->IPv4Addrs) ownAddresses_.push_back(net::IPv4Addr(v4));
        for (const net::TIn6_addr& v6 : item->IPv6Addrs) ownAddresses_.push_back(net::IPv6Addr(v6));
    }
    for (const auto& [first, last] : ScanRanges(adapter)) queue_.EnqueueSpan(first, last);
    if (OnScanAreaRead) OnScanAreaRead();
    RunQueued();
}

void TMainScanDriver::ScanSingleAddress(const net::TIPAddr& address) {
    // Nothing starts once the window is going: its probing side may have drained already.
    if (held_ || Destroying || Quitting) return;
    if (dnsServers_->empty()) {
        std::unique_ptr<net::TIfList> adapters = system_.ReadAdapters();
        dnsServers_ = std::make_shared<const core::TDnsTable>(system_.ReadDnsServers(*adapters));
    }
    singleAddressScan_ = true;
    seenAddresses_.clear();
    queue_.Reset();
    queue_.Enqueue(address);
    RunQueued();
}

void TMainScanDriver::HoldScans() {
    held_ = true;
    if (!scanning_) return;
    stopping_ = true;
    runner_.StopNow();
    list_.RefreshStatus();
}

void TMainScanDriver::ResumeScans() { held_ = false; }

void TMainScanDriver::StopScan() {
    if (!scanning_ || stopping_) return;
    stopping_ = true;
    runner_.StopNow();
    list_.RefreshStatus();
}

void TMainScanDriver::ApplyCatalogRules(const core::TScanResult& result, const net::THWAddr& mac) {
    const core::TDeviceItem* existing = catalog_.Find(mac);
    if (existing != nullptr && existing->Known) return;
    std::string rule;
    if (partial_.FindByHWAddr(mac, rule)) {
        core::TDeviceItem& entry = catalog_.FindOrAdd(mac);
        entry.Known = true;
        entry.Info = rule;
    } else if (settings_.AdvAutoKnownLaa && IsLocallyAdministered(mac)) {
        core::TDeviceItem& entry = catalog_.FindOrAdd(mac);
        entry.Known = true;
        entry.Info = core::Translate("Locally administered address");
    }
    if (catalog_.Find(mac) == nullptr && Contains(gateways_, result.Target)) {
        core::TDeviceItem& entry = catalog_.FindOrAdd(mac);
        entry.Known = true;
        entry.Info = core::Translate("Internet gateway");
        entry.ImageIndex = kGatewayImage;
    }
    core::TDeviceItem& entry = catalog_.FindOrAdd(mac);
    if (result.Identified && IsBlank(entry.Info)) {
        entry.Info = core::FormatDeviceId(result.DeviceId);
        entry.ImageIndex = core::OrbiqueImageIndexCache
                               ? core::OrbiqueImageIndexCache->GetImageIndex(result.DeviceId.DeviceType)
                               : core::UnknownCategoryIndex;
    }
}

void TMainScanDriver::WorkerDone(const core::TScanResult& result) {
    if (Destroying || held_) return;
    ++scannedCount_;
    if (result.EchoDenied && !echoNoticeGiven_) {
        echoNoticeGiven_ = true;
        list_.Notice(TNoticeTopic::ntProbe, EchoDeniedNotice());
    }
    const bool own = Contains(ownAddresses_, result.Target);
    if (!core::IsListedResult(result) && !own) return;

    auto item = std::make_unique<TFoundDeviceItem>();
    item->Address = result.Target;
    item->Name = result.HostName;
    item->PingTime = result.PingTime;
    item->WebPort = result.WebPort;
    item->DeviceId = result.DeviceId;
    item->Identified = result.Identified;
    item->HWAddr = own ? adapterHWAddr_ : result.HWAddr;
    if (own && item->Name.empty()) item->Name = system_.ComputerName();

    const bool isNew = catalog_.Find(item->HWAddr) == nullptr;
    ApplyCatalogRules(result, item->HWAddr);
    core::TDeviceItem& entry = catalog_.FindOrAdd(item->HWAddr);
    const rtl::TDateTime now = system_.Now();
    entry.LastSeen = now;
    if (isNew) entry.FirstSeen = now;
    // The second probe of a joined device that the first probe found with this MAC: it was
    // alerted then. A device only the second probe finds is news like any other.
    const bool followedUp =
        followingUp_ && followingUp_->Address == item->Address && followingUp_->FoundHWAddr == item->HWAddr;
    if (!followedUp) seenAddresses_.push_back(item->Address);
    if (!followingUp_ || followingUp_->Address != item->Address)
        for (TFollowUp& pending : followUps_)
            if (pending.Address == item->Address) pending.FoundHWAddr = item->HWAddr;
    const net::TIPAddr address = item->Address;
    list_.PutItem(std::move(item));
    // A full disk or a locked file must not stop the scan: the device stays listed and the
    // user is told, once, until a later result is stored again.
    try {
        db_.SaveDevice(entry);
        db_.AddActivity(entry.HWAddr, address, now);
    } catch (const std::exception& error) {
        storeFailed_ = true;
        list_.Notice(TNoticeTopic::ntScanStore,
                     rtl::Format(core::Translate("The devices found could not be stored: %s"), error.what()));
        return;
    }
    if (storeFailed_) {
        storeFailed_ = false;
        list_.Notice(TNoticeTopic::ntScanStore, {});
    }
}

void TMainScanDriver::ScanDone() {
    if (Destroying || !scanning_) return;
    scanning_ = false;
    followingUp_.reset();
    stopping_ = false;
    list_.ShowScanIdle();
    queue_.Reset();
    if (Quitting || held_) return;
    // Scheduled and saved before the alerts, which may show windows and take their time.
    if (!singleAddressScan_ || !IsScheduled()) ScheduleNextScan();
    try {
        list_.SaveSettings();
    } catch (const std::exception& error) {
        list_.Notice(TNoticeTopic::ntSettings,
                     rtl::Format(core::Translate("The settings could not be saved: %s"), error.what()));
    }
    list_.AlertUnknownDevices(seenAddresses_);
}

core::TDhcpScope TMainScanDriver::DhcpScope() {
    // The user's ranges say what is watched whether or not the adapter is there now; a
    // joining device in them is scanned alone all the same.
    if (settings_.UsesCustomRanges()) return core::TDhcpScope{CustomScanRanges()};
    if (!interfaces_) interfaces_ = system_.ReadAdapters();
    return core::TDhcpScope{ScanRanges(FindAdapter(*interfaces_))};
}

bool TMainScanDriver::InScanArea(const net::TIPAddr& address) {
    if (address.AddrType != net::TAddrType::atIPv4) return false;
    const uint32_t hostOrder = net::NetToHostLong(address.V4);
    const core::TDhcpScope scope = DhcpScope();
    return std::any_of(scope.Ranges.begin(), scope.Ranges.end(),
                       [&](const auto& range) { return range.first <= hostOrder && hostOrder <= range.second; });
}

void TMainScanDriver::DhcpDeviceSeen(const net::TIPAddr& address, const net::THWAddr& mac) {
    // Reports still come while the window waits for the listener to end: the probing side
    // has drained by then, and nothing may be added to it.
    if (held_ || Destroying || Quitting) return;
    if (!net::IsPrivateAddr(address)) return;
    if (mac == net::ZeroHWAddr || mac == net::BroadcastHWAddr) return;
    // A packet can name any address: only the addresses a full scan would probe count.
    if (!InScanArea(address)) return;
    // A packet may name any MAC: only the scan of the address, which finds the device's
    // own, puts one in the catalog.
    if (const core::TDeviceItem* entry = catalog_.Find(mac); entry != nullptr && entry->Known) return;
    if (const TFoundDeviceItem* listed = list_.FindByAddress(address); listed && listed->HWAddr == mac) return;
    if (!scanning_) {
        ScanSingleAddress(address);
        FollowUpLater(address);
        return;
    }
    if (queue_.Contains(address) || joinedWaiting_ >= kMaxJoinedWaiting) return;
    if (!queue_.Enqueue(address)) return;
    ++joinedWaiting_;
    queue_.TakeAll();  // the history keeps it; the runner queues it
    runner_.Add(address);
    FollowUpLater(address);
}

void TMainScanDriver::FollowUpLater(const net::TIPAddr& address) {
    if (followUps_.size() >= kMaxJoinedWaiting) return;
    if (std::any_of(followUps_.begin(), followUps_.end(), [&](const TFollowUp& f) { return f.Address == address; }))
        return;
    followUps_.push_back({address, net::ZeroHWAddr, system_.Now() + kJoinFollowUpSeconds / 86400.0});
}

void TMainScanDriver::StartDueFollowUp() {
    if (scanning_ || followUps_.empty()) return;
    const rtl::TDateTime now = system_.Now();
    const auto due =
        std::find_if(followUps_.begin(), followUps_.end(), [&](const TFollowUp& f) { return f.Due <= now; });
    if (due == followUps_.end()) return;
    const TFollowUp followUp = *due;
    followUps_.erase(due);
    ScanSingleAddress(followUp.Address);
    if (scanning_) followingUp_ = followUp;
}

void TMainScanDriver::ScheduleNextScan() {
    const rtl::TDateTime due = system_.Now() + settings_.GenRescanFreq / 1440.0;
    // The seconds of the due time set to 0, its milliseconds kept.
    const double day = std::floor(due);
    auto ms = static_cast<int64_t>(std::llround((due - day) * kDayInMilliseconds));
    ms -= (ms / 1000 % 60) * 1000;
    settings_.GenNextRescan = day + static_cast<double>(ms) / kDayInMilliseconds;
}

bool TMainScanDriver::IsScheduled() const {
    return std::trunc(settings_.GenNextRescan) != 0 && settings_.GenRescanFreq > 0;
}

bool TMainScanDriver::IsAdapterAvailable() const {
    const std::unique_ptr<net::TIfList> fresh = system_.ReadAdapters();
    for (const auto& item : *fresh)
        if (item->GetDisplayName() == settings_.GenIfName && !item->IPv4Addrs.empty()) return item->IPv4Addrs[0] != 0;
    return false;
}

void TMainScanDriver::StartScanFromCommandLine() {
    if (IsScheduled() && system_.Now() > settings_.GenNextRescan) return;
    if (scanning_) return;
    StartScan(false);
}

void TMainScanDriver::TimerTick() {
    if (!StartupComplete) return;
    list_.RefreshStatus();
    if (held_) return;
    if (!IsScheduled() || !(system_.Now() > settings_.GenNextRescan) || !IsAdapterAvailable()) {
        StartDueFollowUp();
        return;
    }
    if (!scanning_)
        StartScan(true);
    else if (!singleAddressScan_)
        ScheduleNextScan();
}

}  // namespace quenvail::app
