// The adapter list inside a lab host, checked against what `ip -j` says about the same
// namespace: only the veths that are up, with their MACs, addresses, masks, gateways, and
// the namespace's resolv.conf servers; names and alternative names to indexes.

#include "net/system/NetUtil.Interfaces.Linux.h"

#include "tests/netns/ChildTest.h"
#include "tests/netns/NetnsLab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace quenvail::net;
using namespace quenvail::testsupport;

namespace {

// What `ip -j` reports for the links in `names`, in the form AdapterLines prints.
constexpr const char* kIpOracle = R"PY(
import json, subprocess, sys
names = set(sys.argv[1].split(","))
run = lambda *a: json.loads(subprocess.check_output(["ip", "-j"] + list(a)) or "[]")
for link in run("addr"):
    n = link["ifname"]
    if n not in names:
        continue
    print("link %s %d %s" % (n, link["ifindex"], link["address"]))
    for a in link.get("addr_info", []):
        if a["family"] == "inet":
            print("v4 %s %s/%d" % (n, a["local"], a["prefixlen"]))
        elif a["family"] == "inet6":
            print("v6 %s %s" % (n, a["local"]))
for r in run("-4", "route", "show", "default") + run("-6", "route", "show", "default"):
    if r.get("dev") in names and "gateway" in r:
        print("gw %s %s" % (r["dev"], r["gateway"]))
)PY";

// Brings HWAddrToStr's upper-case hex digits to the lower case `ip` prints, so that MACs compare
// as text. The lambda takes unsigned char because std::tolower is undefined for negative char
// values.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Renders the list in the exact wording of kIpOracle's print calls, so a change to one format
// needs the same change in the other. A multiset ignores the order of adapters and addresses, yet
// still counts a line that turns up twice.
std::multiset<std::string> AdapterLines(const TIfList& list) {
    std::multiset<std::string> lines;
    for (const auto& item : list) {
        const std::string& n = item->Name;
        lines.insert("link " + n + " " + std::to_string(item->IfIndex) + " " + Lower(HWAddrToStr(item->HWAddr, ':')));
        for (size_t i = 0; i < item->IPv4Addrs.size() && i < item->IPv4Masks.size(); ++i)
            lines.insert("v4 " + n + " " + IPv4ToStr(item->IPv4Addrs[i]) + "/" + std::to_string(MaskBitCount(item->IPv4Masks[i])));
        for (const auto& a : item->IPv6Addrs) lines.insert("v6 " + n + " " + IPv6ToStr(a));
        for (const auto& g : item->Gateways) lines.insert("gw " + n + " " + IPAddrToStr(g));
    }
    return lines;
}

// Splits the oracle's output into the same kind of multiset as AdapterLines, so the two compare
// directly with ==.
std::multiset<std::string> Lines(const std::string& text) {
    std::multiset<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.insert(line);
    return lines;
}

// client: eth0 and eth1 up, eth2 administratively down, eth3 up with its peer down.
void BuildClient(NetnsLab& lab) {
    // GTEST_SKIP returns from this function only, and ASSERT_NO_FATAL_FAILURE does not stop on a
    // skip, so callers must test IsSkipped() before they use the lab.
    if (!NetnsLab::Ipv6Available()) GTEST_SKIP() << "needs IPv6";
    lab.AddHost("client");
    lab.AddHost("router");
    lab.AddHost("other");
    lab.Link({"client", {"10.77.1.1/24", "fd77:1::1/64"}, "eth0"}, {"router", {"10.77.1.2/24", "fd77:1::2/64"}, "eth0"});
    // Three prefix lengths on one link, so that a mask paired with the wrong address is noticed.
    lab.Link({"client", {"10.77.2.1/24", "10.77.3.1/25", "198.18.0.1/32"}, "eth1"}, {"other", {"10.77.2.2/24"}, "eth0"});
    lab.Link({"client", {"10.77.4.1/24"}, "eth2"}, {"other", {"10.77.4.2/24"}, "eth1"});
    lab.Link({"client", {"10.77.5.1/24"}, "eth3"}, {"other", {"10.77.5.2/24"}, "eth2"});
    ASSERT_NO_FATAL_FAILURE(RunIp(lab, "client", {"link", "set", "eth2", "down"}));
    // This eth2 belongs to "other" and is the far end of the client's eth3: that link stays
    // administratively up but loses its carrier.
    ASSERT_NO_FATAL_FAILURE(RunIp(lab, "other", {"link", "set", "eth2", "down"}));
    ASSERT_NO_FATAL_FAILURE(RunIp(lab, "client", {"link", "set", "eth1", "alias", "Second LAN"}));
    // Default routes to lab addresses only: nothing can leave the lab anyway.
    ASSERT_NO_FATAL_FAILURE(RunIp(lab, "client", {"route", "add", "default", "via", "10.77.1.2", "dev", "eth0"}));
    // A link-local next hop means something only on its own link, which is why the IPv6 route
    // below names eth0 as well.
    const std::string routerLinkLocal = lab.LinkLocal("router", "eth0");
    ASSERT_FALSE(routerLinkLocal.empty());
    ASSERT_NO_FATAL_FAILURE(RunIp(lab, "client", {"-6", "route", "add", "default", "via", routerLinkLocal, "dev", "eth0"}));
}

}  // namespace

