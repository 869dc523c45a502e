// Which clients the DHCP listener takes requests for: a table of addresses and MACs
// against a scope of the subnet, of user ranges, and of none.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/probe/Core.DHCP.Scope.h"

using namespace quenvail::core;
using namespace quenvail::net;

namespace {

TIPAddr V4(const std::string& text) {
    TIPAddr addr;
    EXPECT_TRUE(TryStrToIPAddr(text, addr)) << text;
    return addr;
}

uint32_t HostOrder(const std::string& text) { return NetToHostLong(V4(text).V4); }

TEST(DhcpScope, AdmitsOnlyClientsTheProgramWouldKeep) {
    const THWAddr device{{0x02, 0x77, 0x00, 0x00, 0xcc, 0x01}};
    const THWAddr vendor{{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}};
    const TDhcpScope any;
    const TDhcpScope subnet{{{HostOrder("192.168.1.1"), HostOrder("192.168.1.254")}}};
    const TDhcpScope ranges{
        {{HostOrder("10.1.0.10"), HostOrder("10.1.0.20")}, {HostOrder("172.16.5.0"), HostOrder("172.16.6.255")}}};
    struct Case {
        const char* addr;
        THWAddr mac;
        const TDhcpScope& scope;
        TDhcpAdmission expected;
    };
    const std::vector<Case> cases = {
        {"192.168.1.20", device, subnet, TDhcpAdmission::Admitted},
        {"192.168.1.20", vendor, any, TDhcpAdmission::Admitted},
        {"10.200.3.4", device, any, TDhcpAdmission::Admitted},
        {"172.31.255.254", device, any, TDhcpAdmission::Admitted},
        {"10.1.0.10", device, ranges, TDhcpAdmission::Admitted},
        {"172.16.5.255", device, ranges, TDhcpAdmission::NotHostAddress},
        {"172.16.6.1", device, ranges, TDhcpAdmission::Admitted},
        // Addresses no scan probes.
        {"255.255.255.255", device, any, TDhcpAdmission::NotHostAddress},
        {"127.0.0.1", device, any, TDhcpAdmission::NotHostAddress},
        {"224.0.0.1", device, any, TDhcpAdmission::NotHostAddress},
        {"239.255.255.250", device, any, TDhcpAdmission::NotHostAddress},
        {"192.168.1.255", device, subnet, TDhcpAdmission::NotHostAddress},
        {"192.168.1.0", device, any, TDhcpAdmission::NotHostAddress},
        {"10.0.0.0", device, any, TDhcpAdmission::NotHostAddress},
        // Public and special-use addresses that the window would throw away.
        {"8.8.8.8", device, any, TDhcpAdmission::NotPrivate},
        {"203.0.113.7", device, subnet, TDhcpAdmission::NotPrivate},
        {"169.254.10.1", device, any, TDhcpAdmission::NotPrivate},
        {"172.32.0.1", device, any, TDhcpAdmission::NotPrivate},
        {"100.64.0.1", device, any, TDhcpAdmission::NotPrivate},
        // Private, but not what is scanned.
        {"192.168.2.20", device, subnet, TDhcpAdmission::OutsideScope},
        {"10.1.0.21", device, ranges, TDhcpAdmission::OutsideScope},
        {"192.168.1.20", device, ranges, TDhcpAdmission::OutsideScope},
        // MACs of no device.
        {"192.168.1.20", BroadcastHWAddr, subnet, TDhcpAdmission::NotUnicastMac},
        {"192.168.1.20", ZeroHWAddr, subnet, TDhcpAdmission::NotUnicastMac},
        {"192.168.1.20", THWAddr{{0x01, 0x00, 0x5e, 0x00, 0x00, 0x01}}, subnet, TDhcpAdmission::NotUnicastMac},
        {"192.168.1.20", THWAddr{{0x33, 0x33, 0x00, 0x00, 0x00, 0x01}}, subnet, TDhcpAdmission::NotUnicastMac},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.addr) + " " + HWAddrToStr(c.mac, ':'));
        EXPECT_EQ(AdmitDhcpRequest({V4(c.addr), c.mac}, c.scope), c.expected);
    }
    // An IPv6 address never comes from the parser, and is refused all the same.
    TIPAddr v6;
    ASSERT_TRUE(TryStrToIPAddr("fd00::1", v6));
    EXPECT_EQ(AdmitDhcpRequest({v6, device}, any), TDhcpAdmission::NotHostAddress);
}

}  // namespace
