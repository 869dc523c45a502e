// The DHCP listener: the bounded set of MACs seen, the reader thread and its confirmer.

#include "core/probe/Core.DHCP.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "net/sockets/Wirelo.Sync.h"
#include "net/sockets/Wirelo.Sys.h"
#include "net/system/NetUtil.EchoSocket.h"
#include "net/system/NetUtil.PhysMap.h"
#include "platform/rtl/Rtl.Tick.h"

namespace quenvail::core {

namespace {

// Every wait of the listener (socket, pause before an echo, echo) lasts a second.
constexpr uint32_t kListenerWaitMs = 1000;

// Reads an eventfd's count, so that it is no longer readable.
void DrainEventFd(int fd) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
}

void SignalEventFd(int fd) {
    const uint64_t one = 1;
    // Only fails when the counter is about to overflow, and then it is readable anyway.
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

// The table's MAC for the address, when it has one.
std::optional<net::THWAddr> TableMac(const net::TPhysMap& table, uint32_t addr) {
    net::THWAddr mac;
    int32_t age = 0;
    uint8_t kind = 0;
    if (!table.FindHWAddr(net::IPv4Addr(addr), 0, mac, age, kind)) return std::nullopt;
    return mac;
}

}  // namespace

// ---- TSeenMacs ----

TSeenMacs::TSeenMacs(size_t limit) : limit_(std::max<size_t>(limit, 1)) {}

void TSeenMacs::Add(const net::THWAddr& mac) {
    if (!set_.insert(mac).second) return;
    order_.push_back(mac);
    if (order_.size() > limit_) {
        set_.erase(order_.front());
        order_.pop_front();
    }
}

// ---- TDhcpThread ----

// The confirmer: runs the tries of the requests the reader took on until the listener
// stops.
class TDhcpThread::TConfirmer final : public TWaitableThread {
public:
    explicit TConfirmer(TDhcpThread& owner) : owner_(owner) {}
    ~TConfirmer() override { StopAndWait(); }

protected:
    void DoExecute() override { owner_.RunConfirmations(*this); }

private:
    TDhcpThread& owner_;
};

namespace {

TDhcpPendingSet::TLimits PendingLimits(int32_t retryAttempts) {
    TDhcpPendingSet::TLimits limits;
    limits.Tries = retryAttempts >= 1 ? static_cast<uint32_t>(std::min<int64_t>(int64_t{2} * retryAttempts, 1000)) : 0;
    limits.PauseMs = kListenerWaitMs;
    limits.EchoWaitMs = kListenerWaitMs;
    limits.MaxPending = TDhcpThread::kMaxPending;
    limits.RestMs = TDhcpThread::kRepeatAfterMs;
    limits.MaxResting = TDhcpThread::kMaxPending;
    return limits;
}

}  // namespace

TDhcpThread::TDhcpThread(TDeviceSeen onDevice, int32_t retryAttempts)
    : onDevice_(std::move(onDevice)), pending_(PendingLimits(retryAttempts)) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    nudgeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0 || nudgeFd_ < 0) {
        // Without a way to end the waits, the listener would hold up its own destruction:
        // it keeps to the neighbour table instead.
        notListeningReason_ = "eventfd: " + net::SysErrorText(errno);
    } else {
        auto socket = std::make_unique<net::TWireloUdpSocket>();
        try {
            socket->SetReuseAddress(true);
            // Room for a burst of thousands of requests while the reader is held up (the
            // system may grant less).
            socket->SetReceiveBufferSize(static_cast<int32_t>(kReceiveBuffer));
            // A receive after a readable wait never blocks for long, whatever happens.
            socket->SetTimeout(static_cast<int32_t>(kListenerWaitMs));
            socket->Bind("0.0.0.0", kServerPort);
            socket_ = std::move(socket);
            listening_.store(true, std::memory_order_release);
        } catch (const net::EWireloException& error) {
            notListeningReason_ = error.Message();
        }
    }
    neighbours_ = net::NewPlatformPhysMap();
    neighbours_->Family = net::TAddrType::atIPv4;
    // Devices already in the table are the known ones, not news. Read here rather than when
    // the thread gets going, so that nothing added after the listener was made counts as
    // known.
    neighbours_->Refresh();
    for (size_t i = 0; i < neighbours_->Count(); ++i) seen_.Add((*neighbours_)[i].HWAddr);
    if (socket_) confirmer_ = std::make_unique<TConfirmer>(*this);
}

TDhcpThread::~TDhcpThread() {
    StopAndWait();
    // Also when the listener ended by itself; the wait serves the reports meanwhile.
    if (confirmer_) confirmer_->Terminate();
    confirmer_.reset();
    DropSocket();
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (nudgeFd_ >= 0) ::close(nudgeFd_);
}

