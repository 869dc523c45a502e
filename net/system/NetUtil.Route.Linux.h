#pragma once
// Route look-ups with RTM_GETROUTE in the thread's network namespace.

#include "net/system/netlink/NetUtil.NetlinkParse.Linux.h"
#include "net/system/NetUtil.Route.h"

namespace quenvail::net {

class TPlatformRoute : public TRoute {
public:
    TPlatformRoute() = default;
    bool GetBestRoute(const TIPAddr& target, TRouteInfo& route) override;
};

// GetBestRoute with the reason of a failure: 0 or an errno value.
int QueryBestRoute(const TIPAddr& target, TRouteInfo& route);

// The route record of the kernel's answer as route information.
TRouteInfo RouteRecordToInfo(const netlink::TRouteRecord& record, TAddrType family);

}  // namespace quenvail::net
