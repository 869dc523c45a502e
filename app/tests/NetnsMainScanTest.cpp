// The main window's scan driver on a real LAN (the probe tests' ten-host lab): a full scan
// run in the scanner host by a child test, with the program's probing side and a database
// file; the parent holds the list, the catalog and the DEVICE rows (read by the sqlite3
// program) to the hosts and MACs that nmap -sn and arp-scan find on the same LAN.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "app/GUI.MainView.Scan.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "core/probe/tests/ProbeLab.h"
#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/rtl/Rtl.Text.h"
#include "core/probe/Core.DHCP.h"
#include "net/http/tests/NginxPeer.h"
#include "tests/netns/ChildTest.h"
#include "tests/netns/Process.h"
#include "tests/desktop/DesktopSession.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace quenvail::app {
namespace {

using testsupport::ChildReport;
using testsupport::ExecResult;
using testsupport::ProbeLab;

constexpr const char* kChildTest = "NetnsMainScan.DISABLED_ScanInTheScanner";
constexpr const char* kJoinChild = "NetnsMainScan.DISABLED_JoinWhileIdle";
constexpr const char* kUnprivilegedChild = "NetnsMainScan.DISABLED_ScanWithoutPrivileges";
constexpr const char* kFloodChild = "NetnsMainScan.DISABLED_JoinUnderAFlood";
constexpr const char* kJoinSubnet = "10.77.71.";
constexpr const char* kJoinerAddress = "10.77.71.50";
constexpr const char* kJoinerTitle = "Joiner Setup";

// The list of the child's window: items by address.
class TListOnly : public TScanListSide {
public:
    std::map<std::string, TFoundDeviceItem> items;
    int ends = 0;
    int clears = 0;
    std::vector<std::string> notices;
    void ClearList() override {
        items.clear();
        ++clears;
    }
    const TFoundDeviceItem* FindByAddress(const net::TIPAddr& address) const override {
        const auto it = items.find(net::IPAddrToStr(address));
        return it == items.end() ? nullptr : &it->second;
    }
    void PutItem(std::unique_ptr<TFoundDeviceItem> item) override { items[net::IPAddrToStr(item->Address)] = *item; }
    void ShowScanRunning() override {}
    void ShowScanIdle() override {}
    void RefreshStatus() override {}
    void ShowError(const std::string& text) override { ADD_FAILURE() << text; }
    void Notice(TNoticeTopic, const std::string& text) override {
        if (!text.empty()) notices.push_back(text);
    }
    void AlertUnknownDevices(const net::TIPAddrList&) override { ++ends; }
    void SaveSettings() override {}
};

// host address -> MAC (lower case; "" for the scanner itself, which has none in its view).
using HostMap = std::map<std::string, std::string>;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

HostMap NmapHosts(ProbeLab& lab) {
    HostMap hosts;
    for (const auto& [address, host] : testsupport::NmapPingScan(lab)) hosts[address] = host.mac;
    return hosts;
}

HostMap ArpScanHosts(ProbeLab& lab) {
    const ExecResult run =
        lab.Lab().Exec(ProbeLab::kScanner, {"arp-scan", "--interface=eth0", "--plain", "--retry=3", "10.77.70.0/24"},
                       std::chrono::seconds(60));
    EXPECT_TRUE(run.Ok()) << run.Describe();
    HostMap hosts;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, mac;
        if (fields >> address >> mac) hosts[address] = Lower(mac);
    }
    return hosts;
}

// The adapter of the address in this host, by its display name.
std::string AdapterNamed(const std::string& address) {
    const auto adapters = net::NewPlatformIfList();
    for (const auto& item : *adapters)
        if (!item->IPv4Addrs.empty() && net::IPv4ToStr(item->IPv4Addrs[0]) == address) return item->GetDisplayName();
    return "";
}

// Serves the dispatcher until done() holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        rtl::MainDispatcher().RunPending(50);
    }
    return true;
}

