/*
 * Builds the adapter list from several kernel dumps joined by interface index. DoRefresh first
 * turns the accepted links into items and records them in a map, then uses that map to attach
 * addresses and default gateways; records of links that were not accepted find no entry and are
 * dropped. DNS servers are filled in by a separate step over the finished items.
 */
#include "net/system/NetUtil.Interfaces.Linux.h"

#include "net/system/NetUtil.DnsConfig.Linux.h"
#include "net/system/netlink/NetUtil.Nl80211.Linux.h"
#include "net/system/netlink/NetUtil.Rtnl.Linux.h"
#include "platform/os/OSUtil.InterfaceIndex.h"

#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <map>

namespace quenvail::net {

namespace {

// Returns the mask in network order, like the addresses it is stored beside: 24 gives 0xFFFFFF00
// before the swap, that is 255.255.255.0. Length 0 needs its own branch because shifting a 32-bit
// value by 32 is undefined.
uint32_t PrefixMask(uint8_t prefixLen) {
    if (prefixLen == 0) return 0;
    if (prefixLen >= 32) return 0xFFFFFFFFu;
    return HostToNetLong(0xFFFFFFFFu << (32 - prefixLen));
}

bool IsTunnelType(uint16_t type) {
    switch (type) {
        case ARPHRD_LOOPBACK:
        case ARPHRD_TUNNEL:
        case ARPHRD_TUNNEL6:
        case ARPHRD_SIT:
        case ARPHRD_IPGRE:
        case ARPHRD_IP6GRE:
        case ARPHRD_NONE:
        case ARPHRD_VOID:
            return true;
        default:
            return false;
    }
}

void AddGateway(TIfItem& item, const TIPAddr& gateway) {
    TIPAddr g = gateway;
    // Clearing the scope gives a gateway one form however its route reported it, so AddUnique does
    // not see two different values.
    g.ScopeId = 0;
    item.Gateways.AddUnique(g);
}

}  // namespace

bool IsListedLink(const netlink::TLinkRecord& link) {
    if ((link.Flags & IFF_UP) == 0) return false;
    // Some drivers never report an operational state; for those the lower-layer flag decides. A
    // link that is enabled but reported as down, such as one with its cable unplugged, is left
    // out.
    const bool operUp = link.OperState == IF_OPER_UP ||
                        (link.OperState == IF_OPER_UNKNOWN && (link.Flags & IFF_LOWER_UP) != 0);
    if (!operUp) return false;
    // The loopback has an all-zero 6-byte address; IP tunnels report an IP address.
    if ((link.Flags & IFF_LOOPBACK) != 0 || IsTunnelType(link.LinkType)) return false;
    return !link.HWAddr.empty();
}

std::unique_ptr<TIfList> NewPlatformIfList() {
    return std::make_unique<TPlatformIfList>();
}

std::unique_ptr<TIfItem> NewPlatformIfItem(const std::string& name) {
    return std::make_unique<TPlatformIfItem>(name);
}

uint32_t TPlatformIfItem::NameToIndex(const std::string& name) { return os::InterfaceNameToIndex(name); }

std::string TPlatformIfItem::IndexToName(uint32_t index) {
    netlink::TLinkRecord link;
    if (rtnl::GetLinkByIndex(index, link) != 0) return {};
    return link.Name;
}

std::string TPlatformIfItem::GetSSID() const {
    if (!IsWireless) return {};
    // Reading or converting the name may throw; here that just means no name, so one adapter
    // cannot break a caller that walks the list.
    try {
        return SsidToText(ReadRawSsid(IfIndex));
    } catch (...) {
        return {};
    }
}

TPlatformIfList::TPlatformIfList() {
    // During construction the call reaches this class's DoRefresh, not an override in a class
    // derived from it.
    DoRefresh();
}

void TPlatformIfList::DoRefresh() {
    TIfList::DoRefresh();
    std::vector<netlink::TLinkRecord> links;
    // Without links there is nothing to attach addresses or routes to, so the refresh ends here.
    if (rtnl::DumpLinks(links) != 0) return;
    const std::set<uint32_t> wireless = WirelessInterfaces();

    std::map<uint32_t, TIfItem*> byIndex;
    for (const auto& link : links) {
        // The first record of an index wins; a repeated one is skipped.
        if (!IsListedLink(link) || byIndex.count(link.Index) != 0) continue;
        TIfItem& item = FindOrAdd(link.Name);
        item.FriendlyName = link.Alias.empty() ? link.Name : link.Alias;
        item.IfIndex = link.Index;
        item.IsWireless = wireless.count(link.Index) != 0;
        item.CountersValid = link.HasStats;
        if (link.HasStats) {
            item.InOctets = link.RxBytes;
            item.OutOctets = link.TxBytes;
            // The kernel counts received multicast packets apart; broadcast ones are in
            // neither count, so this is an estimate of the unicast packets.
            item.InUcastPkts = link.RxPackets - std::min(link.RxPackets, link.RxMulticast);
            item.OutUcastPkts = link.TxPackets;
        }
        // Zeroed first because the copy takes at most six bytes: a shorter address keeps zeros at
        // its end, a longer one is cut.
        item.HWAddr = ZeroHWAddr;
        std::copy_n(link.HWAddr.begin(), std::min<size_t>(link.HWAddr.size(), 6), item.HWAddr.Bytes.begin());
        // The pointer is used after further FindOrAdd calls, so items must stay at their place in
        // memory while the list grows.
        byIndex[link.Index] = &item;
    }

    std::vector<netlink::TAddrRecord> addrs;
    if (rtnl::DumpAddrs(addrs) == 0) {
        for (const auto& a : addrs) {
            auto it = byIndex.find(a.Index);
            if (it == byIndex.end()) continue;
            if (a.Addr.AddrType == TAddrType::atIPv4) {
                // Address and mask are pushed together, so equal positions in the two lists belong
                // to each other.
                it->second->IPv4Addrs.push_back(a.Addr.V4);
                it->second->IPv4Masks.push_back(PrefixMask(a.PrefixLen));
            } else {
                it->second->IPv6Addrs.push_back(a.Addr.V6);
            }
        }
    }

    for (const uint8_t family : {uint8_t{AF_INET}, uint8_t{AF_INET6}}) {
        std::vector<netlink::TRouteRecord> routes;
        // A failed dump of one family does not cost the gateways of the other.
        if (rtnl::DumpRoutes(family, routes) != 0) continue;
        for (const auto& r : routes) {
            // Default routes of every routing table but the local one.
            if (r.DstLen != 0 || r.Type != RTN_UNICAST || r.Table == RT_TABLE_LOCAL) continue;
            // A default route that names only a device has no gateway and adds nothing.
            if (r.HasGateway) {
                auto it = byIndex.find(r.Oif);
                if (it != byIndex.end()) AddGateway(*it->second, r.Gateway);
            }
            // A multipath route keeps its gateways in the hops, and each hop may leave through a
            // different adapter.
            for (const auto& hop : r.MultiPath) {
                auto it = byIndex.find(hop.IfIndex);
                if (hop.HasGateway && it != byIndex.end()) AddGateway(*it->second, hop.Gateway);
            }
        }
    }
}

void TPlatformIfList::FillDnsServers() {
    // One configuration object serves the whole loop, so all adapters get their servers from the
    // same reading.
    const TDnsConfig config;
    for (auto& item : items_) AddAdapterDnsServers(config.ServersFor(item->IfIndex), item->IfIndex, item->DnsServers);
}

}  // namespace quenvail::net
