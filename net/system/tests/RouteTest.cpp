// Route look-ups: how the kernel's answer becomes route information, and the own-address
// rule of FindRoute.

#include "net/system/NetUtil.Route.Linux.h"
#include "net/addr/tests/AddrTestHelper.h"

#include <gtest/gtest.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

using namespace quenvail::net;
using quenvail::net::testing::Addr;

namespace {

// Gives a prepared answer in place of the kernel's, so that the rule FindRoute adds on top of
// GetBestRoute can be tested without any network. A failure hands back a cleared record.
class TFixedRoute : public TRoute {
public:
    TRouteInfo Answer;
    bool Ok = true;
    bool GetBestRoute(const TIPAddr&, TRouteInfo& route) override {
        route = Ok ? Answer : TRouteInfo{};
        return Ok;
    }
};

}  // namespace

// One record is changed step by step, and each conversion sees the fields left by the steps before
// it.
TEST(RouteInfo, ConvertsTheKernelsAnswer) {
    netlink::TRouteRecord r;
    r.Family = AF_INET6;
    r.Type = RTN_UNICAST;
    r.Oif = 4;
    r.HasPrefSrc = true;
    r.PrefSrc = Addr("fe80::1");
    TRouteInfo onLink = RouteRecordToInfo(r, TAddrType::atIPv6);
    EXPECT_EQ(onLink.Kind, RouteKindOnLink);
    EXPECT_EQ(onLink.IfIndex, 4u);
    EXPECT_EQ(IPAddrToStr(onLink.Source), "fe80::1%4") << "a link-local source keeps its interface";
    // Without a gateway the next hop is the unspecified address, which is how an on-link route is
    // recognised.
    EXPECT_EQ(IPAddrToStr(onLink.NextHop), "::");

    r.HasGateway = true;
    r.Gateway = Addr("fe80::ff");
    r.PrefSrc = Addr("fd77::1");
    TRouteInfo gw = RouteRecordToInfo(r, TAddrType::atIPv6);
    EXPECT_EQ(gw.Kind, RouteKindGateway);
    // The link-local gateway takes its scope from the outgoing interface 4, while fd77::1 below is
    // not link-local and stays without one.
    EXPECT_EQ(IPAddrToStr(gw.NextHop), "fe80::ff%4");
    EXPECT_EQ(IPAddrToStr(gw.Source), "fd77::1");

    r.Type = RTN_LOCAL;
    // The gateway is still set here, so the local type must take precedence over it.
    EXPECT_EQ(RouteRecordToInfo(r, TAddrType::atIPv6).Kind, RouteKindLocal);
}

// FindRoute treats a target as local when it equals the source the route would use. The prepared
// answer says on-link through interface 3, and the result must say local with interface 0.
TEST(RouteInfo, TreatsOwnAddressesAsLocal) {
    TFixedRoute route;
    route.Answer.Kind = RouteKindOnLink;
    route.Answer.IfIndex = 3;
    route.Answer.Source = Addr("10.77.1.1");
    TRouteInfo info;
    ASSERT_TRUE(route.FindRoute(Addr("10.77.1.1"), info));
    EXPECT_EQ(info.Kind, RouteKindLocal);
    EXPECT_EQ(info.IfIndex, 0u);
    EXPECT_TRUE(IsUnspecifiedAddr(info.NextHop));
    EXPECT_EQ(IPAddrToStr(info.Source), "10.77.1.1");

    // A loopback route: the target becomes the source.
    route.Answer.Kind = RouteKindLocal;
    route.Answer.Source = Addr("127.0.0.1");
    ASSERT_TRUE(route.FindRoute(Addr("127.0.0.9"), info));
    EXPECT_EQ(IPAddrToStr(info.Source), "127.0.0.9");
    EXPECT_EQ(info.IfIndex, 0u);

    // A neighbour is neither local nor equal to the source, so the answer passes through
    // unchanged.
    route.Answer.Kind = RouteKindOnLink;
    route.Answer.Source = Addr("10.77.1.1");
    ASSERT_TRUE(route.FindRoute(Addr("10.77.1.2"), info));
    EXPECT_EQ(info.Kind, RouteKindOnLink);
    EXPECT_EQ(info.IfIndex, 3u);

    route.Ok = false;
    EXPECT_FALSE(route.FindRoute(Addr("10.77.1.2"), info));
    // The record held interface 3 from the call before, so 0 shows that a failure clears it.
    EXPECT_EQ(info.IfIndex, 0u);
}

TEST(PlatformRoute, AnswersForLoopbackAndRefusesWhatHasNoRoute) {
    // Route look-ups send nothing.
    auto route = NewPlatformRoute();
    TRouteInfo info;
    ASSERT_TRUE(route->FindRoute(Addr("127.0.0.1"), info));
    EXPECT_EQ(info.Kind, RouteKindLocal);
    EXPECT_EQ(IPAddrToStr(info.Source), "127.0.0.1");
    ASSERT_TRUE(route->GetBestRoute(Addr("127.0.0.1"), info));
    EXPECT_EQ(info.Kind, RouteKindLocal) << "the loopback route itself is local";
    // Linux gives the loopback interface index 1. GetBestRoute reports it, whereas FindRoute drops
    // the interface of own addresses.
    EXPECT_EQ(info.IfIndex, 1u);
    // An IPv6 link-local target on an interface that does not exist.
    info.IfIndex = 99;
    EXPECT_FALSE(route->GetBestRoute(Addr("fe80::1%2147483000"), info));
    EXPECT_EQ(info.IfIndex, 0u) << "a failed query leaves the record cleared";
}