void TDhcpThread::SetScope(TDhcpScope scope) {
    std::lock_guard guard(pendingLock_);
    scope_ = std::move(scope);
}

TDhcpThread::TStats TDhcpThread::Stats() const {
    std::lock_guard guard(pendingLock_);
    TStats stats;
    stats.Requests = requests_;
    stats.Refused = refused_;
    stats.Repeats = repeats_;
    stats.Dropped = dropped_;
    stats.GivenUp = pending_.GivenUp();
    stats.EchoesSent = echoesSent_;
    stats.Confirmed = confirmed_;
    stats.Pending = pending_.Pending();
    stats.PeakPending = pending_.PeakPending();
    stats.Resting = pending_.Resting();
    std::lock_guard seenGuard(seenLock_);
    stats.SeenMacs = seen_.Count();
    return stats;
}

void TDhcpThread::TerminatedSet() {
    TWaitableThread::TerminatedSet();
    if (wakeFd_ >= 0) SignalEventFd(wakeFd_);
    if (confirmer_) confirmer_->Terminate();
}

void TDhcpThread::DropSocket() {
    listening_.store(false, std::memory_order_release);
    socket_.reset();
}

void TDhcpThread::DoExecute() {
    // The socket is closed on this thread, never under a wait of it.
    struct CloseSocketOnExit {
        TDhcpThread& self;
        ~CloseSocketOnExit() { self.DropSocket(); }
    } closeOnExit{*this};

    // Started here, it works in this thread's network namespace.
    if (confirmer_) confirmer_->Start();

    // The table is read once a second, however many datagrams come: reading it after each
    // one would leave a flood of them unread.
    uint64_t nextPoll = rtl::GetTickCount64() + kListenerWaitMs;
    while (!Terminated()) {
        const uint64_t now = rtl::GetTickCount64();
        const auto wait =
            static_cast<uint32_t>(nextPoll > now ? std::min<uint64_t>(nextPoll - now, kListenerWaitMs) : 0);
        size_t received = 0;
        if (WaitForDatagram(wait, received) == TWaitOutcome::Stop) return;
        if (received > 0) {
            TDhcpRequest request;
            if (ParseDhcpRequest(std::span<const uint8_t>(buffer_.data(), received), request)) Admit(request);
        }
        if (rtl::GetTickCount64() >= nextPoll) {
            PollNeighbourTable();
            nextPoll = rtl::GetTickCount64() + kListenerWaitMs;
        }
    }
}

TDhcpThread::TWaitOutcome TDhcpThread::WaitForDatagram(uint32_t timeoutMs, size_t& received) {
    received = 0;
    if (Terminated()) return TWaitOutcome::Nothing;
    if (!socket_) {
        WakeEvent().WaitFor(timeoutMs);
        return TWaitOutcome::Nothing;
    }
    net::TPollItemArray items{{socket_->Socket(), net::kPollReadable, 0}, {wakeFd_, net::kPollReadable, 0}};
    int ready = 0;
    if (net::SysPoll(items, static_cast<int>(timeoutMs), ready) != net::ssOk) {
        // The poll retries after signals itself; any other failure leaves the socket unusable.
        DropSocket();
        return TWaitOutcome::Nothing;
    }
    if (items[1].REvents != 0 || items[0].REvents == 0) return TWaitOutcome::Nothing;
    if ((items[0].REvents & net::kPollInvalid) != 0) {
        DropSocket();
        return TWaitOutcome::Nothing;
    }
    try {
        net::TEndpoint from;
        // The source is no use: every client without an address sends from 0.0.0.0, and
        // anyone can forge any other.
        received = socket_->ReceiveFrom(from, buffer_.data(), buffer_.size());
    } catch (const net::EWireloInterrupted&) {
        return TWaitOutcome::Stop;
    } catch (const net::EWireloException&) {
        // A closed socket is dropped; any other error loses this datagram only.
        if (!socket_->IsOpen()) DropSocket();
        return TWaitOutcome::Nothing;
    }
    return TWaitOutcome::Datagram;
}

void TDhcpThread::Admit(const TDhcpRequest& request) {
    bool isNew = false;
    {
        std::lock_guard guard(pendingLock_);
        ++requests_;
        if (AdmitDhcpRequest(request, scope_) != TDhcpAdmission::Admitted) {
            ++refused_;
            return;
        }
        switch (pending_.Add(request, rtl::GetTickCount64())) {
            case TDhcpPendingSet::TAdmission::Queued: isNew = true; break;
            case TDhcpPendingSet::TAdmission::Repeat:
            case TDhcpPendingSet::TAdmission::Resting: ++repeats_; break;
            case TDhcpPendingSet::TAdmission::Full: ++dropped_; break;
            case TDhcpPendingSet::TAdmission::Renewed:
            case TDhcpPendingSet::TAdmission::NoTries: break;
        }
    }
    // The confirmer plans its next round by the entries it knows of.
    if (isNew) SignalEventFd(nudgeFd_);
}

