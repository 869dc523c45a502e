// A whole scan of a ten-host LAN (ProbeLab) with the default settings: 2 attempts, 128
// workers. The parent builds the lab, starts the peers and a capture on the switch, then
// runs the scan as a child test inside the scanner host (the scan must run on the main
// thread's dispatcher, and the child sees the scanner's resolv.conf). The child reports
// every result; the parent checks them against what each host should be, and the capture
// against what the probes may send.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/probe/Core.ScanDriver.h"
#include "core/probe/Core.ThreadPool.h"
#include "core/probe/tests/ProbeLab.h"
#include "net/addr/NetUtil.h"
#include "net/dns/Wirelo.Dns.Protocol.h"
#include "net/sockets/Wirelo.Async.h"
#include "net/system/NetUtil.Interfaces.h"
#include "net/system/NetUtil.Route.h"
#include "platform/rtl/Rtl.Tick.h"
#include "tests/netns/ChildTest.h"
#include "platform/rtl/Rtl.Text.h"

using namespace quenvail;
using namespace quenvail::testsupport;

namespace {

constexpr const char* kChildTest = "NetnsLanScan.DISABLED_ScanFromTheScanner";

// A name as one word of a report line.
std::string Hex(const std::string& bytes) { return bytes.empty() ? "-" : rtl::HexLower(bytes); }

std::string Unhex(const std::string& hex) {
    std::string out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// One worker's result as the child reports it.
struct Reported {
    std::string address;
    int flags = 0;
    std::string mac;
    int pingTime = -1;
    int webPort = 0;
    bool listed = false;
    std::string hostName;
};

struct ChildScan {
    std::map<std::string, Reported> results;  // by address
    size_t resultCount = 0;
    size_t peakWorkers = 0;
    long elapsedMs = -1;
    bool done = false;
};

ChildScan ParseChild(const ExecResult& child) {
    ChildScan scan;
    for (const std::string& line : ChildResults(child)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "result") {
            Reported r;
            std::string name;
            in >> r.address >> r.flags >> r.mac >> r.pingTime >> r.webPort >> r.listed >> name;
            r.hostName = Unhex(name);
            for (char& c : r.mac) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            scan.results[r.address] = r;
            ++scan.resultCount;
        } else if (kind == "scan") {
            in >> scan.done >> scan.elapsedMs >> scan.peakWorkers;
        }
    }
    return scan;
}

bool Tool(const char* path) { return access(path, X_OK) == 0; }

std::string MissingPeer() {
    for (const char* tool : {"/usr/sbin/nmbd", "/usr/sbin/avahi-daemon", "/usr/sbin/snmpd", "/usr/sbin/nginx",
                             "/usr/sbin/dnsmasq", "/usr/bin/tshark"})
        if (!Tool(tool)) return tool;
    if (!RunProcess({kPython3, "-c", "import dns.message"}, std::chrono::seconds(20)).Ok()) return "python3-dnspython";
    return "";
}

// The names the hostile host gives in each way, asked by one probe batch from the scanner.
HostileNames ProbeEachSource(ProbeLab& lab) {
    return lab.Lab().RunIn(ProbeLab::kScanner, [&] {
        const net::TIPAddr target = net::StrToIPAddr(lab.Host("hostile").Address);
        net::TRouteInfo route;
        EXPECT_TRUE(net::NewPlatformRoute()->FindRoute(target, route));
        core::TProbeBatch batch;
        batch.Start(target, true, route, {});
        const uint64_t start = rtl::GetTickCount64();
        for (;;) {
            int32_t pending = 0;
            const int32_t next = batch.Tick(rtl::GetTickCount64(), pending);
            if (pending == 0 && batch.Engine().HandleCount() == 0) break;
            if (rtl::GetTickCount64() - start > 10000) {
                ADD_FAILURE() << "the probes of the hostile host did not end";
                break;
            }
            batch.Engine().Poll(std::clamp(next, 1, 100));
        }
        uint16_t port = 0;
        HostileNames names;
        names.NetBios = batch.NetBiosName;
        names.Llmnr = batch.LlmnrName;
        names.Snmp = batch.SnmpName;
        batch.FindWebPort(port, names.Title);
        EXPECT_EQ(port, 80);
        return names;
    });
}

// One IP packet of the capture (ICMP errors left out: they quote the packet they answer).
struct Packet {
    std::string src, dst, ttl, udpSrc, udpDst, tcpSrc, tcpDst, nbnsType, query, snmpVersion, snmpCommunity, snmpName;

