// What the probe batch of one host sets up before any exchange: which clients it makes for
// a target and a route, in which order, with which settings; and that Start sends nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/probe/Core.ThreadPool.h"
#include "net/dns/Wirelo.Dns.Async.h"
#include "net/http/Wirelo.Http.Async.h"
#include "net/netbios/Wirelo.NetBios.Async.h"
#include "net/snmp/Wirelo.Snmp.Async.h"
#include "net/sockets/Wirelo.Async.h"

using namespace quenvail::core;
using namespace quenvail::net;

namespace {

// A text that does not parse is recorded as a failure, but the test goes on: ASSERT_TRUE cannot be
// used in a function that returns a value.
TIPAddr V4(const char* text) {
    TIPAddr addr{};
    EXPECT_TRUE(TryStrToIPAddr(text, addr)) << text;
    return addr;
}

TRouteInfo Route(uint8_t kind, const char* source) {
    TRouteInfo route;
    route.Kind = kind;
    route.IfIndex = 7;
    route.Source = V4(source);
    return route;
}

// The expected value for a client's server list, compared as a whole endpoint; the defaults fit
// IPv4, so only the IPv6 cases pass the family flag and a scope.
TEndpoint Udp(const char* address, uint16_t port, bool ipv6 = false, uint32_t scope = 0) {
    TEndpoint endpoint;
    endpoint.IsIPv6 = ipv6;
    endpoint.Address = address;
    endpoint.Port = port;
    endpoint.ScopeId = scope;
    return endpoint;
}

// Counts requests, not clients: the web client alone adds three.
size_t PendingOf(const TProbeBatch& batch) {
    size_t total = 0;
    for (const auto& manager : batch.Managers()) total += manager->PendingCount();
    return total;
}

}  // namespace

// The fullest case: an echo reply, an on-link IPv4 route with a source, and more DNS servers than
// the batch has clients for.
TEST(ProbeBatch, AnOnLinkHostThatAnsweredGetsEveryProbeWithItsSettings) {
    TProbeBatch batch;
    const std::vector<TIPAddr> servers = {V4("10.77.9.53"), V4("10.77.9.54"), V4("10.77.9.55")};
    batch.Start(V4("10.77.9.20"), true, Route(RouteKindOnLink, "10.77.9.1"), servers);

    // Creation order, which is also the order of service and the reverse of freeing.
    const std::vector<const TWireloAsyncRequestManager*> expected = {
        batch.NetBiosClient, batch.MdnsClient, batch.LlmnrClient, batch.DnsClients[0],
        batch.DnsClients[1], batch.SnmpClient, batch.HttpClient};
    // Compares the owning list with the named members by pointer, which proves both the order and
    // that each member points into that list.
    std::vector<const TWireloAsyncRequestManager*> made;
    for (const auto& manager : batch.Managers()) made.push_back(manager.get());
    ASSERT_EQ(made, expected);
    // Equal lists could still hold a null in the same place, and the checks below dereference
    // these clients.
    for (const auto* client : made) ASSERT_NE(client, nullptr);

    EXPECT_EQ(batch.NetBiosClient->Timeout, 1000);

    EXPECT_EQ(batch.MdnsClient->Mode, TWireloDnsMode::dmMdns);
    EXPECT_EQ(batch.MdnsClient->Timeout, 1000);
    EXPECT_EQ(batch.MdnsClient->MaxReplies, 1);
    // The mDNS query is addressed to the target itself, unlike LLMNR below, which goes to a
    // multicast group and therefore needs the route's source as its interface address.
    EXPECT_EQ(batch.MdnsClient->Servers, TEndpointArray{Udp("10.77.9.20", 5353)});

    EXPECT_EQ(batch.LlmnrClient->Mode, TWireloDnsMode::dmLlmnr);
    EXPECT_EQ(batch.LlmnrClient->InterfaceAddress, "10.77.9.1");
    EXPECT_EQ(batch.LlmnrClient->Servers, TEndpointArray{Udp("224.0.0.252", 5355)});
    EXPECT_EQ(batch.LlmnrClient->Timeout, 1000);  // the mode's own

    // Only the first two servers, each on a client of its own, port 53.
    for (size_t i = 0; i < 2; ++i) {
        const TWireloDnsAsync& dns = *batch.DnsClients[i];
        EXPECT_EQ(dns.Mode, TWireloDnsMode::dmDns);
        EXPECT_EQ(dns.Timeout, 500);
        EXPECT_FALSE(dns.TcpFallback);
        EXPECT_EQ(dns.Servers, TEndpointArray{Udp(i == 0 ? "10.77.9.53" : "10.77.9.54", 53)});
    }

    EXPECT_EQ(batch.SnmpClient->Version, TWireloSnmpVersion::svV1);
    EXPECT_EQ(batch.SnmpClient->Community, "public");
    EXPECT_EQ(batch.SnmpClient->Timeout, 1000);
    // With 1000 ms for each attempt, a silent host holds the SNMP get for about 2 s.
    EXPECT_EQ(batch.SnmpClient->Attempts, 2);  // one retry

    EXPECT_EQ(batch.HttpClient->ConnectTimeout, 1000);
    EXPECT_EQ(batch.HttpClient->Timeout, 2000);
    EXPECT_EQ(batch.HttpClient->TotalTimeout, 4000);
    EXPECT_EQ(batch.HttpClient->MaxBodySize, 262144);
    EXPECT_EQ(batch.HttpClient->UserAgent, kProbeUserAgent);

    // One request per probe, three for the web; queued only: no socket exists before the
    // first Tick.
    EXPECT_EQ(batch.HttpClient->PendingCount(), 3u);
    // NetBIOS, mDNS, LLMNR, SNMP and the two DNS clients hold one request each, which makes 6; the
    // web client's 3 bring it to 9.
    EXPECT_EQ(PendingOf(batch), 9u);
    EXPECT_EQ(batch.Engine().HandleCount(), 0u);

    // Nothing answered yet.
    EXPECT_EQ(batch.DnsName(), "");
    // Both outputs start with values other than the expected ones, so the checks show that
    // FindWebPort resets them even when it returns false.
    uint16_t port = 1;
    std::string title = "x";
    EXPECT_FALSE(batch.FindWebPort(port, title));
    EXPECT_EQ(port, 0);
    EXPECT_EQ(title, "");
}