void TDhcpThread::RunConfirmations(TConfirmer& confirmer) {
    const std::unique_ptr<net::TEchoSocket> echo = net::NewPlatformEchoSocket();
    // Without the right to send echoes, the neighbour table alone confirms.
    echo->Open();
    std::unique_ptr<net::TPhysMap> table = net::NewPlatformPhysMap();
    table->Family = net::TAddrType::atIPv4;
    std::vector<TDhcpRequest> confirmed;
    uint64_t lastRound = 0;
    while (!confirmer.Terminated()) {
        uint64_t now = rtl::GetTickCount64();
        std::optional<uint64_t> due;
        {
            std::lock_guard guard(pendingLock_);
            due = pending_.NextDue();
        }
        // Confirmations heard between rounds are reported at the next one.
        if (!confirmed.empty()) due = now;
        const uint64_t roundAt = due ? std::max(*due, lastRound + kRoundMs) : now + kListenerWaitMs;
        const auto wait = static_cast<int>(roundAt > now ? std::min<uint64_t>(roundAt - now, kListenerWaitMs) : 0);
        net::TPollItemArray items{
            {echo->Fd(), net::kPollReadable, 0}, {nudgeFd_, net::kPollReadable, 0}, {wakeFd_, net::kPollReadable, 0}};
        int ready = 0;
        // A failing poll only costs this wait: the round goes on by the clock.
        if (net::SysPoll(items, wait, ready) == net::ssOk && ready > 0) {
            if (items[2].REvents != 0) return;
            if (items[1].REvents != 0) DrainEventFd(nudgeFd_);
            if (items[0].REvents != 0) {
                echo->ReadReplies([&](uint32_t addr) {
                    std::lock_guard guard(pendingLock_);
                    if (auto request = pending_.Answered(addr, rtl::GetTickCount64())) confirmed.push_back(*request);
                });
            }
        }
        now = rtl::GetTickCount64();
        if (now < roundAt || confirmer.Terminated()) continue;
        lastRound = now;

        std::vector<uint32_t> echoes, lookups;
        {
            std::lock_guard guard(pendingLock_);
            echoes = pending_.StartEchoes(now);
            lookups = pending_.LookupsDue(now);
        }
        uint64_t sent = 0;
        for (const uint32_t addr : echoes) sent += echo->Send(addr) ? 1 : 0;
        // One read of the table serves every look-up of the round and tells the MAC that
        // each confirmed address really has.
        if (!lookups.empty() || !confirmed.empty()) table->Refresh();
        {
            std::lock_guard guard(pendingLock_);
            echoesSent_ += sent;
            for (const uint32_t addr : lookups) {
                const std::optional<net::THWAddr> mac = TableMac(*table, addr);
                if (auto request = pending_.Looked(addr, mac ? &*mac : nullptr, now)) confirmed.push_back(*request);
            }
            confirmed_ += confirmed.size();
        }
        for (const TDhcpRequest& request : confirmed) {
            if (confirmer.Terminated()) break;
            // Only the MAC the device showed to the table counts as seen: a forged request
            // names any MAC, and must not push real devices out of the set.
            const std::optional<net::THWAddr> shown = TableMac(*table, request.Addr.V4);
            try {
                Report(confirmer, request.Addr, request.MAC, shown.value_or(net::ZeroHWAddr));
            } catch (const rtl::Exception&) {
                // A callback that failed loses its own report only.
            }
        }
        confirmed.clear();
    }
}

void TDhcpThread::PollNeighbourTable() {
    if (Terminated()) return;  // no table read to hold up the destruction
    neighbours_->Refresh();
    for (size_t i = 0; i < neighbours_->Count() && !Terminated(); ++i) {
        const net::TPhysMapItem& item = (*neighbours_)[i];
        if (item.Addr.AddrType != net::TAddrType::atIPv4) continue;
        bool isNew = false;
        {
            std::lock_guard guard(seenLock_);
            isNew = !seen_.Contains(item.HWAddr);
        }
        if (isNew) Report(*this, item.Addr, item.HWAddr, item.HWAddr);
    }
}

void TDhcpThread::Report(rtl::TThread& from, const net::TIPAddr& ip, const net::THWAddr& mac,
                         const net::THWAddr& seenMac) {
    if (seenMac != net::ZeroHWAddr) {
        std::lock_guard guard(seenLock_);
        seen_.Add(seenMac);
    }
    // The reporting thread waits until the main thread has run the callback.
    from.Synchronize([this, ip, mac] {
        if (onDevice_) onDevice_(ip, mac);
    });
}

}  // namespace quenvail::core
