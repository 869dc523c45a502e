// The name probes against real peers on one switch: the scanner and three hosts.
//
//   nas (.2): nmbd (NASBOX), snmpd with a sysName, nginx answering 302 on port 80 and a page
//             with a title on 8080; its reverse name is nas.example.test.
//   cam (.3): ignores echo requests; the lab's DNS server (dnsmasq), whose reverse answer
//             for cam is a CNAME only; snmpd with a view that hides sysName (noSuchName);
//             nginx with a titled page on port 80; a small mDNS and LLMNR responder that
//             names it cam.example.test.
//   web (.4): only nginx with a titled page on port 80, its title in Latin-1 (not UTF-8);
//             no reverse name.
//   .10-.17:  hosts that each name themselves in one hostile way (HostileRows), one of them
//             answering the LLMNR reverse query of every address with its own name.
//
// The batch runs on a lab thread of the scanner and is pumped there; the workers are
// started on such a thread and watched from the test's thread.

#include <gtest/gtest.h>
#include <net/if.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/probe/Core.ThreadPool.h"
#include "core/probe/tests/ProbeAddress.h"
#include "net/dns/Wirelo.Dns.Protocol.h"
#include "net/http/tests/NginxPeer.h"
#include "net/sockets/Wirelo.Async.h"
#include "net/system/NetUtil.Route.h"
#include "platform/rtl/Rtl.Events.h"
#include "platform/rtl/Rtl.Text.h"
#include "platform/rtl/Rtl.Tick.h"
#include "tests/netns/NetnsLab.h"

using namespace quenvail::core;
using namespace quenvail::net;
using namespace quenvail::testsupport;
using std::chrono::seconds;

