#pragma once
// The DHCP listener: watches for devices that join the network. It listens on UDP port 67
// for the requests that clients broadcast when they take or renew an address, confirms
// that the client really is at the address it asked for (an echo, else the neighbour
// table), and reports it; every second it also reads the IPv4 neighbour table and reports
// each MAC address it has not seen before. Reports run on the main thread.
//
// The reader only reads and sorts the requests; a few workers beside it confirm them, so
// that a confirmation that waits seconds for a silent address holds up neither the reading
// nor the other confirmations, and a host that floods requests is kept to its share
// (Core.DHCP.Queue).
//
// Create it on the main thread, then Start(); destroy it on the main thread too (the wait
// for the threads keeps serving the reports meanwhile). The listener's work happens in the
// network namespace of the thread that calls Start.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/probe/Core.Common.h"
#include "core/probe/Core.DHCP.Queue.h"
#include "net/addr/NetUtil.h"
#include "platform/rtl/Rtl.ParseResult.h"

namespace quenvail::net {
class TPhysMap;
class TWireloUdpSocket;
}  // namespace quenvail::net

namespace quenvail::core {

// ---- One request datagram ------------------------------------------------------------

// Why a datagram is not a request worth confirming.
enum class TDhcpParseKind : uint8_t {
    Ok = 0,
    Truncated = 1,       // shorter than the fixed header and the cookie, or an option runs past the end
    NotBootRequest = 2,  // op is not BOOTREQUEST or htype is not Ethernet
    NoCookie = 3,        // the DHCP magic cookie is missing
    BadOption = 4,       // the message type or the requested address has the wrong length
    NotRequest = 5,      // a message type other than DHCPREQUEST (a discover, an inform...)
    NoClient = 6,        // the address is 0.0.0.0 or the MAC is all zero
};
using TDhcpParseResult = rtl::TParseResultOf<TDhcpParseKind>;

// Reads a datagram received on port 67 (RFC 2131 layout). Only the bytes given are read;
// hlen is clamped to 6 and the rest of the MAC is zero; the requested-address option
// replaces ciaddr; a message without a type option is taken as a request. Request is set
// only on success.
TDhcpParseResult ParseDhcpRequest(std::span<const uint8_t> datagram, TDhcpRequest& request);

// ---- MACs already reported ---------------------------------------------------------------

// A set of MAC addresses with a size limit: when it is full, adding drops the oldest, so a
// host that keeps inventing MACs costs a bounded amount of memory.
class TSeenMacs {
public:
    explicit TSeenMacs(size_t limit);

    bool Contains(const net::THWAddr& mac) const { return set_.contains(mac); }
    // Does nothing for a MAC already held (its age stays).
    void Add(const net::THWAddr& mac);
    size_t Count() const { return set_.size(); }

private:
    size_t limit_;
    std::unordered_set<net::THWAddr> set_;
    std::deque<net::THWAddr> order_;  // oldest first
};

// ---- The listener -------------------------------------------------------------------------

class TDhcpThread final : public TWaitableThread {
public:
    // Runs on the main thread; both values are valid during the call only.
    using TDeviceSeen = std::function<void(const net::TIPAddr& ip, const net::THWAddr& mac)>;

    static constexpr uint16_t kServerPort = 67;
    static constexpr size_t kSeenLimit = 65536;
    static constexpr size_t kMaxDatagram = 1500;
    static constexpr size_t kReceiveBuffer = 4 << 20;
    // Confirmations at once, and of one sender at once: half of them, so that a flooding
    // host always leaves workers to everyone else.
    static constexpr size_t kConfirmWorkers = 4;
    static constexpr size_t kMaxRunningPerSender = kConfirmWorkers / 2;
    static constexpr size_t kMaxWaiting = 256;
    // A MAC is not confirmed again within this time of its last result.
    static constexpr uint64_t kRepeatAfterMs = 60000;

    // What the listener has done with the requests it read, for the curious (tests, logs).
    struct TStats {
        uint64_t Requests = 0;  // well-formed requests read
        uint64_t Repeats = 0;   // left out: their MAC was being confirmed or had its result lately
        uint64_t Dropped = 0;   // pushed out unconfirmed while too many waited
        size_t Waiting = 0;
        size_t PeakWaiting = 0;
        size_t Running = 0;
        size_t Resting = 0;     // MACs within their minute after a result
    };

    // Binds port 67 of all IPv4 addresses with address reuse on; when that fails the
    // listener runs on the neighbour table alone (see Listening). Reads the neighbour
    // table: the MACs in it now are never reported by the table poll. A request is tried
    // up to twice retryAttempts times (never when that is below 1). Does not start the
    // thread.
    TDhcpThread(TDeviceSeen onDevice, int32_t retryAttempts = 2);
    ~TDhcpThread() override;

    // True while the listener holds port 67; false when binding failed (NotListeningReason
    // says why) or the socket broke later.
    bool Listening() const { return listening_.load(std::memory_order_acquire); }
    // Why port 67 could not be bound at creation; empty when it was.
    const std::string& NotListeningReason() const { return notListeningReason_; }
    // Any thread.
    TStats Stats() const;

protected:
    void DoExecute() override;
    // Signals the wake-up event and the descriptor that the socket wait watches, so that
    // every wait of the listener ends at once, and stops the workers the same way; the
    // socket itself is left to the listener.
    void TerminatedSet() override;

private:
    class TConfirmWorker;
    enum class TWaitOutcome { Nothing, Datagram, Stop };

    // Waits up to timeoutMs for a datagram (or sleeps on the wake-up event when there is
    // no socket) and receives it into the buffer, its source into sender_.
    TWaitOutcome WaitForDatagram(uint32_t timeoutMs, size_t& received);
    void DropSocket();
    // Hands a request to the workers, unless its MAC is busy or resting.
    void Admit(const TDhcpRequest& request);
    // A worker's loop: takes requests until the listener stops.
    void ServeConfirmations(TConfirmWorker& worker);
    // The echo or the neighbour table confirms the client, up to the retry count.
    bool Confirm(const TDhcpRequest& request, TConfirmWorker& worker);
    void StopWorkers();
    void PollNeighbourTable();
    // Adds the MAC to those seen and runs the callback on the main thread, from the
    // reporting thread, which waits for it.
    void Report(rtl::TThread& from, const net::TIPAddr& ip, const net::THWAddr& mac);

    std::unique_ptr<net::TWireloUdpSocket> socket_;
    TDeviceSeen onDevice_;
    std::mutex seenLock_;
    TSeenMacs seen_{kSeenLimit};
    std::unique_ptr<net::TPhysMap> neighbours_;
    int32_t retryAttempts_;
    int wakeFd_ = -1;  // eventfd: readable once termination was requested
    std::atomic<bool> listening_{false};
    std::string notListeningReason_;
    std::array<uint8_t, kMaxDatagram> buffer_{};
    std::string sender_;  // the source address of the datagram in the buffer

    mutable std::mutex queueLock_;
    std::condition_variable queueChanged_;
    TDhcpConfirmQueue queue_;
    bool stopping_ = false;
    uint64_t requests_ = 0;
    uint64_t repeats_ = 0;
    // Made with the listener, started by its thread (so in its network namespace).
    std::vector<std::unique_ptr<TConfirmWorker>> workers_;
};

}  // namespace quenvail::core
