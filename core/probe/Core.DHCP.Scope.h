#pragma once
// Which DHCP requests the listener takes on: only those naming a client that the program
// would keep, so that a forged request costs nothing beyond reading it. The main window
// drops every report of an address that is not private or lies outside the scanned
// subnet or the user's ranges, and never probes a network or broadcast address: a
// request for one of those is refused before any work, as is one whose MAC is no unicast
// MAC of a device.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/probe/Core.DHCP.Request.h"

namespace quenvail::core {

// The addresses the program scans: IPv4 ranges, host byte order, both ends included.
// Empty: every private address.
struct TDhcpScope {
    std::vector<std::pair<uint32_t, uint32_t>> Ranges;
};

enum class TDhcpAdmission : uint8_t {
    Admitted = 0,
    NotHostAddress = 1,  // unspecified, loopback, multicast, broadcast, or a last byte of 0 or 255
    NotPrivate = 2,      // outside 10/8, 172.16/12 and 192.168/16
    OutsideScope = 3,    // private, but in none of the scope's ranges
    NotUnicastMac = 4,   // all zero, or the group bit set (broadcast and multicast)
};

TDhcpAdmission AdmitDhcpRequest(const TDhcpRequest& request, const TDhcpScope& scope);

}  // namespace quenvail::core
