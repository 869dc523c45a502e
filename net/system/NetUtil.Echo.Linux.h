#pragma once
// Echo and neighbour resolution on Linux.
//
// Echo uses an unprivileged ICMP datagram socket when net.ipv4.ping_group_range admits the
// caller's group, else a raw ICMP socket when the process has CAP_NET_RAW; when neither is
// allowed the result is "access denied". A raw socket sees every ICMP message of the host,
// so it carries a socket filter that lets in only echo replies with its own identifier:
// with a hundred echoes at once, every socket would otherwise queue every request and reply
// of all the others, and a busy one could lose its own reply to a full receive buffer.
// Replies are still matched by source, identifier and sequence.
// TTL and hop limit come from IP_RECVTTL / IPV6_RECVHOPLIMIT; the round trip is measured
// on the monotonic clock.
//
// Linux cannot be asked to resolve a neighbour; ResolveNeighbour makes the kernel do it by
// sending one UDP byte to port 9 of the on-link host and watches the neighbour table. This
// needs no privilege, so it also works where echo is not permitted.

#include "net/system/NetUtil.Echo.h"

namespace quenvail::net {

// Restricts a raw ICMP (v6: ICMPv6) socket to echo replies carrying the identifier id, so
// that it queues nothing else. False when the kernel refuses the filter.
bool AttachEchoReplyFilter(int fd, bool v6, uint16_t id);

// Identifier and sequence of the next echo request: distinct for every echo of this
// process, so that concurrent pingers on raw sockets can tell their replies apart.
void NextEchoIds(uint16_t& id, uint16_t& seq);

// An ICMP (v6: ICMPv6) socket: datagram when allowed, raw otherwise (raw tells which).
// -1 when neither can be had; then denied tells whether the reason is a missing right.
int OpenIcmpSocket(bool v6, bool& raw, bool& denied);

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
