#pragma once
// Echo and neighbour resolution on Linux.
//
// Echo uses an unprivileged ICMP datagram socket when net.ipv4.ping_group_range admits the
// caller's group, else a raw ICMP socket when the process has CAP_NET_RAW; when neither is
// allowed the result is "access denied". A raw socket sees every ICMP message of the host,
// so replies are matched by source, identifier and sequence, and everything else
// (unreachables, other processes' echoes, our own request on loopback) is passed over.
// TTL and hop limit come from IP_RECVTTL / IPV6_RECVHOPLIMIT; the round trip is measured
// on the monotonic clock.
//
// Linux cannot be asked to resolve a neighbour; ResolveNeighbour makes the kernel do it by
// sending one UDP byte to port 9 of the on-link host and watches the neighbour table. This
// needs no privilege, so it also works where echo is not permitted.

#include "net/system/NetUtil.Echo.h"

namespace quenvail::net {

class TPlatformPing : public TPing {
public:
    TPlatformPing() = default;
    void EchoV4(uint32_t addrNetworkOrder, uint32_t timeoutMs, TEchoResult& result) override;
    void EchoV6(const TIn6_addr& addr, uint32_t scopeId, uint32_t timeoutMs, TEchoResult& result) override;
    // ResolveNeighbour with a time-out of one second.
    bool ProbeHWAddr(const TIPAddr& addr, uint32_t ifIndex, THWAddr& mac) override;
    uint8_t ResolveNeighbour(const TIPAddr& addr, uint32_t timeoutMs, THWAddr& mac) override;
};

}  // namespace quenvail::net