    bool Udp(const std::string& port) const { return udpDst == port; }
    bool Tcp() const { return !tcpDst.empty(); }
};

// The whole capture in one read (every tshark run costs half a second).
std::vector<Packet> ReadPackets(const ProbeLab& lab) {
    std::vector<Packet> packets;
    for (const auto& row : lab.ReadCapture("ip && !icmp", {"ip.src", "ip.dst", "ip.ttl", "udp.srcport", "udp.dstport",
                                                          "tcp.srcport", "tcp.dstport", "nbns.type", "dns.qry.name",
                                                          "snmp.version", "snmp.community", "snmp.name"})) {
        if (row.size() != 12) {
            ADD_FAILURE() << "a capture row of " << row.size() << " fields";
            continue;
        }
        packets.push_back({row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7], row[8], row[9], row[10],
                           row[11]});
    }
    return packets;
}

// How many of the packets went to each address.
std::map<std::string, int> CountByDestination(const std::vector<const Packet*>& packets) {
    std::map<std::string, int> counts;
    for (const Packet* p : packets) ++counts[p->dst];
    return counts;
}

std::set<std::string> Destinations(const std::vector<const Packet*>& packets) {
    std::set<std::string> set;
    for (const Packet* p : packets) set.insert(p->dst);
    return set;
}

void ExpectListedWithTheirMacs(const ProbeLab& lab, const ChildScan& scan) {
    std::set<std::string> listed;
    for (const auto& [address, r] : scan.results)
        if (r.listed) listed.insert(address);
    std::set<std::string> expected;
    for (const ProbeLabHost& host : lab.Hosts()) expected.insert(host.Address);
    EXPECT_EQ(listed, expected) << "the scanner itself has no MAC of its own in the neighbour table";
    for (const ProbeLabHost& host : lab.Hosts()) {
        const auto it = scan.results.find(host.Address);
        if (it == scan.results.end()) continue;
        EXPECT_EQ(it->second.mac, host.Mac) << host.Name;
    }
}

void ExpectEachHostNamedByItsSource(const ProbeLab& lab, const ChildScan& scan) {
    for (const ProbeLabHost& host : lab.Hosts()) {
        SCOPED_TRACE(host.Name + " (" + host.Address + ", named by " + NameSourceText(host.Source) + ")");
        const auto it = scan.results.find(host.Address);
        ASSERT_NE(it, scan.results.end());
        const Reported& r = it->second;
        EXPECT_EQ(r.hostName, host.ExpectedName);
        EXPECT_EQ(r.webPort, host.WebPort);
        if (host.AnswersEcho) {
            EXPECT_EQ(r.flags, core::kFlagEchoAnswered | core::kFlagMacFound);
            EXPECT_GE(r.pingTime, 0);
        } else {
            EXPECT_EQ(r.flags, core::kFlagMacFound);
            EXPECT_EQ(r.pingTime, -1);
        }
    }
}

void ExpectTheCaptureShowsOnlyWhatTheProbesMaySend(const ProbeLab& lab) {
    const std::string scanner = ProbeLab::kScannerAddress;
    std::set<std::string> live;
    for (const ProbeLabHost& host : lab.Hosts()) live.insert(host.Address);
    const std::vector<Packet> packets = ReadPackets(lab);
    const auto select = [&](const std::function<bool(const Packet&)>& match) {
        std::vector<const Packet*> chosen;
        for (const Packet& p : packets)
            if (match(p)) chosen.push_back(&p);
        return chosen;
    };

    // NetBIOS: one node-status query per live host, none to an address that did not answer.
    const auto nbstat = select([&](const Packet& p) { return p.src == scanner && p.Udp("137"); });
    EXPECT_EQ(Destinations(nbstat), live);
    for (const auto& [address, n] : CountByDestination(nbstat)) EXPECT_EQ(n, 1) << "node-status queries to " << address;
    for (const Packet* p : nbstat) EXPECT_EQ(p->nbnsType, "33") << p->dst;

    // mDNS: unicast to the host itself, from an ephemeral port (5353 would make it a
    // multicast querier, whose answers go to the group).
    const auto mdns = select([&](const Packet& p) { return p.src == scanner && p.Udp("5353"); });
    EXPECT_EQ(Destinations(mdns), live);
    for (const Packet* p : mdns) {
        EXPECT_NE(p->udpSrc, "5353") << p->dst;
        EXPECT_EQ(p->query, net::ReverseLookupName(p->dst)) << "mDNS query to " << p->dst;
    }

    // LLMNR: to the group, from the route's source address, IP TTL 1; a query for every
    // live host.
    const auto llmnr = select([&](const Packet& p) { return p.Udp("5355"); });
    std::set<std::string> llmnrAsked;
    for (const Packet* p : llmnr) {
        EXPECT_EQ(p->src, scanner);
        EXPECT_EQ(p->dst, "224.0.0.252");
        EXPECT_EQ(p->ttl, "1");
        llmnrAsked.insert(p->query);
    }
    for (const std::string& address : live) EXPECT_EQ(llmnrAsked.count(net::ReverseLookupName(address)), 1u) << address;

    // SNMP: the v1 get of sysName.0 with community "public", at most twice (one retry) per
    // host.
    const auto snmp = select([&](const Packet& p) { return p.src == scanner && p.Udp("161"); });
    EXPECT_EQ(Destinations(snmp), live);
    for (const auto& [address, n] : CountByDestination(snmp)) EXPECT_LE(n, 2) << "SNMP requests to " << address;
    for (const Packet* p : snmp) {
        EXPECT_EQ(p->snmpVersion, "0") << p->dst;
        EXPECT_EQ(p->snmpCommunity, "public") << p->dst;
        EXPECT_EQ(p->snmpName, core::kSysNameOid) << p->dst;
    }

    // Reverse DNS: over UDP only, and only to the first two of the three servers.
    const auto dns = select([&](const Packet& p) { return p.Udp("53"); });
    EXPECT_EQ(Destinations(dns), (std::set<std::string>{lab.DnsServers().at(0), lab.DnsServers().at(1)}));
    EXPECT_TRUE(select([&](const Packet& p) { return p.tcpSrc == "53" || p.tcpDst == "53"; }).empty());

    // Web pages are asked only of hosts that answered the echo.
    const std::string quiet = lab.Host("quiet").Address;
    EXPECT_TRUE(select([&](const Packet& p) { return p.Tcp() && (p.src == quiet || p.dst == quiet); }).empty());
    const std::string camera = lab.Host("camera").Address;
    EXPECT_FALSE(select([&](const Packet& p) { return p.dst == camera && p.tcpDst == "80"; }).empty())
        << "the capture sees the web probes";
}

}  // namespace