TEST(NetnsInterfaces, ListsExactlyTheVethsThatAreUpAsIpReportsThem) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    ASSERT_NO_FATAL_FAILURE(BuildClient(lab));
    if (::testing::Test::IsSkipped()) return;

    // The oracle is limited to the two expected links while AdapterLines takes in the whole list,
    // so a wrongly listed eth2 or eth3 adds lines that `expected` lacks.
    const ExecResult oracle = lab.Exec("client", {kPython3, "-c", kIpOracle, "eth0,eth1"});
    ASSERT_TRUE(oracle.Ok()) << oracle.Describe();
    const auto expected = Lines(oracle.out);
    // Shows that the oracle saw the default route; otherwise a gateway missing on both sides would
    // still compare equal.
    ASSERT_EQ(expected.count("gw eth0 10.77.1.2"), 1u) << oracle.out;

    lab.RunIn("client", [&] {
        auto list = NewPlatformIfList();
        std::vector<std::string> names;
        for (const auto& item : *list) names.push_back(item->Name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"eth0", "eth1"})) << "not lo, not a link that is down";
        EXPECT_EQ(AdapterLines(*list), expected);

        for (const auto& item : *list) {
            // Both sides pass through HWAddrToStr, so the letter case of the lab's MAC string does
            // not matter.
            EXPECT_EQ(HWAddrToStr(item->HWAddr, ':'), HWAddrToStr(StrToHWAddrValue(lab.MacOf("client", item->Name)), ':'));
            EXPECT_EQ(item->FriendlyName, item->Name == "eth1" ? "Second LAN" : item->Name);
            EXPECT_EQ(item->ToString(), item->GetDisplayName()) << "a veth is not wireless";
            EXPECT_FALSE(item->IsWireless);
            EXPECT_TRUE(item->CountersValid);
            // Building the list leaves the servers unread; the child test below fills them with
            // RefreshDnsServers.
            EXPECT_TRUE(item->DnsServers.empty());
        }
        // Masks sit beside their addresses.
        const TIfItem& eth1 = list->FindOrAdd("eth1");
        // Must be an ASSERT, since the next lines index the vector. The masks are expected in the
        // order BuildClient gave the addresses: /24, /25, /32.
        ASSERT_EQ(eth1.IPv4Masks.size(), 3u);
        EXPECT_EQ(IPv4ToStr(eth1.IPv4Masks[0]), "255.255.255.0");
        EXPECT_EQ(IPv4ToStr(eth1.IPv4Masks[1]), "255.255.255.128");
        EXPECT_EQ(IPv4ToStr(eth1.IPv4Masks[2]), "255.255.255.255");
        // Both default routes go through eth0.
        EXPECT_TRUE(eth1.Gateways.empty());

        // Two reads in a row agree, with new items.
        auto again = NewPlatformIfList();
        EXPECT_EQ(AdapterLines(*again), AdapterLines(*list));
        // Both lists are alive here, so differing addresses cannot be a matter of reused memory.
        EXPECT_NE(&(*again)[0], &(*list)[0]);
    });
}