namespace {

constexpr const char* kNamesScanner = "10.77.62.1";
constexpr const char* kNas = "10.77.62.2";
constexpr const char* kCam = "10.77.62.3";
constexpr const char* kWeb = "10.77.62.4";
constexpr const char* kNoServer = "10.77.62.9";  // no host: a DNS server that never answers

using quenvail::core::testing::Addr;

// A host that names itself (or every host) in one hostile way through names_peer.py, and the
// name a scan keeps for it: its own (an answer about an address counts only from that
// address), with control characters replaced by spaces, at most 255 bytes.
struct HostileRow {
    const char* host;
    const char* address;
    std::vector<std::string> peer;  // names_peer.py options; none: no peer
    std::string kept;               // the host name the scan keeps
};

// Names hosts in the ways its options say (see the script).
std::string NamesPeerScript() { return std::string(QUENVAIL_SOURCE_DIR) + "/core/probe/tests/data/names_peer.py"; }

std::vector<HostileRow> HostileRows() {
    using namespace std::string_literals;
    const auto hex = [](const std::string& bytes) { return quenvail::rtl::HexLower(bytes); };
    std::string twoByteChars;  // 127 of the 32,500 "é" of a 65,000-byte sysName: 254 bytes
    for (int i = 0; i < 127; ++i) twoByteChars += "\xC3\xA9";
    return {
        // Its own reverse name is its to answer; every other one is not.
        {"liar", "10.77.62.10", {"--llmnr-any", hex("liar-name")}, "liar-name"},
        {"long", "10.77.62.11", {"--snmp", "repeat:c3a9:32500"}, twoByteChars},
        // A sysName that is not a string (about 64 KB of nested SEQUENCEs) names nothing:
        // the page names the host.
        {"nested", "10.77.62.12", {"--snmp", "nested:3500", "--title", hex("nested-title")}, "nested-title"},
        // NUL, ESC, DEL, a C1 control and a right-to-left override, padded with blanks.
        {"nbctl",
         "10.77.62.13",
         {"--netbios", hex("N\0B\x1b"
                           "C\x7f"
                           "D\xC2\x85"
                           "E\xE2\x80\xAE"s)},
         "N B C D E"},
        // A DNS name shows the bytes of its labels as escapes: no control survives.
        {"mdnsctl",
         "10.77.62.14",
         {"--mdns", hex("m\0\x1b[31mx\x7f\xC2\x85\xE2\x80\xAE.local"s)},
         "m\\000\\027[31mx\\127\\194\\133\\226\\128\\174.local"},
        {"snmpctl",
         "10.77.62.15",
         {"--snmp", "string:" + hex("s\0n\x1b[31mm\x7fp\xC2\x85q\xE2\x80\xAE!\t\xE2\x81\xA6"
                                    "end\xE2\x81\xA9"s)},
         "s n [31mm p q !  end"},
        {"webctl",
         "10.77.62.16",
         {"--title", hex("\x01w\0e\x1b[1mb\x7fx\xC2\x9Ft\xE2\x80\xAAy\xE2\x81\xA8z"s)},
         "w e [1mb x t y z"},
        // Named by nothing: what the liar says about it is ignored.
        {"plain", "10.77.62.17", {}, ""},
    };
}

// The lab writes MACs in lower case.
std::string MacText(const THWAddr& mac) {
    std::string text = HWAddrToStr(mac, ':');
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string QuotedPage(const std::string& title) {
    return "'<html><head><title>" + title + "</title></head><body>hello</body></html>'";
}

// What a batch found, copied before it goes.
struct BatchResult {
    std::string netbios, mdns, llmnr, snmp;
    std::array<std::string, 2> dns;
    std::array<int32_t, 3> status{};
    std::array<std::string, 3> titles;
    uint16_t webPort = 0;
    std::string webTitle;
};

// Runs one batch to its end on the calling (lab) thread, the way the worker pumps it.
BatchResult RunBatch(const TIPAddr& target, bool pingAnswered, const std::vector<TIPAddr>& servers) {
    TRouteInfo route;
    EXPECT_TRUE(NewPlatformRoute()->FindRoute(target, route));
    TProbeBatch batch;
    batch.Start(target, pingAnswered, route, servers);
    quenvail::rtl::TEvent idle;
    const uint64_t start = quenvail::rtl::GetTickCount64();
    for (;;) {
        int32_t pending = 0;
        const int32_t wait = std::clamp(batch.Tick(quenvail::rtl::GetTickCount64(), pending), 0, 100);
        if (pending == 0 && batch.Engine().HandleCount() == 0) break;
        if (quenvail::rtl::GetTickCount64() - start > 15000) {
            ADD_FAILURE() << "the batch did not end";
            break;
        }
        if (batch.Engine().HandleCount() > 0)
            batch.Engine().Poll(wait);
        else
            idle.WaitFor(static_cast<uint32_t>(std::max(1, wait)));
    }
    BatchResult r;
    r.netbios = batch.NetBiosName;
    r.mdns = batch.MdnsName;
    r.llmnr = batch.LlmnrName;
    r.snmp = batch.SnmpName;
    r.dns = batch.DnsNames;
    r.status = batch.HttpStatus;
    r.titles = batch.HttpTitles;
    batch.FindWebPort(r.webPort, r.webTitle);
    return r;
}

class NetnsProbeNames : public ::testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_NETNS();
        for (const char* tool : {"/usr/sbin/nmbd", "/usr/bin/nmblookup", "/usr/sbin/snmpd", "/usr/sbin/nginx"})
            if (!std::filesystem::exists(tool)) GTEST_SKIP() << tool << " is not installed";
        if (Dnsmasq().empty()) GTEST_SKIP() << "dnsmasq is not installed";
        lab_ = std::make_unique<NetnsLab>();
        lab_->AddSwitch("lan");
        for (const auto& [host, addr] :
             {std::pair{"scanner", kNamesScanner}, {"nas", kNas}, {"cam", kCam}, {"web", kWeb}}) {
            lab_->AddHost(host);
            lab_->Attach("lan", {host, {std::string(addr) + "/24"}});
        }
        for (const HostileRow& row : HostileRows()) {
            lab_->AddHost(row.host);
            lab_->Attach("lan", {row.host, {std::string(row.address) + "/24"}});
        }
    }

    static std::string Dnsmasq() {
        for (const char* path : {"/usr/sbin/dnsmasq", "/sbin/dnsmasq"})
            if (std::filesystem::exists(path)) return path;
        return {};
    }

