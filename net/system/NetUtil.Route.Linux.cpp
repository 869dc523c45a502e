/*
 * Asks the kernel for the route to one address and turns the answer into a TRouteInfo.
 * QueryBestRoute sends the question through rtnl::GetRoute and passes on its errno value.
 * GetBestRoute wraps it and reduces a failure, thrown or returned, to false with a cleared route.
 */
#include "net/system/NetUtil.Route.Linux.h"

#include "net/system/netlink/NetUtil.Rtnl.Linux.h"

#include <linux/rtnetlink.h>

namespace quenvail::net {

namespace {

TIPAddr Unspecified(TAddrType family) {
    TIPAddr a{};
    a.AddrType = family;
    return a;
}

// IPv6 link-local addresses only mean something with their interface.
TIPAddr WithLinkScope(TIPAddr a, uint32_t ifIndex) {
    a.ScopeId = (a.AddrType == TAddrType::atIPv6 && IsLinkLocalAddr(a)) ? ifIndex : 0;
    return a;
}

}  // namespace

std::unique_ptr<TRoute> NewPlatformRoute() {
    return std::make_unique<TPlatformRoute>();
}

TRouteInfo RouteRecordToInfo(const netlink::TRouteRecord& record, TAddrType family) {
    TRouteInfo info;
    info.IfIndex = record.Oif;
    info.NextHop = Unspecified(family);
    info.Source = record.HasPrefSrc ? WithLinkScope(record.PrefSrc, record.Oif) : Unspecified(family);
    // The local type is tested first, so a gateway in such a record is ignored. An on-link route
    // keeps the unspecified next hop set above, which already carries the right family.
    if (record.Type == RTN_LOCAL) {
        info.Kind = RouteKindLocal;
    } else if (record.HasGateway && !IsUnspecifiedAddr(record.Gateway)) {
        info.Kind = RouteKindGateway;
        info.NextHop = WithLinkScope(record.Gateway, record.Oif);
    } else {
        info.Kind = RouteKindOnLink;
    }
    return info;
}

int QueryBestRoute(const TIPAddr& target, TRouteInfo& route) {
    route = TRouteInfo{};
    netlink::TRouteRecord record;
    if (const int err = rtnl::GetRoute(target, record)) return err;
    route = RouteRecordToInfo(record, target.AddrType);
    return 0;
}

bool TPlatformRoute::GetBestRoute(const TIPAddr& target, TRouteInfo& route) {
    try {
        return QueryBestRoute(target, route) == 0;
    } catch (...) {
        route = TRouteInfo{};
        return false;
    }
}

}  // namespace quenvail::net