TEST(NetnsMainScan, ListCatalogAndRowsHoldWhatNmapAndArpScanSee) {
    QV_REQUIRE_NETNS();
    for (const char* tool : {"/usr/bin/nmap", "/usr/sbin/arp-scan", "/usr/sbin/nmbd", "/usr/sbin/avahi-daemon",
                             "/usr/sbin/snmpd", "/usr/sbin/nginx", "/usr/sbin/dnsmasq"})
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    ProbeLab lab;
    lab.StartPeers();
    core::testing::TempDir dir;
    const std::string file = dir.Path() + "/q.db";
    const ExecResult child = testsupport::RunChildTest(lab.Lab(), ProbeLab::kScanner, kChildTest, {{"QV_DB", file}},
                                                       testsupport::ChildUser::Same, std::chrono::seconds(90));
    testsupport::ExpectChildPassed(child);

    HostMap listed;
    std::map<std::string, std::string> names;
    for (const std::string& line : testsupport::ChildResults(child)) {
        std::istringstream in(line);
        std::string kind, address, mac, name;
        in >> kind >> address >> mac >> name;
        if (kind != "item") continue;
        listed[address] = Lower(mac);
        names[address] = name == "-" ? "" : name;
    }

    const HostMap nmap = NmapHosts(lab);
    const HostMap arp = ArpScanHosts(lab);
    // nmap lists the scanner too, without a MAC; the list shows it with its adapter's.
    std::set<std::string> nmapAddresses, listedAddresses;
    for (const auto& [address, mac] : nmap) nmapAddresses.insert(address);
    for (const auto& [address, mac] : listed) listedAddresses.insert(address);
    EXPECT_EQ(listedAddresses, nmapAddresses);
    HostMap others = listed;
    others.erase(ProbeLab::kScannerAddress);
    EXPECT_EQ(others, arp) << "every other host with the MAC arp-scan sees";
    for (const auto& [address, mac] : nmap)
        if (!mac.empty()) {
            EXPECT_EQ(listed[address], mac) << address;
        }

    // Each host named by its own source (the hostile host's name is checked by the probe
    // tests; here only that it has one).
    for (const testsupport::ProbeLabHost& host : lab.Hosts()) {
        if (host.Name == "hostile") continue;
        EXPECT_EQ(names[host.Address], rtl::HexLower(host.ExpectedName))
            << host.Name << " named by " << testsupport::NameSourceText(host.Source);
    }

    // One DEVICE row per listed MAC, the router's locally administered MAC unknown (the
    // rule is off by default), this computer known.
    std::set<std::string> rows;
    std::istringstream lines(core::testing::Cli(file, "SELECT lower(HWADDR) || ' ' || KNOWN FROM DEVICE"));
    for (std::string line; std::getline(lines, line);) rows.insert(line);
    std::set<std::string> expectedRows;
    for (const auto& [address, mac] : listed)
        expectedRows.insert(mac + (address == ProbeLab::kScannerAddress ? " 1" : " 0"));
    EXPECT_EQ(rows, expectedRows);
    EXPECT_EQ(core::testing::Cli(file, "SELECT COUNT(DISTINCT HWADDR) FROM ACTIVITY"),
              std::to_string(listed.size()) + "\n");
}

// The scan itself, in the scanner host.
TEST(NetnsMainScan, DISABLED_ScanInTheScanner) {
    if (!testsupport::IsChildFor(kChildTest)) GTEST_SKIP() << "runs only as a child";
    core::TDatabase db(testsupport::ChildParam("QV_DB"));
    core::TDeviceDict catalog;
    core::TPartialList partial;
    TMainSettings settings;
    settings.GenIfName = AdapterNamed(ProbeLab::kScannerAddress);
    ASSERT_FALSE(settings.GenIfName.empty());

    TListOnly list;
    TThreadedProbeRunner runner;
    TMainScanDriver driver(settings, list, runner, catalog, partial, db, PlatformScanSystem());
    runner.Connect(driver);
    driver.StartScan(false);
    ASSERT_TRUE(PumpUntil([&] { return !driver.IsScanning(); }, std::chrono::seconds(60)));
    EXPECT_EQ(list.ends, 1);
    EXPECT_EQ(driver.ScannedCount(), 254);
    EXPECT_EQ(catalog.Count(), list.items.size());
    for (const auto& [address, item] : list.items)
        ChildReport("item " + address + " " + net::HWAddrToStr(item.HWAddr, ':') + " " +
                    (item.Name.empty() ? "-" : rtl::HexLower(item.Name)));
    runner.Stop();
}

// A small LAN: the scanner (.1), a DHCP server (.2) that leases the joiner its fixed
// address, a plain host (.3) and the joiner, which has no address until it joins and serves
// a page titled kJoinerTitle on every address.
class JoinLab {
public:
    JoinLab() {
        lab.AddSwitch("lan");
        lab.AddHost("scanner", "0 2147483647");
        lab.AddHost("server");
        lab.AddHost("plain");
        lab.AddHost("joiner");
        lab.Attach("lan", {"scanner", {std::string(kJoinSubnet) + "1/24"}});
        lab.Attach("lan", {"server", {std::string(kJoinSubnet) + "2/24"}});
        lab.Attach("lan", {"plain", {std::string(kJoinSubnet) + "3/24"}});
        lab.Attach("lan", {"joiner", {}});
        joinerMac = lab.MacOf("joiner", "eth0");
        testsupport::Peer& dhcp = lab.Spawn(
            "server",
            {"/usr/sbin/dnsmasq", "--no-daemon", "--conf-file=/dev/null", "--port=0", "--user=root",
             "--pid-file=", "--bind-interfaces", "--interface=eth0", "--no-ping",
             std::string("--dhcp-range=") + kJoinSubnet + "100," + kJoinSubnet + "150,255.255.255.0,1h",
             "--dhcp-host=" + joinerMac + "," + kJoinerAddress, "--dhcp-leasefile=" + lab.TempDir() + "/leases"});
        EXPECT_TRUE(lab.WaitForUdpPort(dhcp, 67));
        const std::string root = lab.TempDir() + "/joiner-root";
        std::filesystem::create_directories(root);
        std::ofstream(root + "/index.html") << "<html><head><title>" << kJoinerTitle << "</title></head></html>";
        testsupport::StartNginx(lab, "joiner", "  server { listen 80; root " + root + "; index index.html; }\n", {80},
                                "nginx-joiner");
    }
    testsupport::NetnsLab lab;
    std::string joinerMac;
};