    void StartSnmpd(const std::string& host, const std::string& addr, const std::string& access) {
        const std::string dir = lab_->TempDir() + "/snmpd-" + host;
        std::filesystem::create_directories(dir + "/persist");
        std::ofstream(dir + "/snmpd.conf") << "agentAddress udp:" << addr << ":161\n" << access;
        Peer& agent = lab_->Spawn(host, {"/usr/bin/env", "SNMP_PERSISTENT_DIR=" + dir + "/persist", "/usr/sbin/snmpd",
                                         "-f", "-Lo", "-C", "-c", dir + "/snmpd.conf"});
        EXPECT_TRUE(lab_->WaitForUdpPort(agent, 161)) << agent.Output();
    }

    std::string SambaConf(const std::string& host, const std::string& netbiosName) {
        const std::string d = lab_->TempDir() + "/samba-" + host;
        for (const char* sub : {"lock", "state", "cache", "pid", "private", "log", "ncalrpc"})
            std::filesystem::create_directories(d + "/" + sub);
        std::string conf = d + "/smb.conf";
        std::ofstream(conf) << "[global]\nnetbios name = " << netbiosName
                            << "\nworkgroup = QVLAB\ninterfaces = eth0\nbind interfaces only = yes\n"
                               "disable netbios = no\nlocal master = no\n"
                            << "lock directory = " << d << "/lock\nstate directory = " << d << "/state\n"
                            << "cache directory = " << d << "/cache\npid directory = " << d << "/pid\n"
                            << "private dir = " << d << "/private\nncalrpc dir = " << d << "/ncalrpc\n"
                            << "log file = " << d << "/log/log.%m\n";
        return conf;
    }

    void StartPeers() {
        // The hostile hosts first: they start while the others do.
        const std::string script = NamesPeerScript();
        std::vector<Peer*> hostile;
        for (const HostileRow& row : HostileRows()) {
            if (row.peer.empty()) continue;
            std::vector<std::string> argv = {kPython3, script, row.address};
            argv.insert(argv.end(), row.peer.begin(), row.peer.end());
            hostile.push_back(&lab_->Spawn(row.host, argv));
        }
        liar_ = hostile.front();
        // nas
        Peer& nmbd = lab_->Spawn(
            "nas", {"/usr/sbin/nmbd", "-F", "--no-process-group", "--debug-stdout", "-s", SambaConf("nas", "NASBOX")});
        ASSERT_TRUE(lab_->WaitForUdpPort(nmbd, 137)) << nmbd.Output();
        StartSnmpd("nas", kNas, "rocommunity public default\nsysName nas-snmp\n");
        StartNginx(*lab_, "nas",
                   std::string("server { listen ") + kNas + ":80; return 302 http://" + kNas + ":8080/; }\n" +
                       "server { listen " + kNas + ":8080; default_type text/html; return 200 " +
                       QuotedPage("NAS Admin") + "; }\n",
                   {80, 8080}, "nginx-nas");
        // cam
        const ExecResult quiet = lab_->Exec("cam", {"sysctl", "-w", "net.ipv4.icmp_echo_ignore_all=1"});
        ASSERT_TRUE(quiet.Ok()) << quiet.Describe();
        Peer& dns = lab_->Spawn("cam", {Dnsmasq(), "--no-daemon", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
                                        "--bind-interfaces", "--interface=eth0", "--user=root",
                                        "--pid-file=", "--ptr-record=2.62.77.10.in-addr.arpa,nas.example.test",
                                        "--host-record=elsewhere.example.test,10.77.62.99",
                                        "--cname=3.62.77.10.in-addr.arpa,elsewhere.example.test"});
        ASSERT_TRUE(lab_->WaitForUdpPort(dns, 53)) << dns.Output();
        StartSnmpd("cam", kCam,
                   "view onlydescr included .1.3.6.1.2.1.1.1\nrocommunity public default -V onlydescr\n"
                   "sysName hidden-name\n");
        StartNginx(*lab_, "cam",
                   std::string("server { listen ") + kCam + ":80; default_type text/html; return 200 " +
                       QuotedPage("Camera") + "; }\n",
                   {80}, "nginx-cam");
        const std::string name = quenvail::rtl::HexLower(std::string_view("cam.example.test"));
        Peer& names = lab_->Spawn("cam", {kPython3, script, kCam, "--mdns", name, "--llmnr", name});
        ASSERT_TRUE(NetnsLab::WaitUntil([&] { return names.Output().find("ready") != std::string::npos; }, seconds(10)))
            << names.Output();
        // web
        StartNginx(*lab_, "web",
                   std::string("server { listen ") + kWeb + ":80; default_type text/html; return 200 " +
                       QuotedPage("  Web Caf\xE9 ") + "; }\n",
                   {80}, "nginx-web");

        // nmbd answers once it has registered its names on the segment.
        const std::string clientConf = SambaConf("scanner", "QVSCANNER");
        ExecResult lookup;
        const bool registered = NetnsLab::WaitUntil(
            [&] {
                lookup = lab_->Exec("scanner", {"nmblookup", "-s", clientConf, "-A", kNas});
                return lookup.out.find("NASBOX") != std::string::npos;
            },
            seconds(20));
        ASSERT_TRUE(registered) << lookup.Describe() << "\n" << lookup.out << "\n" << nmbd.Output();
        for (Peer* peer : hostile)
            ASSERT_TRUE(
                NetnsLab::WaitUntil([&] { return peer->Output().find("ready") != std::string::npos; }, seconds(10)))
                << peer->Host() << ": " << peer->Output();
    }