TEST(NetnsLanScan, DefaultScanListsNamesAndProbesEveryHostAsItShould) {
    QV_REQUIRE_NETNS();
    if (const std::string missing = MissingPeer(); !missing.empty()) GTEST_SKIP() << missing << " is not installed";
    ProbeLab lab;
    lab.StartPeers();
    lab.StartCapture();
    const ExecResult child = RunChildTest(lab.Lab(), ProbeLab::kScanner, kChildTest, {}, ChildUser::Same,
                                          std::chrono::seconds(90));
    lab.StopCapture();
    ExpectChildPassed(child);
    const ChildScan scan = ParseChild(child);
    ASSERT_TRUE(scan.done) << child.out;
    RecordProperty("scan_ms", std::to_string(scan.elapsedMs));

    // Every address of the /24 came back, with 128 workers at once.
    EXPECT_EQ(scan.resultCount, 254u);
    EXPECT_EQ(scan.results.size(), 254u);
    EXPECT_EQ(scan.peakWorkers, 128u);
    // Two rounds of silent addresses (1 s + 2 s of echo each) and the slowest host's probes
    // take about 6 s; a probe window that ran into its 30 s bound would take longer than this.
    EXPECT_LT(scan.elapsedMs, 29000) << "the scan took " << scan.elapsedMs << " ms";

    ExpectListedWithTheirMacs(lab, scan);
    ExpectEachHostNamedByItsSource(lab, scan);
    ExpectTheCaptureShowsOnlyWhatTheProbesMaySend(lab);

    // The hostile host's names in each way, repaired but otherwise the same data.
    const HostileNames expected = ProbeLab::ExpectedHostileNames();
    const HostileNames got = ProbeEachSource(lab);
    EXPECT_EQ(got.NetBios, expected.NetBios);
    EXPECT_EQ(got.Llmnr, expected.Llmnr);
    EXPECT_EQ(got.Snmp, expected.Snmp);
    EXPECT_EQ(got.Title, expected.Title);
}

// The scan itself, run by the test above inside the scanner host.
TEST(NetnsLanScan, DISABLED_ScanFromTheScanner) {
    if (!IsChildFor(kChildTest)) GTEST_SKIP() << "runs only as a child";
    const auto ifList = net::NewPlatformIfList();
    auto table = std::make_shared<const core::TDnsTable>(core::GetInterfaceDnsServers(*ifList));
    std::vector<net::TIPAddr> targets;
    for (const std::string& address : ProbeLab::ScanAddresses()) targets.push_back(net::StrToIPAddr(address));

    core::TScanDriver driver(core::TScanDriver::TSettings{});
    const auto start = std::chrono::steady_clock::now();
    driver.Scan(core::TScanTargets(targets), table);
    const bool done = driver.WaitDone(std::chrono::seconds(60));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(done);
    for (const core::TScanResult& r : driver.Results()) {
        char line[1024];
        std::snprintf(line, sizeof line, "result %s %d %s %d %d %d %s", net::IPAddrToStr(r.Target).c_str(), r.Flags,
                      net::HWAddrToStr(r.HWAddr, ':').c_str(), r.PingTime, r.WebPort, core::IsListedResult(r) ? 1 : 0,
                      Hex(r.HostName).c_str());
        ChildReport(line);
    }
    ChildReport("scan 1 " + std::to_string(elapsed) + " " + std::to_string(driver.PeakWorkers()));
}
