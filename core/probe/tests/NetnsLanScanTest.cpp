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
#include <filesystem>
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

using namespace quenvail;
using namespace quenvail::testsupport;

namespace {

constexpr const char* kChildTest = "NetnsLanScan.DISABLED_ScanFromTheScanner";

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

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

// Packets of the capture per destination address.
std::map<std::string, int> CountByDestination(const std::vector<std::vector<std::string>>& rows) {
    std::map<std::string, int> counts;
    for (const auto& row : rows) ++counts[row.at(0)];
    return counts;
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
    const auto destinations = [](const std::map<std::string, int>& counts) {
        std::set<std::string> set;
        for (const auto& [address, n] : counts) set.insert(address);
        return set;
    };

    // NetBIOS: one node-status query per live host, none to an address that did not answer.
    const auto nbstat = CountByDestination(
        lab.ReadCapture("nbns.flags.response == 0 && nbns.type == 33 && !icmp && ip.src == " + scanner, {"ip.dst"}));
    EXPECT_EQ(destinations(nbstat), live);
    for (const auto& [address, n] : nbstat) EXPECT_EQ(n, 1) << "node-status queries to " << address;

    // mDNS: unicast to the host itself, from an ephemeral port (5353 would make it a
    // multicast querier, whose answers go to the group).
    const auto mdns = lab.ReadCapture("udp.dstport == 5353 && !icmp && ip.src == " + scanner,
                                      {"ip.dst", "udp.srcport", "dns.qry.name"});
    EXPECT_EQ(destinations(CountByDestination(mdns)), live);
    for (const auto& row : mdns) {
        EXPECT_NE(row.at(1), "5353") << row.at(0);
        EXPECT_EQ(row.at(2), net::ReverseLookupName(row.at(0))) << "mDNS query to " << row.at(0);
    }

    // LLMNR: to the group, from the route's source address, IP TTL 1; a query for every
    // live host.
    const auto llmnr = lab.ReadCapture("udp.dstport == 5355 && !icmp", {"ip.src", "ip.dst", "ip.ttl", "dns.qry.name"});
    std::set<std::string> llmnrAsked;
    for (const auto& row : llmnr) {
        EXPECT_EQ(row.at(0), scanner);
        EXPECT_EQ(row.at(1), "224.0.0.252");
        EXPECT_EQ(row.at(2), "1");
        llmnrAsked.insert(row.at(3));
    }
    for (const std::string& address : live) EXPECT_EQ(llmnrAsked.count(net::ReverseLookupName(address)), 1u) << address;

    // SNMP: the v1 get of sysName.0 with community "public", at most twice (one retry) per
    // host.
    const auto snmp = lab.ReadCapture("udp.dstport == 161 && !icmp && ip.src == " + scanner,
                                      {"ip.dst", "snmp.version", "snmp.community", "snmp.name"});
    const auto snmpCounts = CountByDestination(snmp);
    EXPECT_EQ(destinations(snmpCounts), live);
    for (const auto& [address, n] : snmpCounts) EXPECT_LE(n, 2) << "SNMP requests to " << address;
    for (const auto& row : snmp) {
        EXPECT_EQ(row.at(1), "0") << row.at(0);
        EXPECT_EQ(row.at(2), "public") << row.at(0);
        EXPECT_EQ(row.at(3), core::kSysNameOid) << row.at(0);
    }

    // Reverse DNS: over UDP only, and only to the first two of the three servers.
    const auto dns = CountByDestination(lab.ReadCapture("udp.dstport == 53 && !icmp", {"ip.dst"}));
    const std::set<std::string> firstTwo = {lab.DnsServers().at(0), lab.DnsServers().at(1)};
    EXPECT_EQ(destinations(dns), firstTwo);
    EXPECT_TRUE(lab.ReadCapture("tcp.port == 53 && !icmp", {"ip.dst"}).empty());

    // Web pages are asked only of hosts that answered the echo.
    EXPECT_TRUE(lab.ReadCapture("tcp && ip.addr == " + lab.Host("quiet").Address, {"tcp.dstport"}).empty());
    EXPECT_FALSE(lab.ReadCapture("tcp.dstport == 80 && ip.dst == " + lab.Host("camera").Address, {"ip.dst"}).empty())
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
    // Two rounds of silent addresses (1 s + 2 s of echo each) and the slowest host's
    // probes; a probe window that ran into its 30 s bound would show here.
    EXPECT_LT(scan.elapsedMs, 20000) << "the scan took " << scan.elapsedMs << " ms";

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
    driver.Scan(targets, table);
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
