#pragma once
// The DHCP listener: watches for devices that join the network. It listens on UDP port 67
// for the requests that clients broadcast when they take or renew an address, confirms
// that the client really is at the address it asked for (an echo, else the neighbour
// table), and reports it; every second it also reads the IPv4 neighbour table and reports
// each MAC address it has not seen before. Reports run on the main thread.
//
// Create it on the main thread, then Start(); destroy it on the main thread too (the wait
// for the thread keeps serving the reports meanwhile). The listener's work happens in the
// network namespace of the thread that calls Start.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>

#include "core/probe/Core.Common.h"
#include "net/addr/NetUtil.h"
#include "platform/rtl/Rtl.ParseResult.h"

namespace quenvail::net {
class TPhysMap;
class TWireloUdpSocket;
}  // namespace quenvail::net

namespace quenvail::core {

// ---- One request datagram ------------------------------------------------------------

// The client a DHCP request names: the address it asks for and its MAC.
struct TDhcpRequest {
    net::TIPAddr Addr{};  // IPv4
    net::THWAddr MAC{};
};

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

    // Binds port 67 of all IPv4 addresses with address reuse on; when that fails the
    // listener runs on the neighbour table alone (see Listening). A request is tried up
    // to twice retryAttempts times (never when that is below 1). Does not start the thread.
    TDhcpThread(TDeviceSeen onDevice, int32_t retryAttempts = 2);
    ~TDhcpThread() override;

    // True while the listener holds port 67; false when binding failed (NotListeningReason
    // says why) or the socket broke later.
    bool Listening() const { return listening_.load(std::memory_order_acquire); }
    // Why port 67 could not be bound at creation; empty when it was.
    const std::string& NotListeningReason() const { return notListeningReason_; }

protected:
    void DoExecute() override;
    // Signals the wake-up event and the descriptor that the socket wait watches, so that
    // every wait of the listener ends at once; the socket itself is left to the listener.
    void TerminatedSet() override;

private:
    enum class TWaitOutcome { Nothing, Datagram, Stop };

    // Waits up to a second for a datagram (or sleeps on the wake-up event when there is
    // no socket) and receives it into the buffer.
    TWaitOutcome WaitForDatagram(size_t& received);
    void DropSocket();
    // The echo or the neighbour table confirms the client, up to the retry count.
    void Confirm(const TDhcpRequest& request);
    void PollNeighbourTable();
    void Report(const net::TIPAddr& ip, const net::THWAddr& mac);

    net::TIPAddr foundIP_{};
    net::THWAddr foundMAC_{};
    std::unique_ptr<net::TWireloUdpSocket> socket_;
    TDeviceSeen onDevice_;
    TSeenMacs seen_{kSeenLimit};
    std::unique_ptr<net::TPhysMap> neighbours_;
    int32_t retryAttempts_;
    int wakeFd_ = -1;  // eventfd: readable once termination was requested
    std::atomic<bool> listening_{false};
    std::string notListeningReason_;
    std::array<uint8_t, kMaxDatagram> buffer_{};
};

}  // namespace quenvail::core
