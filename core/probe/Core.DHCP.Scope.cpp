// Admission of DHCP requests by the client they name.

#include "core/probe/Core.DHCP.Scope.h"

#include <algorithm>

namespace quenvail::core {

TDhcpAdmission AdmitDhcpRequest(const TDhcpRequest& request, const TDhcpScope& scope) {
    const net::TIPAddr& addr = request.Addr;
    // Like the main window's queue, every x.y.z.0 and x.y.z.255 counts as a network or
    // broadcast address, whatever the mask.
    if (addr.AddrType != net::TAddrType::atIPv4 || !net::IsHostAddr(addr) || net::IsNetworkAddr(addr))
        return TDhcpAdmission::NotHostAddress;
    if (!net::IsPrivateAddr(addr)) return TDhcpAdmission::NotPrivate;
    const uint32_t hostOrder = net::NetToHostLong(addr.V4);
    if (!scope.Ranges.empty() && std::none_of(scope.Ranges.begin(), scope.Ranges.end(), [&](const auto& range) {
            return range.first <= hostOrder && hostOrder <= range.second;
        }))
        return TDhcpAdmission::OutsideScope;
    // Bit 0 of the first byte marks a group address; the all-ones MAC has it too.
    if (request.MAC == net::ZeroHWAddr || (request.MAC[0] & 0x01) != 0) return TDhcpAdmission::NotUnicastMac;
    return TDhcpAdmission::Admitted;
}

}  // namespace quenvail::core