// The window's side of applying the settings in the child: a real DHCP listener.
class TListenerHost : public TSettingsHost {
public:
    explicit TListenerHost(TMainScanDriver& driver) : driver_(driver) {}
    std::unique_ptr<core::TDhcpThread> listener;
    std::vector<std::string> notices;
    // Told of each report before the driver.
    std::function<void(const net::TIPAddr&, const net::THWAddr&)> heard;
    void CleanupData(int32_t) override {}
    bool HiddenStart() const override { return false; }
    void SetIconVisible(bool) override {}
    bool DhcpListenerRunning() const override { return listener != nullptr; }
    std::string StartDhcpListener(int32_t attempts) override {
        listener = std::make_unique<core::TDhcpThread>(
            [this](const net::TIPAddr& ip, const net::THWAddr& mac) {
                if (heard) heard(ip, mac);
                driver_.DhcpDeviceSeen(ip, mac);
            },
            attempts);
        listener->SetScope(driver_.DhcpScope());
        listener->Start();
        return listener->Listening() ? "" : listener->NotListeningReason();
    }
    void StopDhcpListener() override { listener.reset(); }
    bool WindowVisible() const override { return true; }
    void ShowWindow() override {}
    void Notice(const std::string& text) override { notices.push_back(text); }

private:
    TMainScanDriver& driver_;
};

// What a child of the join lab runs: the driver with the program's probing side, a
// database in memory and the settings' DHCP listener.
struct TJoinChild {
    TJoinChild() {
        settings.GenIfName = AdapterNamed(std::string(kJoinSubnet) + "1");
        settings.GenRetryAttempts = 1;
        runner.Connect(driver);
    }
    ~TJoinChild() {
        host.listener.reset();
        runner.Stop();
    }
    core::TDatabase db{":memory:"};
    core::TDeviceDict catalog;
    core::TPartialList partial;
    TMainSettings settings;
    TListOnly list;
    TThreadedProbeRunner runner;
    TMainScanDriver driver{settings, list, runner, catalog, partial, db, PlatformScanSystem()};
    TListenerHost host{driver};
};

TEST(NetnsMainScan, AJoiningDeviceStartsASingleScanAndUnprivilegedScansGoOn) {
    QV_REQUIRE_NETNS();
    for (const char* tool : {"/usr/sbin/dnsmasq", "/usr/sbin/nginx"})
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    JoinLab join;
    {
        SCOPED_TRACE("privileged: the listener hears the joiner's DHCP request");
        const ExecResult child = testsupport::RunChildTest(
            join.lab, "scanner", kJoinChild,
            {{"QV_JOINER_NS", join.lab.Namespace("joiner")}, {"QV_JOINER_MAC", join.joinerMac}},
            testsupport::ChildUser::Same, std::chrono::seconds(60));
        testsupport::ExpectChildPassed(child);
    }
    // As nobody without capabilities, first where the system lets every group send ICMP
    // echo, then where it lets no one (the kernel's own default): the hosts must be found
    // with their MACs and names either way, and only the second run tells the user why
    // the echo is missing.
    const std::string hosts = std::string(kJoinSubnet) + "2=" + join.lab.MacOf("server", "eth0") + "," + kJoinSubnet +
                              "3=" + join.lab.MacOf("plain", "eth0") + "," + kJoinerAddress + "=" + join.joinerMac;
    for (const char* range : {"0 2147483647", "1 0"}) {
        SCOPED_TRACE(std::string("as nobody without capabilities, ping_group_range ") + range);
        // The entries of the earlier runs go: each run must learn its hosts itself.
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"sysctl", "-w", std::string("net.ipv4.ping_group_range=") + range},
              std::vector<std::string>{"ip", "neigh", "flush", "all"}}) {
            const ExecResult set = join.lab.Exec("scanner", command);
            ASSERT_TRUE(set.Ok()) << set.Describe();
        }
        const ExecResult child = testsupport::RunChildTest(
            join.lab, "scanner", kUnprivilegedChild,
            {{"QV_HOSTS", hosts}, {"QV_ECHO_LOCKED", std::string(range) == "1 0" ? "1" : "0"}},
            testsupport::ChildUser::Nobody, std::chrono::seconds(60));
        testsupport::ExpectChildPassed(child);
    }
}