    std::unique_ptr<NetnsLab> lab_;
    Peer* liar_ = nullptr;  // answers the LLMNR reverse query of every address
};

TEST_F(NetnsProbeNames, EachProbeOfTheBatchAndTheNameEachWorkerChooses) {
    ASSERT_NO_FATAL_FAILURE(StartPeers());

    {
        SCOPED_TRACE("batch for nas");
        // The first server is silent, so the name comes through the second: each answer
        // lands at its own server's index.
        const BatchResult nas = lab_->RunIn("scanner", [] {
            return RunBatch(Addr(kNas), true, {Addr(kNoServer), Addr(kCam)});
        });
        EXPECT_EQ(nas.netbios, "NASBOX");
        EXPECT_EQ(nas.mdns, "");
        EXPECT_EQ(nas.llmnr, "");
        EXPECT_EQ(nas.dns[0], "");
        EXPECT_EQ(nas.dns[1], "nas");  // the host label of nas.example.test
        EXPECT_EQ(nas.snmp, "nas-snmp");
        EXPECT_EQ(nas.status, (std::array<int32_t, 3>{302, 0, 200}));
        EXPECT_EQ(nas.titles, (std::array<std::string, 3>{"", "", "NAS Admin"}));
        // The redirect on port 80 counts; the title of port 8080 is not borrowed.
        EXPECT_EQ(nas.webPort, 80);
        EXPECT_EQ(nas.webTitle, "");
    }
    {
        SCOPED_TRACE("batch for cam");
        const BatchResult cam = lab_->RunIn("scanner", [] { return RunBatch(Addr(kCam), true, {Addr(kCam)}); });
        EXPECT_EQ(cam.netbios, "");
        // Multicast names are kept whole.
        EXPECT_EQ(cam.mdns, "cam.example.test");
        EXPECT_EQ(cam.llmnr, "cam.example.test");
        EXPECT_EQ(cam.dns[0], "");  // a CNAME and no PTR
        EXPECT_EQ(cam.dns[1], "");
        EXPECT_EQ(cam.snmp, "");  // noSuchName
        EXPECT_EQ(cam.status, (std::array<int32_t, 3>{200, 0, 0}));
        EXPECT_EQ(cam.titles, (std::array<std::string, 3>{"Camera", "", ""}));
        EXPECT_EQ(cam.webPort, 80);
        EXPECT_EQ(cam.webTitle, "Camera");
    }

    SCOPED_TRACE("workers");
    const unsigned eth0 = lab_->RunIn("scanner", [] { return if_nametoindex("eth0"); });
    const auto table = std::make_shared<const TDnsTable>(TDnsTable{{eth0, {Addr(kCam)}}});
    // What the identification service was asked about nas (on nas's worker thread).
    std::string askedName, askedMac, askedTarget;
    // The hostile hosts are scanned at the same time as the others.
    const std::vector<HostileRow> rows = HostileRows();
    std::vector<std::unique_ptr<TWorkerThread>> hostile;
    const uint64_t start = quenvail::rtl::GetTickCount64();
    std::vector<std::unique_ptr<TWorkerThread>> workers = lab_->RunIn("scanner", [&] {
        for (const HostileRow& row : rows) {
            hostile.push_back(std::make_unique<TWorkerThread>(Addr(row.address), false, 2, table));
            hostile.back()->Start();
        }
        std::vector<std::unique_ptr<TWorkerThread>> started;
        for (const char* target : {kNas, kCam, kWeb}) {
            const bool identify = target == kNas;
            started.push_back(std::make_unique<TWorkerThread>(Addr(target), identify, 2, table));
            started.back()->Identifier = [&](const THWAddr& mac, const TIPAddr& addr, const std::string& name,
                                             TDeviceId& id) {
                askedName = name;
                askedMac = MacText(mac);
                askedTarget = IPAddrToStr(addr);
                id.DeviceType = "NAS";
                return true;
            };
            started.back()->Start();
        }
        return started;
    });
    for (auto& worker : hostile) worker->WaitFor();
    const uint64_t hostileTook = quenvail::rtl::GetTickCount64() - start;
    for (auto& worker : workers) worker->WaitFor();

    {
        SCOPED_TRACE("hostile hosts");
        // Every hostile answer at once still ends within the probes' own limits: the first
        // echo, then NetBIOS, mDNS, LLMNR, reverse DNS (two attempts of 500 ms), SNMP with
        // its retry and the web exchange, as if one ran after another though they run at once.
        constexpr uint64_t kLimitsMs = 1000 + 1000 + 1000 + 1000 + 2 * 500 + 2 * 1000 + 4000;
        EXPECT_LT(hostileTook, kLimitsMs);
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(hostile[i]->Flags, kFlagEchoAnswered | kFlagMacFound) << rows[i].host;
            EXPECT_EQ(hostile[i]->HostName, rows[i].kept) << rows[i].host;
        }
        // The liar was heard answering for its neighbours, so their names are not for want
        // of its answers.
        const std::string said = liar_->Output();
        for (const char* neighbour : {kNas, kWeb, "10.77.62.11", "10.77.62.17"})
            EXPECT_NE(said.find("answered " + ReverseLookupName(neighbour)), std::string::npos) << said;
    }

    const TWorkerThread& nas = *workers[0];
    EXPECT_EQ(nas.Flags, kFlagEchoAnswered | kFlagMacFound);
    EXPECT_GE(nas.PingTime, 0);
    EXPECT_EQ(MacText(nas.HWAddr), lab_->MacOf("nas", "eth0"));
    EXPECT_EQ(nas.HostName, "NASBOX");  // NetBIOS before SNMP and DNS
    EXPECT_EQ(nas.WebPort, 80);
    // Identified after the name was chosen, with what the probes found.
    EXPECT_TRUE(nas.Identified);
    EXPECT_EQ(nas.DeviceId.DeviceType, "NAS");
    EXPECT_EQ(askedName, "NASBOX");
    EXPECT_EQ(askedMac, lab_->MacOf("nas", "eth0"));
    EXPECT_EQ(askedTarget, kNas);

    // Seen only in the neighbour table: no web probe, though its page is there.
    const TWorkerThread& cam = *workers[1];
    EXPECT_EQ(cam.Flags, kFlagMacFound);
    EXPECT_EQ(cam.PingTime, -1);
    EXPECT_EQ(MacText(cam.HWAddr), lab_->MacOf("cam", "eth0"));
    EXPECT_EQ(cam.HostName, "cam.example.test");
    EXPECT_EQ(cam.WebPort, 0);
    EXPECT_FALSE(cam.Identified);  // not allowed for this worker
    EXPECT_TRUE(cam.DeviceId.IsEmpty());

    const TWorkerThread& web = *workers[2];
    EXPECT_EQ(web.Flags, kFlagEchoAnswered | kFlagMacFound);
    // Named by its page only; the byte that is not UTF-8 became U+FFFD.
    EXPECT_EQ(web.HostName, "Web Caf\xEF\xBF\xBD");
    EXPECT_EQ(web.WebPort, 80);
}

