/*
 * Builds rtnetlink requests, sends them and hands back parsed records. Each public function fills
 * in the fixed header its message type requires, adds attributes where needed, and passes the
 * request with the matching reply type and parser to a shared template. The dumps collect every
 * record that parses, while the single look-ups go through a second template that takes the first
 * one. Errors come back as errno values, and no state is kept between calls.
 */
#include "net/system/netlink/NetUtil.Rtnl.Linux.h"

#include "net/system/netlink/NetUtil.Netlink.Linux.h"

#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

namespace quenvail::net::rtnl {

namespace {

using netlink::TNetlinkSocket;
using netlink::TReply;
using netlink::TRequest;

// Sends the request and parses every reply of the expected type; replies that do not
// parse are left out.
template <class Record, class Parse>
int Query(const TRequest& request, uint16_t replyType, Parse parse, std::vector<Record>& records) {
    // Cleared before anything can fail, so an error never leaves the caller with records from an
    // earlier call.
    records.clear();
    TNetlinkSocket sock(NETLINK_ROUTE);
    std::vector<TReply> replies;
    if (const int err = sock.Transact(request, replies)) return err;
    for (const auto& reply : replies) {
        if (reply.Type != replyType) continue;
        if (auto record = parse(reply.Payload)) records.push_back(std::move(*record));
    }
    return 0;
}

// For requests that expect one answer. Success without a usable record becomes EPROTO, so 0 always
// means that the record was filled; on an error it is left as it was.
template <class Record, class Parse>
int QueryOne(const TRequest& request, uint16_t replyType, Parse parse, Record& record) {
    std::vector<Record> records;
    if (const int err = Query(request, replyType, parse, records)) return err;
    if (records.empty()) return EPROTO;
    record = std::move(records.front());
    return 0;
}

}  // namespace

int DumpLinks(std::vector<netlink::TLinkRecord>& links) {
    TRequest request(RTM_GETLINK, NLM_F_DUMP);
    // The zeroed header names no family and no index, so the dump is not narrowed to one link.
    const ifinfomsg header{};
    request.AddHeader(&header, sizeof header);
    return Query(request, RTM_NEWLINK, netlink::ParseLink, links);
}

int DumpAddrs(std::vector<netlink::TAddrRecord>& addrs) {
    TRequest request(RTM_GETADDR, NLM_F_DUMP);
    const ifaddrmsg header{};
    request.AddHeader(&header, sizeof header);
    return Query(request, RTM_NEWADDR, netlink::ParseAddr, addrs);
}

int DumpRoutes(uint8_t family, std::vector<netlink::TRouteRecord>& routes) {
    TRequest request(RTM_GETROUTE, NLM_F_DUMP);
    rtmsg header{};
    header.rtm_family = family;
    request.AddHeader(&header, sizeof header);
    return Query(request, RTM_NEWROUTE, netlink::ParseRoute, routes);
}

int DumpNeighbours(uint8_t family, std::vector<netlink::TNeighRecord>& neighbours) {
    TRequest request(RTM_GETNEIGH, NLM_F_DUMP);
    ndmsg header{};
    header.ndm_family = family;
    request.AddHeader(&header, sizeof header);
    return Query(request, RTM_NEWNEIGH, netlink::ParseNeigh, neighbours);
}

int GetRoute(const TIPAddr& target, netlink::TRouteRecord& route) {
    // Without NLM_F_DUMP this is a look-up for one destination, not a listing of the table.
    TRequest request(RTM_GETROUTE, 0);
    rtmsg header{};
    const bool v4 = target.AddrType == TAddrType::atIPv4;
    header.rtm_family = v4 ? AF_INET : AF_INET6;
    // The full address length makes the destination a single host: 32 bits for IPv4, 128 for IPv6.
    header.rtm_dst_len = v4 ? 32 : 128;
    request.AddHeader(&header, sizeof header);
    if (v4) {
        request.AddAttr(RTA_DST, &target.V4, 4);
    } else {
        request.AddAttr(RTA_DST, target.V6.data(), 16);
        // A link-local address such as fe80::1 can exist on several links, so the scope has to
        // tell the kernel which one is meant.
        if (target.ScopeId != 0) request.AddU32(RTA_OIF, target.ScopeId);
    }
    return QueryOne(request, RTM_NEWROUTE, netlink::ParseRoute, route);
}

int GetLinkByIndex(uint32_t index, netlink::TLinkRecord& link) {
    // ifi_index is a signed int, so a larger value would turn negative in the cast below. Such an
    // index cannot name a link, and the answer is ENODEV without asking the kernel.
    if (index == 0 || index > INT32_MAX) return ENODEV;
    TRequest request(RTM_GETLINK, 0);
    ifinfomsg header{};
    header.ifi_index = static_cast<int>(index);
    request.AddHeader(&header, sizeof header);
    // Asks the kernel to leave the statistics out, so callers should not count on traffic counters
    // in this record; DumpLinks sends no such mask.
    request.AddU32(IFLA_EXT_MASK, RTEXT_FILTER_SKIP_STATS);
    return QueryOne(request, RTM_NEWLINK, netlink::ParseLink, link);
}

}  // namespace quenvail::net::rtnl