TEST(NetnsMainScan, DISABLED_JoinWhileIdle) {
    if (!testsupport::IsChildFor(kJoinChild)) GTEST_SKIP() << "runs only as a child";
    TJoinChild child;
    bool noticed = false;
    ApplySettings(child.settings, child.host, noticed);
    ASSERT_TRUE(child.host.listener && child.host.listener->Listening()) << child.host.listener->NotListeningReason();

    child.driver.StartScan(false);
    ASSERT_TRUE(PumpUntil([&] { return !child.driver.IsScanning(); }, std::chrono::seconds(40)));
    const std::set<std::string> before = [&] {
        std::set<std::string> addresses;
        for (const auto& [address, item] : child.list.items) addresses.insert(address);
        return addresses;
    }();
    EXPECT_EQ(before, (std::set<std::string>{std::string(kJoinSubnet) + "1", std::string(kJoinSubnet) + "2",
                                             std::string(kJoinSubnet) + "3"}));

    // The joiner takes its lease: its request names the address, which answers the
    // listener's echo once it is configured.
    const std::string ns = testsupport::ChildParam("QV_JOINER_NS");
    const auto address =
        testsupport::RunProcess({"ip", "-n", ns, "addr", "add", std::string(kJoinerAddress) + "/24", "dev", "eth0"});
    ASSERT_TRUE(address.Ok()) << address.Describe();
    const auto lease = testsupport::RunProcess({"ip", "netns", "exec", ns, "busybox", "udhcpc", "-i", "eth0", "-f",
                                                "-q", "-n", "-t", "5", "-T", "1", "-s", "/bin/true"},
                                               std::chrono::seconds(20));
    ASSERT_TRUE(lease.Ok()) << lease.Describe();

    ASSERT_TRUE(PumpUntil([&] { return child.list.ends == 2; }, std::chrono::seconds(20))) << "no scan for the joiner";
    EXPECT_TRUE(child.driver.SingleAddressScan());
    EXPECT_EQ(child.list.clears, 1) << "the single-address scan keeps the list";
    ASSERT_NE(child.list.items.count(kJoinerAddress), 0u);
    EXPECT_EQ(Lower(net::HWAddrToStr(child.list.items[kJoinerAddress].HWAddr, ':')),
              testsupport::ChildParam("QV_JOINER_MAC"));
    EXPECT_EQ(child.list.items[kJoinerAddress].Name, kJoinerTitle) << "the joiner is not named as a full scan names it";
    EXPECT_EQ(child.list.items.size(), 4u);
    EXPECT_TRUE(child.host.notices.empty());
}

TEST(NetnsMainScan, DISABLED_ScanWithoutPrivileges) {
    if (!testsupport::IsChildFor(kUnprivilegedChild)) GTEST_SKIP() << "runs only as a child";
    ASSERT_NE(::geteuid(), 0u);
    TJoinChild child;
    bool noticed = false;
    // Applied at start and again after the settings dialog: said once.
    ApplySettings(child.settings, child.host, noticed);
    child.settings.AdvDhcpMonitor = false;
    ApplySettings(child.settings, child.host, noticed);
    child.settings.AdvDhcpMonitor = true;
    ApplySettings(child.settings, child.host, noticed);
    ASSERT_EQ(child.host.notices.size(), 1u);
    EXPECT_NE(child.host.notices[0].find("neighbour table"), std::string::npos) << child.host.notices[0];
    ASSERT_TRUE(child.host.listener);
    EXPECT_FALSE(child.host.listener->Listening());

    const bool echoLocked = testsupport::ChildParam("QV_ECHO_LOCKED") == "1";
    child.driver.StartScan(false);
    ASSERT_TRUE(PumpUntil([&] { return !child.driver.IsScanning(); }, std::chrono::seconds(40)));
    // Every lab host (address=mac), with its MAC; the joiner also named by its page, which
    // is asked only of hosts that are there.
    std::istringstream hosts(testsupport::ChildParam("QV_HOSTS"));
    for (std::string entry; std::getline(hosts, entry, ',');) {
        const std::string address = entry.substr(0, entry.find('='));
        SCOPED_TRACE(address);
        ASSERT_EQ(child.list.items.count(address), 1u) << "the scan goes on without the privileges";
        const TFoundDeviceItem& item = child.list.items[address];
        EXPECT_EQ(Lower(net::HWAddrToStr(item.HWAddr, ':')), entry.substr(entry.find('=') + 1));
        if (echoLocked)
            EXPECT_EQ(item.PingTime, -1) << "no echo could be sent";
        else
            EXPECT_GE(item.PingTime, 0);
        if (address == kJoinerAddress) EXPECT_EQ(item.Name, kJoinerTitle);
    }
    // Said once, whatever scans follow.
    child.driver.ScanSingleAddress(net::StrToIPAddr(std::string(kJoinSubnet) + "2"));
    ASSERT_TRUE(PumpUntil([&] { return !child.driver.IsScanning(); }, std::chrono::seconds(20)));
    if (!echoLocked) {
        EXPECT_EQ(child.list.notices, std::vector<std::string>{});
        return;
    }
    ASSERT_EQ(child.list.notices.size(), 1u);
    EXPECT_NE(child.list.notices[0].find("may not send ICMP echo"), std::string::npos) << child.list.notices[0];
    EXPECT_NE(child.list.notices[0].find("setcap cap_net_raw"), std::string::npos) << child.list.notices[0];
}

