// The DHCP listener: the request parser, the bounded set of MACs seen, the reader thread
// and its confirmation workers.

#include "core/probe/Core.DHCP.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "net/sockets/Wirelo.Sync.h"
#include "net/sockets/Wirelo.Sys.h"
#include "net/system/NetUtil.Echo.h"
#include "net/system/NetUtil.PhysMap.h"
#include "platform/rtl/Rtl.ByteReader.h"
#include "platform/rtl/Rtl.Tick.h"

namespace quenvail::core {

namespace {

// Offsets and values of the BOOTP/DHCP message (RFC 2131, RFC 2132).
constexpr size_t kOffsetCiaddr = 12;
constexpr size_t kOffsetChaddr = 28;
constexpr size_t kChaddrSize = 16;
constexpr size_t kOffsetCookie = 236;
constexpr size_t kOffsetOptions = 240;
constexpr uint8_t kOpBootRequest = 1;
constexpr uint8_t kHTypeEthernet = 1;
constexpr size_t kEthernetMacSize = 6;
constexpr uint32_t kMagicCookie = 0x63825363;
constexpr uint8_t kOptionPad = 0;
constexpr uint8_t kOptionEnd = 255;
constexpr uint8_t kOptionRequestedAddress = 50;
constexpr uint8_t kOptionMessageType = 53;
constexpr uint8_t kMessageTypeRequest = 3;

// Every wait of the listener (socket, pause before a confirmation, echo) lasts a second.
constexpr uint32_t kWaitMs = 1000;

// An IPv4 address as it stands in the datagram (network order in memory).
uint32_t NetworkOrderAddress(std::span<const uint8_t> bytes) {
    uint32_t value = 0;
    if (bytes.size() == sizeof value) std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

}  // namespace

TDhcpParseResult ParseDhcpRequest(std::span<const uint8_t> datagram, TDhcpRequest& request) {
    rtl::TByteReader reader(datagram, TDhcpParseKind::Truncated, "the datagram ends inside an option");
    if (datagram.size() < kOffsetOptions) {
        reader.Fail(TDhcpParseKind::Truncated,
                    "a datagram of " + std::to_string(datagram.size()) + " bytes is shorter than the fixed header");
        return reader.Result<TDhcpParseResult>();
    }
    const uint8_t op = reader.U8();
    const uint8_t htype = reader.U8();
    const uint8_t hlen = reader.U8();
    if (op != kOpBootRequest || htype != kHTypeEthernet) {
        reader.FailAt(0, TDhcpParseKind::NotBootRequest,
                      "op " + std::to_string(op) + ", htype " + std::to_string(htype));
        return reader.Result<TDhcpParseResult>();
    }
    reader.Seek(kOffsetCiaddr);
    uint32_t addr = NetworkOrderAddress(reader.Bytes(4));
    reader.Seek(kOffsetChaddr);
    const std::span<const uint8_t> chaddr = reader.Bytes(kChaddrSize);
    const net::THWAddr mac = net::BytesToHWAddr(chaddr.first(std::min<size_t>(hlen, kEthernetMacSize)));
    reader.Seek(kOffsetCookie);
    if (reader.U32BE() != kMagicCookie) {
        reader.FailAt(kOffsetCookie, TDhcpParseKind::NoCookie, "no DHCP magic cookie");
        return reader.Result<TDhcpParseResult>();
    }

    while (reader.Remaining() > 0) {
        const uint64_t at = reader.Offset();
        const uint8_t code = reader.U8();
        if (code == kOptionPad) continue;
        if (code == kOptionEnd) break;
        const uint8_t length = reader.U8();
        const std::span<const uint8_t> value = reader.Bytes(length);
        if (reader.Failed()) break;
        if (code == kOptionMessageType) {
            if (length != 1) {
                reader.FailAt(at, TDhcpParseKind::BadOption, "message type of " + std::to_string(length) + " bytes");
                break;
            }
            if (value[0] != kMessageTypeRequest) {
                reader.FailAt(at, TDhcpParseKind::NotRequest, "message type " + std::to_string(value[0]));
                break;
            }
        } else if (code == kOptionRequestedAddress) {
            if (length != 4) {
                reader.FailAt(at, TDhcpParseKind::BadOption,
                              "requested address of " + std::to_string(length) + " bytes");
                break;
            }
            addr = NetworkOrderAddress(value);
        }
    }
    if (reader.Failed()) return reader.Result<TDhcpParseResult>();

    if (addr == 0 || mac == net::ZeroHWAddr) {
        reader.FailAt(0, TDhcpParseKind::NoClient, "no client address or no client MAC");
        return reader.Result<TDhcpParseResult>();
    }
    request.Addr = net::IPv4Addr(addr);
    request.MAC = mac;
    return TDhcpParseResult();
}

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

// A confirmation worker: serves the listener's waiting requests until it stops.
class TDhcpThread::TConfirmWorker final : public TWaitableThread {
public:
    explicit TConfirmWorker(TDhcpThread& owner) : owner_(owner) {}
    ~TConfirmWorker() override { StopAndWait(); }

protected:
    void DoExecute() override { owner_.ServeConfirmations(*this); }

private:
    TDhcpThread& owner_;
};

TDhcpThread::TDhcpThread(TDeviceSeen onDevice, int32_t retryAttempts)
    : onDevice_(std::move(onDevice)),
      retryAttempts_(retryAttempts),
      queue_(TDhcpConfirmQueue::TLimits{kMaxWaiting, kMaxRunningPerSender, kRepeatAfterMs, kSeenLimit}) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        // Without a way to end the socket wait, the listener would hold up its own
        // destruction: it keeps to the neighbour table instead.
        notListeningReason_ = "eventfd: " + net::SysErrorText(errno);
    } else {
        auto socket = std::make_unique<net::TWireloUdpSocket>();
        try {
            socket->SetReuseAddress(true);
            // Room for a burst of thousands of requests while the reader is held up (the
            // system may grant less).
            socket->SetReceiveBufferSize(static_cast<int32_t>(kReceiveBuffer));
            // A receive after a readable wait never blocks for long, whatever happens.
            socket->SetTimeout(static_cast<int32_t>(kWaitMs));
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
    for (size_t i = 0; i < kConfirmWorkers; ++i) workers_.push_back(std::make_unique<TConfirmWorker>(*this));
}

TDhcpThread::~TDhcpThread() {
    StopAndWait();
    // Also when the listener ended by itself; each wait serves the reports meanwhile.
    StopWorkers();
    workers_.clear();
    DropSocket();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

TDhcpThread::TStats TDhcpThread::Stats() const {
    std::lock_guard guard(queueLock_);
    TStats stats;
    stats.Requests = requests_;
    stats.Repeats = repeats_;
    stats.Dropped = queue_.Dropped();
    stats.Waiting = queue_.Waiting();
    stats.PeakWaiting = queue_.PeakWaiting();
    stats.Running = queue_.Running();
    stats.Resting = queue_.Resting();
    return stats;
}

void TDhcpThread::TerminatedSet() {
    TWaitableThread::TerminatedSet();
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        // Only fails when the counter is about to overflow, and then it is readable anyway.
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }
    StopWorkers();
}

void TDhcpThread::StopWorkers() {
    {
        std::lock_guard guard(queueLock_);
        stopping_ = true;
    }
    queueChanged_.notify_all();
    for (const std::unique_ptr<TConfirmWorker>& worker : workers_) worker->Terminate();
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

    // Started here, they work in this thread's network namespace.
    for (const std::unique_ptr<TConfirmWorker>& worker : workers_) worker->Start();

    // The table is read once a second, however many datagrams come: reading it after each
    // one would leave a flood of them unread.
    uint64_t nextPoll = rtl::GetTickCount64() + kWaitMs;
    while (!Terminated()) {
        const uint64_t now = rtl::GetTickCount64();
        const auto wait = static_cast<uint32_t>(nextPoll > now ? std::min<uint64_t>(nextPoll - now, kWaitMs) : 0);
        size_t received = 0;
        if (WaitForDatagram(wait, received) == TWaitOutcome::Stop) return;
        if (received > 0) {
            TDhcpRequest request;
            if (ParseDhcpRequest(std::span<const uint8_t>(buffer_.data(), received), request)) Admit(request);
        }
        if (rtl::GetTickCount64() >= nextPoll) {
            PollNeighbourTable();
            nextPoll = rtl::GetTickCount64() + kWaitMs;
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
        received = socket_->ReceiveFrom(from, buffer_.data(), buffer_.size());
        sender_ = std::move(from.Address);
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
    bool wake = false;
    {
        std::lock_guard guard(queueLock_);
        ++requests_;
        if (queue_.Add(request, sender_, rtl::GetTickCount64()) != TDhcpConfirmQueue::TAdmission::Queued)
            ++repeats_;
        // Under a flood its sender mostly runs its share already: waking an idle worker
        // for each datagram would only cost the reader its pace.
        wake = queue_.CanTake();
    }
    if (wake) queueChanged_.notify_one();
}

void TDhcpThread::ServeConfirmations(TConfirmWorker& worker) {
    for (;;) {
        std::optional<TDhcpConfirmQueue::TTaken> taken;
        {
            std::unique_lock lock(queueLock_);
            queueChanged_.wait(lock, [&] { return stopping_ || (taken = queue_.Take()).has_value(); });
            if (stopping_) return;
        }
        try {
            if (Confirm(taken->Request, worker)) Report(worker, taken->Request.Addr, taken->Request.MAC);
        } catch (const rtl::Exception&) {
            // A callback that failed loses its own report only.
        }
        {
            std::lock_guard guard(queueLock_);
            queue_.Done(*taken, rtl::GetTickCount64());
        }
        // A sender back under its share may have requests another worker can take now.
        queueChanged_.notify_all();
    }
}

bool TDhcpThread::Confirm(const TDhcpRequest& request, TConfirmWorker& worker) {
    const int64_t tries = retryAttempts_ >= 1 ? int64_t{2} * retryAttempts_ : 0;
    for (int64_t attempt = 0; attempt < tries; ++attempt) {
        if (worker.Terminated()) return false;
        // The pause gives a client that just got its address the time to take it; a
        // wake-up means termination was requested.
        if (worker.WakeEvent().WaitFor(kWaitMs) == rtl::TWaitResult::wrSignaled) continue;
        uint32_t roundTripMs = 0;
        uint32_t ttl = 0;
        if (net::PingAddr(request.Addr, kWaitMs, roundTripMs, ttl)) return true;
        // A client that blocks the echo still answered ARP for the address.
        net::THWAddr tableMAC;
        if (net::ResolveHWAddr(request.Addr, tableMAC) && net::HWAddrEqual(tableMAC, request.MAC)) return true;
    }
    return false;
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
        if (isNew) Report(*this, item.Addr, item.HWAddr);
    }
}

void TDhcpThread::Report(rtl::TThread& from, const net::TIPAddr& ip, const net::THWAddr& mac) {
    {
        std::lock_guard guard(seenLock_);
        seen_.Add(mac);
    }
    // The reporting thread waits until the main thread has run the callback.
    from.Synchronize([this, ip, mac] {
        if (onDevice_) onDevice_(ip, mac);
    });
}

}  // namespace quenvail::core
