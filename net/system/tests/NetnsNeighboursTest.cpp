// The neighbour table inside a lab host, against entries made with `ip neigh`, and
// neighbour resolution of on-link and other targets.

#include "net/system/NetUtil.Echo.Linux.h"
#include "net/addr/tests/AddrTestHelper.h"
#include "net/system/NetUtil.Interfaces.Linux.h"
#include "net/system/NetUtil.PhysMap.h"

#include "tests/netns/NetnsLab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

using namespace quenvail::net;
using quenvail::net::testing::Addr;
using namespace quenvail::testsupport;

namespace {

// "ADDRESS CONFIRMED-SECONDS" for each entry `ip -s -j neigh` shows with a MAC.
constexpr const char* kNeighOracle = R"PY(
import json, subprocess
for n in json.loads(subprocess.check_output(["ip", "-s", "-j", "neigh", "show", "dev", "eth0"]) or "[]"):
    print(n["dst"], n.get("confirmed", -1))
)PY";


}  // namespace

// Plants neighbour entries in host a with ip neigh, asks ip for their ages, then checks that a
// single look-up, ResolveHWAddr and a full table listing agree with what was planted. Hosts b and
// c only give a its two links; none of the planted addresses belongs to a host.
TEST(NetnsNeighbours, ReportsResolvedEntriesWithTheirKindAndAge) {
    QV_REQUIRE_NETNS();
    if (!NetnsLab::Ipv6Available()) GTEST_SKIP() << "needs IPv6";
    NetnsLab lab;
    lab.AddHost("a");
    lab.AddHost("b");
    lab.AddHost("c");
    lab.Link({"a", {"10.77.1.1/24", "fd77:1::1/64"}, "eth0"}, {"b", {"10.77.1.2/24"}});
    lab.Link({"a", {"10.77.2.1/24"}, "eth1"}, {"c", {"10.77.2.2/24"}});
    const std::vector<std::vector<std::string>> entries = {
        {"10.77.1.10", "lladdr", "02:77:00:00:aa:10", "dev", "eth0", "nud", "permanent"},
        {"10.77.1.11", "lladdr", "02:77:00:00:aa:11", "dev", "eth0", "nud", "stale"},
        {"10.77.1.12", "lladdr", "02:77:00:00:aa:12", "dev", "eth0", "nud", "reachable"},
        {"10.77.1.13", "dev", "eth0", "nud", "incomplete"},
        {"10.77.1.14", "dev", "eth0", "nud", "failed"},
        {"10.77.1.15", "lladdr", "01:00:5e:00:00:15", "dev", "eth0", "nud", "permanent"},
        {"10.77.1.16", "lladdr", "ff:ff:ff:ff:ff:ff", "dev", "eth0", "nud", "permanent"},
        {"10.77.1.20", "lladdr", "02:77:00:00:aa:20", "dev", "eth0", "nud", "permanent"},
        {"10.77.1.20", "lladdr", "02:77:00:00:bb:20", "dev", "eth1", "nud", "permanent"},
        {"fd77:1::11", "lladdr", "02:77:00:00:aa:31", "dev", "eth0", "nud", "stale"},
    };
    for (const auto& e : entries) {
        std::vector<std::string> args = {"neigh", "add"};
        args.insert(args.end(), e.begin(), e.end());
        // A fatal assertion inside a helper only returns from that helper, so the wrapper is
        // needed to stop the test when an entry could not be added.
        ASSERT_NO_FATAL_FAILURE(RunIp(lab, "a", args));
    }
    // The ages are read before the look-ups, so an entry can only have grown older by the time the
    // code under test sees it. The script asks about eth0 alone, so the eth1 entry has no age
    // here.
    const ExecResult oracle = lab.Exec("a", {kPython3, "-c", kNeighOracle});
    ASSERT_TRUE(oracle.Ok()) << oracle.Describe();
    std::map<std::string, int64_t> confirmedSeconds;
    std::istringstream in(oracle.out);
    // Reads pairs of address and seconds; -1 stands for an entry without a confirmed time.
    for (std::string addr; in >> addr;) in >> confirmedSeconds[addr];
    // The age check below skips addresses that are not in this map, so an empty map would pass
    // unnoticed without this line.
    ASSERT_EQ(confirmedSeconds.count("10.77.1.11"), 1u) << oracle.out;

    lab.RunIn("a", [&] {
        // Interface indexes belong to a network namespace, so the names are looked up inside the
        // host and not before RunIn.
        const uint32_t eth1 = TPlatformIfItem::NameToIndex("eth1");
        const uint32_t eth0 = TPlatformIfItem::NameToIndex("eth0");
        struct Case {
            const char* addr;
            uint32_t ifIndex;
            bool found;
            const char* mac;
            uint8_t kind;
        } cases[] = {
            {"10.77.1.10", 0, true, "02:77:00:00:AA:10", PhysKindPermanent},
            {"10.77.1.11", 0, true, "02:77:00:00:AA:11", PhysKindStale},
            {"10.77.1.12", eth0, true, "02:77:00:00:AA:12", PhysKindReachable},
            {"10.77.1.12", eth1, false, "", 0},
            {"10.77.1.13", 0, false, "", 0},  // incomplete
            {"10.77.1.14", 0, false, "", 0},  // failed
            {"10.77.1.15", 0, false, "", 0},  // multicast MAC
            {"10.77.1.16", 0, false, "", 0},  // broadcast MAC
            {"10.77.1.20", 0, false, "", 0},  // two interfaces disagree
            {"10.77.1.20", eth1, true, "02:77:00:00:BB:20", PhysKindPermanent},
            {"fd77:1::11", 0, true, "02:77:00:00:AA:31", PhysKindStale},
        };
        for (const auto& c : cases) {
            THWAddr mac{};
            int32_t age = 0;
            uint8_t kind = 0;
            EXPECT_EQ(FindInNeighbourTable(Addr(c.addr), c.ifIndex, 1, mac, age, kind), c.found) << c.addr;
            // The MACs were planted in lower case and are expected in capitals, as HWAddrToStr
            // prints them. A miss must leave the all-zero address.
            EXPECT_EQ(HWAddrToStr(mac, ':'), c.found ? c.mac : "00:00:00:00:00:00") << c.addr;
            EXPECT_EQ(kind, c.kind) << c.addr;
            if (!c.found) continue;
            // A permanent entry has age 0, whatever confirmed time ip shows for it.
            if (kind == PhysKindPermanent) {
                EXPECT_EQ(age, 0) << c.addr;
            } else if (confirmedSeconds.count(c.addr) && confirmedSeconds[c.addr] >= 0) {
                // ip prints whole seconds; ours are milliseconds read a moment later.
                EXPECT_GE(age, confirmedSeconds[c.addr] * 1000) << c.addr;
                // When ip prints 5, the real age may be almost 6 seconds and grows until it is
                // read here, so 5000 up to but not including 7000 ms is accepted.
                EXPECT_LT(age, (confirmedSeconds[c.addr] + 2) * 1000) << c.addr;
            }
            // No lab host holds these addresses, so a positive answer has to come from the table
            // and not from a live reply.
            THWAddr same{};
            EXPECT_TRUE(ResolveHWAddr(Addr(c.addr), same, c.ifIndex));
            EXPECT_EQ(same, mac);
        }

        // The whole IPv4 table as the DHCP listener reads it.
        auto table = NewPlatformPhysMap();
        // The family is set before Refresh so that the listing leaves out the planted fd77:1::11.
        table->Family = TAddrType::atIPv4;
        table->Refresh();
        std::multiset<std::string> seen;
        for (size_t i = 0; i < table->Count(); ++i) {
            seen.insert(IPAddrToStr((*table)[i].Addr));
            EXPECT_TRUE(IsUnicastHWAddr((*table)[i].HWAddr));
        }
        // Nine IPv4 entries were added and five remain: the incomplete and failed ones and those
        // with a multicast or broadcast MAC are dropped.
        EXPECT_EQ(seen, (std::multiset<std::string>{"10.77.1.10", "10.77.1.11", "10.77.1.12", "10.77.1.20", "10.77.1.20"}));
    });
}