TEST(NetnsInterfaces, GivesEveryAdapterTheServersOfItsNamespacesResolvConf) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    ASSERT_NO_FATAL_FAILURE(BuildClient(lab));
    if (::testing::Test::IsSkipped()) return;
    // Covers a line that names no server, a zone given by name, a link-local server without a
    // zone, and a duplicate that must be reported once.
    lab.SetResolvConf("client",
                      "search lab\n"
                      "nameserver 10.77.1.53\n"
                      "nameserver fd77:1::53\n"
                      "nameserver fe80::53%eth0\n"
                      "nameserver fe80::54\n"
                      "nameserver 10.77.1.53\n");
    const ExecResult child = RunChildTest(lab, "client", "NetnsInterfaces.DISABLED_ChildDnsServers");
    ASSERT_TRUE(child.Ok()) << child.Describe() << child.out;

    // The indexes depend on the network namespace alone, so RunIn is enough for them; resolv.conf
    // is read by the child process.
    const uint32_t eth0 = lab.RunIn("client", [] { return TPlatformIfItem::NameToIndex("eth0"); });
    const uint32_t eth1 = lab.RunIn("client", [] { return TPlatformIfItem::NameToIndex("eth1"); });
    ASSERT_NE(eth0, 0u);
    std::vector<std::string> expected;
    // A written zone holds for both adapters, while a missing one becomes the adapter's own index.
    // With eth0 as 2 and eth1 as 3, both get fe80::53%2, but eth0 gets fe80::54%2 and eth1
    // fe80::54%3.
    for (const auto& [name, index] : {std::pair{"eth0", eth0}, std::pair{"eth1", eth1}}) {
        for (const std::string& server : {std::string("10.77.1.53"), std::string("fd77:1::53"),
                                         "fe80::53%" + std::to_string(eth0), "fe80::54%" + std::to_string(index)})
            expected.push_back(std::string("dns ") + name + " " + server);
    }
    std::vector<std::string> got = ChildResults(child);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << child.out;
}

// The child of GivesEveryAdapterTheServersOfItsNamespacesResolvConf.
TEST(NetnsInterfaces, DISABLED_ChildDnsServers) {
    // The string must match this test's full name and the one the parent passes to RunChildTest;
    // change them together.
    if (!IsChildFor("NetnsInterfaces.DISABLED_ChildDnsServers")) GTEST_SKIP() << "runs only as a child";
    auto list = NewPlatformIfList();
    list->RefreshDnsServers();
    for (const auto& item : *list)
        for (const auto& server : item->DnsServers) ChildReport("dns " + item->Name + " " + IPAddrToStr(server));
}

TEST(NetnsInterfaces, TranslatesNamesAndAlternativeNames) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    lab.AddHost("a");
    lab.AddHost("b");
    lab.Link({"a", {"10.77.1.1/24"}, "lan0"}, {"b", {"10.77.1.2/24"}});
    // 39 characters, whereas a Linux interface name holds at most 15, so a look-up limited to that
    // size cannot find it.
    const std::string longName = "qv-alternative-name-longer-than-fifteen";
    ASSERT_NO_FATAL_FAILURE(RunIp(lab, "a", {"link", "property", "add", "dev", "lan0", "altname", longName}));
    ASSERT_NO_FATAL_FAILURE(RunIp(lab, "a", {"link", "property", "add", "dev", "lan0", "altname", "lanalt"}));
    // Takes the index from sysfs, so NameToIndex is checked against a separate source. std::stoul
    // stops at the trailing newline.
    const ExecResult shown = lab.Exec("a", {"cat", "/sys/class/net/lan0/ifindex"});
    ASSERT_TRUE(shown.Ok()) << shown.Describe();
    const uint32_t index = static_cast<uint32_t>(std::stoul(shown.out));

    lab.RunIn("a", [&] {
        EXPECT_EQ(TPlatformIfItem::NameToIndex("lan0"), index);
        EXPECT_EQ(TPlatformIfItem::NameToIndex("lanalt"), index);
        EXPECT_EQ(TPlatformIfItem::NameToIndex(longName), index);
        // The way back gives the primary name, although two alternative names share the index.
        EXPECT_EQ(TPlatformIfItem::IndexToName(index), "lan0");
        EXPECT_EQ(TPlatformIfItem::NameToIndex("eth0"), 0u) << "b's interface is not in this namespace";
        // The address parser resolves zones by the same look-up.
        TIPAddr zoned{};
        ASSERT_TRUE(TryStrToIPAddr("fe80::2%lan0", zoned));
        EXPECT_EQ(zoned.ScopeId, index);
    });
}
