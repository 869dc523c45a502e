#pragma once
// ICMP echo (ping) of IPv4 and IPv6 hosts and the neighbour-table look-ups that a probe
// makes with it. Every call blocks its thread and makes and frees its own system objects,
// so any number of threads may call at once.

#include "net/addr/NetUtil.h"

#include <cstdint>
#include <memory>

namespace quenvail::net {

// Echo result states.
inline constexpr uint8_t EchoNotSent = 0;
inline constexpr uint8_t EchoReplied = 1;
inline constexpr uint8_t EchoNoReply = 2;
inline constexpr uint8_t EchoAccessDenied = 3;

struct TEchoResult {
    uint8_t Status = EchoNotSent;
    double RoundTrip = 0;  // milliseconds
    uint32_t TTL = 0;      // 0 when not reported
};

// Answers of TPing::ResolveNeighbour.
inline constexpr uint8_t NeighbourResolved = 0;
inline constexpr uint8_t NeighbourTimeout = 1;
inline constexpr uint8_t NeighbourAccessDenied = 2;
inline constexpr uint8_t NeighbourNotSupported = 3;
inline constexpr uint8_t NeighbourNoRoute = 4;
inline constexpr uint8_t NeighbourSpecialAddr = 5;
inline constexpr uint8_t NeighbourFailed = 6;

class TPing {
public:
    virtual ~TPing() = default;

    // Echo, with the round trip rounded to whole milliseconds. True when the host answered.
    bool Ping(const TIPAddr& addr, uint32_t timeoutMs, uint32_t& roundTripMs, uint32_t& ttl);
    // One echo request; the result is cleared first. True when Status is EchoReplied.
    bool Echo(const TIPAddr& addr, uint32_t timeoutMs, TEchoResult& result);
    // The neighbour table's MAC for the address; reads the table only, sends nothing.
    bool LookupHWAddr(const TIPAddr& addr, THWAddr& mac, int32_t& age, uint32_t ifIndex);

    virtual void EchoV4(uint32_t addrNetworkOrder, uint32_t timeoutMs, TEchoResult& result) = 0;
    virtual void EchoV6(const TIn6_addr& addr, uint32_t scopeId, uint32_t timeoutMs, TEchoResult& result) = 0;
    // Makes the system learn the host's MAC without an echo and returns it. The base sends
    // one UDP byte to port 9 and watches the neighbour table for up to a second.
    virtual bool ProbeHWAddr(const TIPAddr& addr, uint32_t ifIndex, THWAddr& mac);
    // Has the neighbour entry of an on-link host resolved; answers one of Neighbour*.
    virtual uint8_t ResolveNeighbour(const TIPAddr& addr, uint32_t timeoutMs, THWAddr& mac) = 0;

protected:
    TPing() = default;
};

std::unique_ptr<TPing> NewPlatformPing();

// A round trip rounded to whole milliseconds, within 0..UINT32_MAX.
uint32_t WholeMilliseconds(double roundTrip);
// One echo with a platform pinger.
bool PingAddr(const TIPAddr& addr, uint32_t timeoutMs, uint32_t& roundTripMs, uint32_t& ttl);
// The neighbour table's MAC for the address (on the interface, when ifIndex is not 0).
bool ResolveHWAddr(const TIPAddr& addr, THWAddr& mac, uint32_t ifIndex = 0);
// Reads the table of the address's family and looks the address up. The outputs are
// cleared first (ZeroHWAddr, -1, 0); addresses that are not host addresses answer false
// without reading the table.
bool FindInNeighbourTable(const TIPAddr& addr, uint32_t ifIndex, uint8_t flag, THWAddr& mac, int32_t& age,
                          uint8_t& kind);

}  // namespace quenvail::net