// Floods of DHCP requests as a LAN sends them, while real clients (busybox udhcpc against
// dnsmasq) join: one row of the table after another, each with a joiner of its own (the
// listener rests a confirmed address for a minute). The floods come from the plain host:
// "udp" through an ordinary socket from its own address (one in ten naming that address,
// which answers the echo, each with a MAC of its own), the others built whole and sent
// through an AF_PACKET socket (see dhcp_sender.py), most from 0.0.0.0 like a client
// without an address. Each joiner must be reported within 10 s of the start of its
// client, with the listener's work bounded by the subnet and the memory by a margin, and
// no MAC that a packet merely claimed may reach the catalog or the list.
//
// A row is "kind:rate:lead": the flood's kind and rate, and how long it runs before the
// join (waited for as the number of its requests the listener has read). The rows below
// keep the test short; QV_DHCP_FLOOD_ROWS in the environment gives others (a measuring
// run: "none:0:0,zero:1:5,zero:1:30,zero:10:5,zero:100:5,zero:10000:5,burst:300:2,
// forged:100:5,public:100:5"), whose figures the test prints.
constexpr const char* kFloodRows = "zero:10000:1,forged:10000:1,public:10000:1,burst:300:0,mix:10000:1,udp:10000:1";

std::vector<std::string> FloodRows() {
    const char* given = std::getenv("QV_DHCP_FLOOD_ROWS");
    std::vector<std::string> rows;
    std::istringstream list(given != nullptr && *given != '\0' ? given : kFloodRows);
    for (std::string row; std::getline(list, row, ',');) rows.push_back(row);
    return rows;
}

TEST(NetnsMainScan, JoinsAreReportedWithinSecondsUnderTheFloodsOfALan) {
    QV_REQUIRE_NETNS();
    if (::access("/usr/sbin/dnsmasq", X_OK) != 0) GTEST_SKIP() << "dnsmasq is not installed";
    const std::vector<std::string> rows = FloodRows();
    testsupport::NetnsLab lab;
    lab.AddSwitch("lan");
    lab.AddHost("scanner", "0 2147483647");
    lab.AddHost("server");
    lab.AddHost("plain");
    lab.Attach("lan", {"scanner", {std::string(kJoinSubnet) + "1/24"}});
    lab.Attach("lan", {"server", {std::string(kJoinSubnet) + "2/24"}});
    lab.Attach("lan", {"plain", {std::string(kJoinSubnet) + "3/24"}});
    // The floods reach the listener and the joiners, not the DHCP server: a server that
    // read every flooded request kept pace with the flood only on a fast machine, and
    // otherwise answered the joiners too late for a lease, whatever the listener did.
    lab.IsolatePort("lan", "server");
    lab.IsolatePort("lan", "plain");
    // Forged sources are taken in whatever their route back.
    for (const char* knob : {"net.ipv4.conf.all.rp_filter=0", "net.ipv4.conf.eth0.rp_filter=0"}) {
        const ExecResult set = lab.Exec("scanner", {"sysctl", "-w", knob});
        ASSERT_TRUE(set.Ok()) << set.Describe();
    }
    std::vector<std::pair<std::string, std::string>> params{{"QV_FLOOD_NS", lab.Namespace("plain")}};
    std::vector<std::string> dnsmasq{
        "/usr/sbin/dnsmasq",
        "--no-daemon",
        "--conf-file=/dev/null",
        "--port=0",
        "--user=root",
        "--pid-file=",
        "--bind-interfaces",
        "--interface=eth0",
        "--no-ping",
        std::string("--dhcp-range=") + kJoinSubnet + "100," + kJoinSubnet + "150,255.255.255.0,1h",
        "--dhcp-leasefile=" + lab.TempDir() + "/leases"};
    std::string rowList;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string host = "j" + std::to_string(i);
        lab.AddHost(host);
        lab.Attach("lan", {host, {}});
        // The flood's requests still cross the joiner's link, but its DHCP client no longer
        // reads them. Debian's busybox udhcpc reads every IPv4 frame of the link; with the
        // flood, the other joiners, the listener and the sender sharing two processors, it
        // fell behind by more than its socket holds and lost the server's answers, where
        // a client on a machine of its own keeps up.
        lab.DropIncomingUdp(host, 67);
        const std::string mac = lab.MacOf(host, "eth0");
        dnsmasq.push_back("--dhcp-host=" + mac + "," + kJoinSubnet + std::to_string(50 + i));
        params.push_back({"QV_JOINER_NS_" + std::to_string(i), lab.Namespace(host)});
        params.push_back({"QV_JOINER_MAC_" + std::to_string(i), mac});
        rowList += (i == 0 ? "" : ",") + rows[i];
    }
    params.push_back({"QV_FLOOD_ROWS", rowList});
    testsupport::Peer& dhcp = lab.Spawn("server", dnsmasq);
    ASSERT_TRUE(lab.WaitForUdpPort(dhcp, 67));

    const ExecResult child = testsupport::RunChildTest(lab, "scanner", kFloodChild, params,
                                                       testsupport::ChildUser::Same, std::chrono::seconds(300));
    testsupport::ExpectChildPassed(child);
    for (const std::string& line : testsupport::ChildResults(child)) std::printf("[ figure ] %s\n", line.c_str());
}