TEST(ProbeBatch, WhichProbesATargetGets) {
    TIPAddr v6{};
    ASSERT_TRUE(TryStrToIPAddr("fd77:9::20", v6));
    TIPAddr linkLocal{};
    ASSERT_TRUE(TryStrToIPAddr("fe80::77:20", linkLocal));
    // The scope is set by hand because the address text carries none; the last case expects this 7
    // in its mDNS endpoint.
    linkLocal.ScopeId = 7;
    const TRouteInfo onLink = Route(RouteKindOnLink, "10.77.9.1");
    const TRouteInfo v6OnLink = [] {
        TRouteInfo route;
        route.Kind = RouteKindOnLink;
        route.IfIndex = 7;
        EXPECT_TRUE(TryStrToIPAddr("fd77:9::1", route.Source));
        return route;
    }();
    const std::vector<TIPAddr> one = {V4("10.77.9.53")};
    const std::vector<TIPAddr> none;

    // The servers member is a reference, so it relies on the vectors above outliving the table.
    struct Case {
        const char* name;
        TIPAddr target;
        bool pingAnswered;
        TRouteInfo route;
        const std::vector<TIPAddr>& servers;
        bool llmnr;
        size_t dnsClients;
        bool http;
        TEndpoint mdnsServer;
    };
    // Read together, the rows show that LLMNR needs an on-link route, a source and an IPv4 target,
    // and that losing one of them drops the client. The web client follows the echo flag, and the
    // DNS clients follow the server list.
    const Case cases[] = {
        {"on-link IPv4, one server, echo answered", V4("10.77.9.20"), true, onLink, one, true, 1, true,
         Udp("10.77.9.20", 5353)},
        {"echo not answered: no web probe", V4("10.77.9.20"), false, onLink, one, true, 1, false,
         Udp("10.77.9.20", 5353)},
        {"no DNS server: no reverse DNS", V4("10.77.9.20"), true, onLink, none, true, 0, true,
         Udp("10.77.9.20", 5353)},
        {"via a gateway: no LLMNR", V4("10.77.8.20"), true, Route(RouteKindGateway, "10.77.9.1"), one, false, 1,
         true, Udp("10.77.8.20", 5353)},
        {"own address: no LLMNR", V4("10.77.9.1"), true, Route(RouteKindLocal, "10.77.9.1"), one, false, 1, true,
         Udp("10.77.9.1", 5353)},
        {"on-link without a source: no LLMNR", V4("10.77.9.20"), true, Route(RouteKindOnLink, "0.0.0.0"), one,
         false, 1, true, Udp("10.77.9.20", 5353)},
        {"no route (kind 2, all zero): no LLMNR, no DNS", V4("10.77.9.20"), true, [] {
             // Built without Route, which would set index 7; the interface and source keep their
             // defaults. The missing DNS client in this row comes from the empty server list.
             TRouteInfo route;
             route.Kind = RouteKindGateway;
             return route;
         }(),
         none, false, 0, true, Udp("10.77.9.20", 5353)},
        {"IPv6: no LLMNR", v6, true, v6OnLink, one, false, 1, true, Udp("fd77:9::20", 5353, true)},
        {"IPv6 link-local keeps its scope", linkLocal, false, v6OnLink, none, false, 0, false,
         Udp("fe80::77:20", 5353, true, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TProbeBatch batch;
        batch.Start(c.target, c.pingAnswered, c.route, c.servers);
        EXPECT_EQ(batch.LlmnrClient != nullptr, c.llmnr);
        EXPECT_EQ(batch.DnsClients[0] != nullptr, c.dnsClients >= 1);
        EXPECT_EQ(batch.DnsClients[1] != nullptr, c.dnsClients >= 2);
        EXPECT_EQ(batch.HttpClient != nullptr, c.http);
        // These three clients are expected in every row. A null here ends the whole test, so the
        // rows after it do not run.
        ASSERT_NE(batch.NetBiosClient, nullptr);
        ASSERT_NE(batch.SnmpClient, nullptr);
        ASSERT_NE(batch.MdnsClient, nullptr);
        EXPECT_EQ(batch.MdnsClient->Servers, TEndpointArray{c.mdnsServer});
        // The 3 stands for NetBIOS, SNMP and mDNS. The first row gives 3 + 1 + 1 + 1 = 6 clients,
        // the last one just 3.
        const size_t clients = 3 + (c.llmnr ? 1 : 0) + c.dnsClients + (c.http ? 1 : 0);
        EXPECT_EQ(batch.Managers().size(), clients);
        // The web client is already counted once, so its other two requests are added: 6 clients
        // hold 8 requests in the first row.
        EXPECT_EQ(PendingOf(batch), clients + (c.http ? 2 : 0));
        EXPECT_EQ(batch.Engine().HandleCount(), 0u);
    }
}

// The server is IPv6 while the target is IPv4, so the endpoint must take its family from the
// server. Scope 9 differs from the route's index 7, which would expose a scope copied from the
// route.
TEST(ProbeBatch, AnIPv6ServerKeepsItsScope) {
    TIPAddr server{};
    ASSERT_TRUE(TryStrToIPAddr("fe80::53", server));
    server.ScopeId = 9;
    TProbeBatch batch;
    batch.Start(V4("10.77.9.20"), false, Route(RouteKindOnLink, "10.77.9.1"), std::vector<TIPAddr>{server});
    ASSERT_NE(batch.DnsClients[0], nullptr);
    EXPECT_EQ(batch.DnsClients[0]->Servers, TEndpointArray{Udp("fe80::53", 53, true, 9)});
}

// Start is not called; the names are written straight into the slots. Filling the second slot
// first shows that an empty first slot is passed over, and that the first server's name wins even
// when it arrives later.
TEST(ProbeBatch, TheDnsNameIsTheFirstServersElseTheSecond) {
    TProbeBatch batch;
    EXPECT_EQ(batch.DnsName(), "");
    batch.DnsNames[1] = "second";
    EXPECT_EQ(batch.DnsName(), "second");
    batch.DnsNames[0] = "first";
    EXPECT_EQ(batch.DnsName(), "first");
}
