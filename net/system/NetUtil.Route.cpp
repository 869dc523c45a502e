/*
 * Gives one uniform local form to a route whose target is its own source address or that the
 * platform already reports as local.
 */
#include "net/system/NetUtil.Route.h"

namespace quenvail::net {

bool TRoute::FindRoute(const TIPAddr& target, TRouteInfo& route) {
    if (!GetBestRoute(target, route)) return false;
    if (IPAddrEqual(route.Source, target)) route.Kind = RouteKindLocal;
    if (route.Kind == RouteKindLocal) {
        route.IfIndex = 0;
        route.NextHop = TIPAddr{};
        route.NextHop.AddrType = target.AddrType;
        route.Source = target;
    }
    return true;
}

}  // namespace quenvail::net
