#pragma once
// The DHCP listener: watches for devices that join the network. It listens on UDP port 67
// for the requests that clients broadcast when they take or renew an address, confirms
// that the client really is at the address it asked for (an echo, else the neighbour
// table), and reports it; every second it also reads the IPv4 neighbour table and reports
// each MAC address it has not seen before. Reports run on the main thread.
//
// The reader only reads requests and takes on those naming a client the program would
// keep (Core.DHCP.Scope), one entry per requested address (Core.DHCP.Pending), so that
// no flood, whatever its rate, sources or MACs, can queue more than the scanned range or
// hold up a real client's request. One confirmer beside it runs the tries of every entry
// at once: in rounds, it sends the echoes that are due on one socket, reads the replies
// as they come and looks the unanswered ones up in one read of the neighbour table.
//
// Create it on the main thread, then Start(); destroy it on the main thread too (the wait
// for the threads keeps serving the reports meanwhile). The listener's work happens in the
// network namespace of the thread that calls Start.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "core/probe/Core.Common.h"
#include "core/probe/Core.DHCP.Pending.h"
#include "core/probe/Core.DHCP.Request.h"
#include "core/probe/Core.DHCP.Scope.h"
#include "net/addr/NetUtil.h"

namespace quenvail::net {
class TPhysMap;
class TWireloUdpSocket;
}  // namespace quenvail::net

namespace quenvail::core {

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
    // Addresses tried at once: a /20 of user ranges; a subnet bounds them far lower.
    static constexpr size_t kMaxPending = 4096;
    // A confirmed address is not tried again within this time.
    static constexpr uint64_t kRepeatAfterMs = 60000;
    // The confirmer's rounds (echoes sent, the table read) come at most this often.
    static constexpr uint64_t kRoundMs = 100;

    // What the listener has done with the requests it read, for the curious (tests, logs).
    struct TStats {
        uint64_t Requests = 0;  // well-formed requests read
        uint64_t Refused = 0;   // naming a client the program would not keep
        uint64_t Repeats = 0;   // for an address being tried with that MAC, or resting
        uint64_t Dropped = 0;   // new addresses while kMaxPending were being tried
        uint64_t GivenUp = 0;   // addresses whose tries all went unanswered
        uint64_t EchoesSent = 0;
        uint64_t Confirmed = 0;
        size_t Pending = 0;  // addresses being tried now
        size_t PeakPending = 0;
        size_t Resting = 0;   // confirmed addresses within their minute
        size_t SeenMacs = 0;  // MACs reported or in the table at the start
    };

    // Binds port 67 of all IPv4 addresses with address reuse on; when that fails the
    // listener runs on the neighbour table alone (see Listening). Reads the neighbour
    // table: the MACs in it now are never reported by the table poll. A request is tried
    // up to twice retryAttempts times (never when that is below 1). Does not start the
    // thread. Until SetScope, every private address is in scope.
    TDhcpThread(TDeviceSeen onDevice, int32_t retryAttempts = 2);
    ~TDhcpThread() override;

    // True while the listener holds port 67; false when binding failed (NotListeningReason
    // says why) or the socket broke later.
    bool Listening() const { return listening_.load(std::memory_order_acquire); }
    // Why port 67 could not be bound at creation; empty when it was.
    const std::string& NotListeningReason() const { return notListeningReason_; }
    // The addresses the program scans: requests for others are refused from now on. Any
    // thread.
    void SetScope(TDhcpScope scope);
    // Any thread.
    TStats Stats() const;

protected:
    void DoExecute() override;
    // Signals the descriptor that every wait of the listener and its confirmer watches,
    // so that they end at once; the sockets themselves are left to their threads.
    void TerminatedSet() override;

private:
    class TConfirmer;
    enum class TWaitOutcome { Nothing, Datagram, Stop };

    // Waits up to timeoutMs for a datagram (or sleeps on the wake-up event when there is
    // no socket) and receives it into the buffer.
    TWaitOutcome WaitForDatagram(uint32_t timeoutMs, size_t& received);
    void DropSocket();
    // Takes the request on when it names a client in scope and its address is free.
    void Admit(const TDhcpRequest& request);
    // The confirmer's loop, until the listener stops.
    void RunConfirmations(TConfirmer& confirmer);
    void PollNeighbourTable();
    // Adds seenMac (unless zero) to the MACs seen and runs the callback on the main
    // thread, from the reporting thread, which waits for it.
    void Report(rtl::TThread& from, const net::TIPAddr& ip, const net::THWAddr& mac, const net::THWAddr& seenMac);

    std::unique_ptr<net::TWireloUdpSocket> socket_;
    TDeviceSeen onDevice_;
    mutable std::mutex seenLock_;
    TSeenMacs seen_{kSeenLimit};
    std::unique_ptr<net::TPhysMap> neighbours_;
    int wakeFd_ = -1;   // eventfd: readable once termination was requested
    int nudgeFd_ = -1;  // eventfd: the reader took on a new address
    std::atomic<bool> listening_{false};
    std::string notListeningReason_;
    std::array<uint8_t, kMaxDatagram> buffer_{};

    mutable std::mutex pendingLock_;
    TDhcpScope scope_;
    TDhcpPendingSet pending_;
    uint64_t requests_ = 0;
    uint64_t refused_ = 0;
    uint64_t repeats_ = 0;
    uint64_t dropped_ = 0;
    uint64_t echoesSent_ = 0;
    uint64_t confirmed_ = 0;
    // Made with the listener, started by its thread (so in its network namespace).
    std::unique_ptr<TConfirmer> confirmer_;
};

}  // namespace quenvail::core