// The resident memory of this process in KiB.
long ResidentKiB() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The flood of one row, from the plain host.
std::unique_ptr<testsupport::BackgroundProcess> StartFlood(const std::string& kind, int rate, int seconds) {
    const std::string sender = std::string(QUENVAIL_SOURCE_DIR) + "/core/probe/tests/data/dhcp_sender.py";
    std::vector<std::string> argv{"ip",  "netns", "exec", testsupport::ChildParam("QV_FLOOD_NS"), testsupport::kPython3,
                                  sender};
    if (kind == "udp") {
        argv.insert(argv.end(), {std::string(kJoinSubnet) + "1", "--flood", std::to_string(rate),
                                 std::to_string(seconds), "10.77.71", std::string(kJoinSubnet) + "3"});
    } else {
        argv.insert(argv.end(), {"eth0", "--raw", kind, std::to_string(rate), std::to_string(seconds), "10.77.71"});
    }
    return std::make_unique<testsupport::BackgroundProcess>(argv);
}

TEST(NetnsMainScan, DISABLED_JoinUnderAFlood) {
    if (!testsupport::IsChildFor(kFloodChild)) GTEST_SKIP() << "runs only as a child";
    using Clock = std::chrono::steady_clock;
    TJoinChild child;
    child.settings.GenRetryAttempts = 2;             // the default: four tries of two seconds
    std::map<std::string, Clock::time_point> heard;  // address -> first report
    child.host.heard = [&](const net::TIPAddr& ip, const net::THWAddr&) {
        heard.emplace(net::IPAddrToStr(ip), Clock::now());
    };
    bool noticed = false;
    ApplySettings(child.settings, child.host, noticed);
    ASSERT_TRUE(child.host.listener && child.host.listener->Listening()) << child.host.listener->NotListeningReason();
    const core::TDhcpThread& listener = *child.host.listener;
    const long residentStart = ResidentKiB();

    std::vector<std::string> rows;
    std::istringstream list(testsupport::ChildParam("QV_FLOOD_ROWS"));
    for (std::string row; std::getline(list, row, ',');) rows.push_back(row);
    std::map<std::string, std::string> joiners;  // address -> MAC
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        std::istringstream fields(rows[i]);
        std::string kind, rate, lead;
        ASSERT_TRUE(std::getline(fields, kind, ':') && std::getline(fields, rate, ':') && std::getline(fields, lead));
        const int perSecond = std::stoi(rate);
        const int leadSeconds = std::stoi(lead);
        const std::string joiner = std::string(kJoinSubnet) + std::to_string(50 + i);
        joiners[joiner] = testsupport::ChildParam("QV_JOINER_MAC_" + std::to_string(i));

        // The flood, until the listener has read what it sends in the lead time (a burst:
        // all of it), then the join.
        const core::TDhcpThread::TStats before = listener.Stats();
        std::unique_ptr<testsupport::BackgroundProcess> flood;
        if (kind != "none") {
            flood = StartFlood(kind, perSecond, leadSeconds + 30);
            const uint64_t lead = kind == "burst" ? uint64_t(perSecond) * 9 / 10 : uint64_t(perSecond) * leadSeconds;
            ASSERT_TRUE(PumpUntil([&] { return listener.Stats().Requests - before.Requests >= lead; },
                                  std::chrono::seconds(leadSeconds + 20)))
                << listener.Stats().Requests - before.Requests << " requests read";
        }
        const std::string ns = testsupport::ChildParam("QV_JOINER_NS_" + std::to_string(i));
        const auto address = testsupport::RunProcess({"ip", "-n", ns, "addr", "add", joiner + "/24", "dev", "eth0"});
        ASSERT_TRUE(address.Ok()) << address.Describe();
        const Clock::time_point joinStarted = Clock::now();
        testsupport::BackgroundProcess lease({"ip", "netns", "exec", ns, "busybox", "udhcpc", "-i", "eth0", "-f", "-q",
                                              "-n", "-t", "5", "-T", "1", "-s", "/bin/true"});
        const bool reported = PumpUntil([&] { return heard.contains(joiner); }, std::chrono::seconds(12));
        const double seconds = reported ? std::chrono::duration<double>(heard[joiner] - joinStarted).count() : -1.0;
        EXPECT_TRUE(reported) << "the joiner was not reported";
        EXPECT_LT(seconds, 10.0);
        EXPECT_EQ(lease.WaitExit(std::chrono::seconds(10)), std::optional<int>(0)) << lease.RestOfOutput();
        std::string sent = "no flood";
        if (flood) {
            flood->Signal(SIGTERM);
            EXPECT_TRUE(flood->WaitExit(std::chrono::seconds(10)).has_value());
            sent = flood->RestOfOutput();
            sent = sent.substr(0, sent.find('\n'));
        }
        const core::TDhcpThread::TStats after = listener.Stats();
        // One entry per address of the subnet at most, whatever the flood.
        EXPECT_LE(after.PeakPending, 254u);
        const long resident = ResidentKiB();
        EXPECT_LT(resident - residentStart, 256 * 1024) << "KiB more than at the start";
        char figure[400];
        std::snprintf(
            figure, sizeof figure,
            "%-14s join reported after %.2f s; %s; listener read %llu, refused %llu, repeats %llu, "
            "%llu echoes, at most %zu pending; resident %ld KiB",
            rows[i].c_str(), seconds, sent.c_str(), static_cast<unsigned long long>(after.Requests - before.Requests),
            static_cast<unsigned long long>(after.Refused - before.Refused),
            static_cast<unsigned long long>(after.Repeats - before.Repeats),
            static_cast<unsigned long long>(after.EchoesSent - before.EchoesSent), after.PeakPending, resident);
        testsupport::ChildReport(figure);
    }

    // The joiners are listed with the MACs they showed; no MAC that a packet merely
    // claimed reaches the list or the catalog.
    ASSERT_TRUE(PumpUntil([&] { return !child.driver.IsScanning(); }, std::chrono::seconds(30)));
    for (const auto& [address, mac] : joiners) {
        ASSERT_EQ(child.list.items.count(address), 1u) << address;
        EXPECT_EQ(Lower(net::HWAddrToStr(child.list.items[address].HWAddr, ':')), mac);
    }
    // The joiners, and at most the scanner, the server and the plain host besides.
    EXPECT_LE(child.list.items.size(), joiners.size() + 3);
    EXPECT_LE(child.catalog.Count(), joiners.size() + 3);

    // Quitting during a flood, with addresses being tried: the listener ends at once, and
    // the reports it still makes start no scan once the window is going.
    std::unique_ptr<testsupport::BackgroundProcess> flood = StartFlood("zero", 10000, 30);
    const uint64_t read = listener.Stats().Requests;
    ASSERT_TRUE(PumpUntil([&] { return listener.Stats().Requests - read >= 5000; }, std::chrono::seconds(20)));
    EXPECT_GT(listener.Stats().Pending, 0u);
    child.driver.Destroying = true;
    const Clock::time_point quitting = Clock::now();
    child.host.listener.reset();
    const auto quitMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - quitting).count();
    EXPECT_LT(quitMs, 1000);
    EXPECT_FALSE(child.driver.IsScanning());
    testsupport::ChildReport("listener ended during a flood in " + std::to_string(quitMs) + " ms");
}

