// Route look-ups inside a lab host, against `ip -j route get`.

#include "net/system/NetUtil.Interfaces.Linux.h"
#include "net/addr/tests/AddrTestHelper.h"
#include "net/system/NetUtil.Route.h"

#include "tests/netns/NetnsLab.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quenvail::net;
using quenvail::net::testing::Addr;
using namespace quenvail::testsupport;

namespace {

// "TARGET TYPE DEV GATEWAY PREFSRC" from `ip -j route get`, "-" for what it does not say.
constexpr const char* kRouteOracle = R"PY(
import json, subprocess, sys
for t in sys.argv[1:]:
    r = json.loads(subprocess.check_output(["ip", "-j", "route", "get", t]))[0]
    print(t, r.get("type", "unicast"), r.get("dev", "-"), r.get("gateway", "-"), r.get("prefsrc", "-"))
)PY";

}  // namespace

// Builds one text line for each target in the format of the oracle script and compares the two
// texts as a whole, so the order of targets and the "-" placeholders must match exactly. FindRoute
// is then checked on its own, because it reports own addresses differently from ip.
TEST(NetnsRoutes, AgreesWithIpRouteGet) {
    QV_REQUIRE_NETNS();
    if (!NetnsLab::Ipv6Available()) GTEST_SKIP() << "needs IPv6";
    NetnsLab lab;
    lab.AddHost("a");
    lab.AddHost("r");
    lab.Link({"a", {"10.77.1.1/24", "fd77:1::1/64"}}, {"r", {"10.77.1.2/24", "fd77:1::2/64"}});
    // Gateways inside the lab only.
    ASSERT_NO_FATAL_FAILURE(RunIp(lab, "a", {"route", "add", "default", "via", "10.77.1.2"}));
    ASSERT_NO_FATAL_FAILURE(RunIp(lab, "a", {"-6", "route", "add", "default", "via", "fd77:1::2"}));
    // Covers an own address, an on-link peer and a target behind the gateway in both families, and
    // the IPv4 loopback.
    const std::vector<std::string> targets = {"10.77.1.1", "10.77.1.2", "10.77.9.9", "127.0.0.1",
                                              "fd77:1::1", "fd77:1::2", "fd77:9::9"};
    std::vector<std::string> argv = {kPython3, "-c", kRouteOracle};
    // Arguments after the script text reach it as sys.argv[1:], so it prints the targets in this
    // same order.
    argv.insert(argv.end(), targets.begin(), targets.end());
    const ExecResult oracle = lab.Exec("a", argv);
    ASSERT_TRUE(oracle.Ok()) << oracle.Describe();

    lab.RunIn("a", [&] {
        std::ostringstream ours;
        auto route = NewPlatformRoute();
        for (const auto& t : targets) {
            TRouteInfo info;
            ASSERT_TRUE(route->GetBestRoute(Addr(t), info)) << t;
            // ip calls both on-link and gateway routes unicast, so the text cannot tell them
            // apart; the two checks on NextHop below do that.
            const char* type = info.Kind == RouteKindLocal ? "local" : "unicast";
            ours << t << " " << type << " " << TPlatformIfItem::IndexToName(info.IfIndex) << " "
                 << (IsUnspecifiedAddr(info.NextHop) ? "-" : IPAddrToStr(info.NextHop)) << " "
                 << (IsUnspecifiedAddr(info.Source) ? "-" : IPAddrToStr(info.Source)) << "\n";
            if (info.Kind == RouteKindGateway) {
                EXPECT_FALSE(IsUnspecifiedAddr(info.NextHop)) << t;
            }
            if (info.Kind == RouteKindOnLink) {
                EXPECT_TRUE(IsUnspecifiedAddr(info.NextHop)) << t;
            }
        }
        EXPECT_EQ(ours.str(), oracle.out);

        // FindRoute: own addresses are this computer, with no interface.
        for (const char* own : {"10.77.1.1", "fd77:1::1"}) {
            TRouteInfo info;
            ASSERT_TRUE(route->FindRoute(Addr(own), info));
            EXPECT_EQ(info.Kind, RouteKindLocal);
            EXPECT_EQ(info.IfIndex, 0u);
            EXPECT_EQ(IPAddrToStr(info.Source), own);
        }
        // A target behind the gateway is not an own address, so FindRoute must keep its interface
        // and next hop.
        TRouteInfo info;
        ASSERT_TRUE(route->FindRoute(Addr("10.77.9.9"), info));
        EXPECT_EQ(info.Kind, RouteKindGateway);
        EXPECT_EQ(info.IfIndex, TPlatformIfItem::NameToIndex("eth0"));
        EXPECT_EQ(IPAddrToStr(info.NextHop), "10.77.1.2");
    });
    // Without a default route there is no route.
    lab.RunIn("r", [&] {
        TRouteInfo info;
        EXPECT_FALSE(NewPlatformRoute()->FindRoute(Addr("10.99.0.1"), info));
    });
}