// IPv6 targets: the probes go to the target's endpoint, a link-local one with its scope (the
// web page too); no LLMNR for IPv6.
TEST(NetnsProbeNamesIpv6, AnIpv6TargetIsProbedAtItsOwnAddress) {
    QV_REQUIRE_NETNS();
    if (!NetnsLab::Ipv6Available()) GTEST_SKIP() << "no IPv6";
    for (const char* tool : {"/usr/sbin/snmpd", "/usr/sbin/nginx"})
        if (!std::filesystem::exists(tool)) GTEST_SKIP() << tool << " is not installed";
    NetnsLab lab;
    lab.AddHost("scanner");
    lab.AddHost("six");
    lab.Link({"scanner", {"fd77:63::1/64"}}, {"six", {"fd77:63::2/64"}});
    const std::string dir = lab.TempDir() + "/snmpd";
    std::filesystem::create_directories(dir + "/persist");
    std::ofstream(dir + "/snmpd.conf") << "agentAddress udp6:161\nrocommunity6 public default\nsysName six-snmp\n";
    Peer& agent = lab.Spawn("six", {"/usr/bin/env", "SNMP_PERSISTENT_DIR=" + dir + "/persist", "/usr/sbin/snmpd", "-f",
                                    "-Lo", "-C", "-c", dir + "/snmpd.conf"});
    ASSERT_TRUE(lab.WaitForUdpPort(agent, 161)) << agent.Output();
    StartNginx(lab, "six", "server { listen [::]:80; default_type text/html; return 200 " + QuotedPage("Six") + "; }\n",
               {80});

    {
        SCOPED_TRACE("global address");
        const BatchResult six = lab.RunIn("scanner", [] { return RunBatch(Addr("fd77:63::2"), true, {}); });
        EXPECT_EQ(six.snmp, "six-snmp");
        EXPECT_EQ(six.status, (std::array<int32_t, 3>{200, 0, 0}));
        EXPECT_EQ(six.titles[0], "Six");
        EXPECT_EQ(six.llmnr, "");
    }

    const std::string linkLocal = lab.LinkLocal("six", "eth0");
    ASSERT_FALSE(linkLocal.empty());
    TIPAddr target = Addr(linkLocal.c_str());
    target.ScopeId = lab.RunIn("scanner", [] { return if_nametoindex("eth0"); });
    ASSERT_NE(target.ScopeId, 0u);
    {
        SCOPED_TRACE("link-local address");
        const BatchResult six = lab.RunIn("scanner", [&] { return RunBatch(target, true, {}); });
        EXPECT_EQ(six.snmp, "six-snmp");
        // The page is fetched through the bracketed URL with "%25" and the zone.
        EXPECT_EQ(six.status, (std::array<int32_t, 3>{200, 0, 0}));
        EXPECT_EQ(six.titles[0], "Six");
    }

    auto worker = lab.RunIn("scanner", [&] {
        auto w = std::make_unique<TWorkerThread>(target, false, 2, std::make_shared<const TDnsTable>());
        w->Start();
        return w;
    });
    worker->WaitFor();
    EXPECT_EQ(worker->Flags, kFlagEchoAnswered | kFlagMacFound);
    EXPECT_GE(worker->PingTime, 0);
    EXPECT_EQ(MacText(worker->HWAddr), lab.MacOf("six", "eth0"));
    EXPECT_EQ(worker->HostName, "six-snmp");
}

}  // namespace