// The program itself in the scanner, on a private desktop: the first start's settings
// dialog takes the lab's adapter, Scan Now fills the list with exactly the hosts nmap -sn
// finds, the status line tells the counts, the next scan and the adapter, Quit in the
// middle of a second scan (SIGTERM) ends the program normally, also under AddressSanitizer,
// and a start with the scan switch scans at once.
TEST(NetnsMainScan, TheProgramListsNmapsHostsAndQuitsCleanlyInTheMiddleOfAScan) {
    QV_REQUIRE_NETNS();
    if (::access("/usr/bin/nmap", X_OK) != 0) GTEST_SKIP() << "nmap is not installed";
    testsupport::DesktopOptions options;
    options.accessibility = true;
    testsupport::DesktopSession session(options);
    if (!session.Available()) GTEST_SKIP() << session.SkipReason();
    testsupport::TempFolder folder("qv-program");
    testsupport::ScopedEnv data("XDG_DATA_HOME", folder / "data");
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", folder / "config");
    testsupport::ScopedEnv leaks("ASAN_OPTIONS", std::string("detect_leaks=0"));
    const std::string source = QUENVAIL_SOURCE_DIR;
    auto tool = [&](std::vector<std::string> argv) {
        const ExecResult run = session.Run(argv, std::chrono::seconds(45));
        EXPECT_TRUE(run.Ok()) << argv[2] << " " << argv[3] << ": " << run.Describe();
        return run.out;
    };
    auto atspi = [&](std::vector<std::string> words) {
        std::vector<std::string> argv = {testsupport::kPython3, source + "/platform/widgets/tests/atspi_driver.py",
                                         "quenvail"};
        argv.insert(argv.end(), words.begin(), words.end());
        return tool(argv);
    };
    auto reader = [&](std::vector<std::string> words) {
        std::vector<std::string> argv = {testsupport::kPython3, source + "/app/tests/data/main_window_reader.py",
                                         "quenvail"};
        argv.insert(argv.end(), words.begin(), words.end());
        return tool(argv);
    };

    ProbeLab lab;
    const HostMap nmap = NmapHosts(lab);
    ASSERT_GT(nmap.size(), 2u);
    testsupport::Peer& program = lab.Lab().Spawn(ProbeLab::kScanner, {QUENVAIL_PROGRAM});

    // The first start asks for the adapter: the lab's one, then OK.
    atspi({"--window", "Settings", "click", "menu_item", "*"});
    atspi({"--window", "Settings", "click", "push_button", "OK"});
    // Enabled once the window has seen the chosen adapter.
    atspi({"sensitive", "push_button", "Scan Now"});
    const auto scanStarted = std::chrono::steady_clock::now();
    atspi({"click", "push_button", "Scan Now"});
    const std::string rows = reader({"rows", std::to_string(nmap.size())});
    session.Screenshot("main_window_scanned");
    std::printf("[ figure ] Scan Now to the last of %zu rows: %lld ms\n", nmap.size(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - scanStarted)
                                           .count()));
    std::set<std::string> listed, expected;
    std::istringstream lines(rows);
    std::string line;
    std::getline(lines, line);  // the headers
    while (std::getline(lines, line)) listed.insert(line.substr(0, line.find('|')));
    for (const auto& [address, mac] : nmap) expected.insert(address);
    EXPECT_EQ(listed, expected) << rows;

    const std::string status = reader(
        {"status", "Known devices: 1", "Unknown devices: " + std::to_string(nmap.size() - 1), "Next scan in 30m"});
    EXPECT_NE(status.find("Known devices: 1"), std::string::npos) << status;

    // A second scan, and Quit while it runs.
    atspi({"click", "push_button", "Scan Now"});
    atspi({"sensitive", "push_button", "Stop Now"});
    ::kill(program.Pid(), SIGTERM);
    EXPECT_TRUE(testsupport::NetnsLab::WaitUntil([&] { return !program.Running(); }, std::chrono::seconds(30)));
    EXPECT_EQ(program.ExitCode(), std::optional<int>(0)) << program.Output();
    EXPECT_EQ(program.Output().find("AddressSanitizer"), std::string::npos) << program.Output();
    // Started again with the scan switch: the list fills without a click (the next
    // scheduled scan is not due yet).
    testsupport::Peer& again = lab.Lab().Spawn(ProbeLab::kScanner, {QUENVAIL_PROGRAM, "/SCAN"});
    reader({"rows", std::to_string(nmap.size())});
    ::kill(again.Pid(), SIGTERM);
    EXPECT_TRUE(testsupport::NetnsLab::WaitUntil([&] { return !again.Running(); }, std::chrono::seconds(30)));
    EXPECT_EQ(again.ExitCode(), std::optional<int>(0)) << again.Output();

    // The status line named the adapter that was chosen and saved.
    std::string adapter =
        core::testing::Cli(folder / "data/quenvail/Quenvail.DB", "SELECT VALUE FROM CONFIG WHERE NAME = 'GenIfName'");
    while (!adapter.empty() && adapter.back() == '\n') adapter.pop_back();
    EXPECT_FALSE(adapter.empty());
    EXPECT_NE(status.find(adapter), std::string::npos) << status;
}

}  // namespace
}  // namespace quenvail::app