// Goes through the outcomes of ResolveNeighbour: resolved, no route, failed and timeout. The calls
// share one mac variable, so a failure must also clear what an earlier success left there.
TEST(NetnsNeighbours, ResolvesAnOnLinkPeerAndExplainsWhyOthersCannotBe) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    lab.AddHost("a");
    lab.AddHost("b");
    // The MAC of b is fixed so that the resolved address can be compared with a known value.
    lab.Link({"a", {"10.77.1.1/24"}}, {"b", {"10.77.1.2/24"}, "eth0", "02:77:00:00:aa:02"});
    ASSERT_NO_FATAL_FAILURE(RunIp(lab, "a", {"route", "add", "10.77.9.0/24", "via", "10.77.1.2"}));
    lab.RunIn("a", [&] {
        auto ping = NewPlatformPing();
        THWAddr mac{};
        EXPECT_EQ(ping->ResolveNeighbour(Addr("10.77.1.2"), 1000, mac), NeighbourResolved);
        EXPECT_EQ(HWAddrToStr(mac, ':'), "02:77:00:00:AA:02");
        EXPECT_EQ(ping->ResolveNeighbour(Addr("10.77.1.2"), 1000, mac), NeighbourResolved) << "already known";
        EXPECT_EQ(ping->ResolveNeighbour(Addr("10.77.9.9"), 1000, mac), NeighbourNoRoute) << "behind a gateway";
        EXPECT_EQ(ping->ResolveNeighbour(Addr("10.99.0.1"), 1000, mac), NeighbourNoRoute) << "no route at all";
        EXPECT_EQ(ping->ResolveNeighbour(Addr("10.77.1.1"), 1000, mac), NeighbourFailed) << "our own address";
        // Taken from the steady clock, so that a change of the system time cannot disturb the
        // measurement.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ping->ResolveNeighbour(Addr("10.77.1.99"), 100, mac), NeighbourTimeout);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
        EXPECT_EQ(mac, ZeroHWAddr);
        EXPECT_FALSE(ping->ProbeHWAddr(Addr("10.77.9.9"), 0, mac)) << "nothing is sent off the link";
    });
}
