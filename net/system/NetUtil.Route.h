#pragma once
// The route the system would take to an address: outgoing interface, next hop, source.

#include "net/addr/NetUtil.h"

#include <cstdint>
#include <memory>

namespace quenvail::net {

// Route kinds.
inline constexpr uint8_t RouteKindLocal = 0;    // the target is this computer (or a loopback route)
inline constexpr uint8_t RouteKindOnLink = 1;
inline constexpr uint8_t RouteKindGateway = 2;

struct TRouteInfo {
    uint8_t Kind = 0;
    uint32_t IfIndex = 0;  // the outgoing interface
    TIPAddr NextHop{};     // the gateway; unspecified when on-link
    TIPAddr Source{};      // the local address the system would send from
};

class TRoute {
public:
    virtual ~TRoute() = default;
    // The system's answer as it is; false (route cleared) when there is no route.
    virtual bool GetBestRoute(const TIPAddr& target, TRouteInfo& route) = 0;
    // GetBestRoute, then a target that is one of this computer's addresses becomes Kind 0
    // with IfIndex 0, no next hop and the target as source.
    bool FindRoute(const TIPAddr& target, TRouteInfo& route);

protected:
    TRoute() = default;
};

std::unique_ptr<TRoute> NewPlatformRoute();

}  // namespace quenvail::net
