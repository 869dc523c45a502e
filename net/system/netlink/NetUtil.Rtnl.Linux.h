#pragma once
// The rtnetlink questions this library asks the kernel: the link, address, route and
// neighbour tables of the calling thread's network namespace, one route look-up, and
// the link of an index. Each call opens and closes its own socket. The functions
// answer 0 or an errno value and never throw for a system failure.

#include "net/system/netlink/NetUtil.NetlinkParse.Linux.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quenvail::net::rtnl {

int DumpLinks(std::vector<netlink::TLinkRecord>& links);
int DumpAddrs(std::vector<netlink::TAddrRecord>& addrs);
// family: AF_INET or AF_INET6.
int DumpRoutes(uint8_t family, std::vector<netlink::TRouteRecord>& routes);
int DumpNeighbours(uint8_t family, std::vector<netlink::TNeighRecord>& neighbours);
// The route the kernel would use for the target ("get" with RTA_DST; an IPv6 target's
// scope goes along as the outgoing interface).
int GetRoute(const TIPAddr& target, netlink::TRouteRecord& route);
int GetLinkByIndex(uint32_t index, netlink::TLinkRecord& link);

}  // namespace quenvail::net::rtnl
