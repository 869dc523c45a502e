// The main window's scan driver on a real LAN (the probe tests' ten-host lab): a full scan
// run in the scanner host by a child test, with the program's probing side and a database
// file; the parent holds the list, the catalog and the DEVICE rows (read by the sqlite3
// program) to the hosts and MACs that nmap -sn and arp-scan find on the same LAN.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/GUI.MainView.Scan.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "core/probe/tests/ProbeLab.h"
#include "platform/rtl/Rtl.Dispatcher.h"
#include "platform/rtl/Rtl.Text.h"
#include "tests/netns/ChildTest.h"

namespace quenvail::app {
namespace {

using testsupport::ChildReport;
using testsupport::ExecResult;
using testsupport::ProbeLab;

constexpr const char* kChildTest = "NetnsMainScan.DISABLED_ScanInTheScanner";

// The list of the child's window: items by address.
class TListOnly : public TScanListSide {
public:
    std::map<std::string, TFoundDeviceItem> items;
    int ends = 0;
    void ClearList() override { items.clear(); }
    const TFoundDeviceItem* FindByAddress(const net::TIPAddr& address) const override {
        const auto it = items.find(net::IPAddrToStr(address));
        return it == items.end() ? nullptr : &it->second;
    }
    void PutItem(std::unique_ptr<TFoundDeviceItem> item) override { items[net::IPAddrToStr(item->Address)] = *item; }
    void ShowScanRunning() override {}
    void ShowScanIdle() override {}
    void RefreshStatus() override {}
    void ShowError(const std::string& text) override { ADD_FAILURE() << text; }
    void Notice(const std::string& text) override { ADD_FAILURE() << text; }
    bool ModalDialogOpen() const override { return false; }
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
    const ExecResult run = lab.Lab().Exec(ProbeLab::kScanner, {"nmap", "-sn", "-n", "-oX", "-", "10.77.70.0/24"},
                                          std::chrono::seconds(60));
    EXPECT_TRUE(run.Ok()) << run.Describe();
    HostMap hosts;
    // Each <host> element: its IPv4 address, then its MAC address when it has one.
    const std::regex host(R"re(<host>[\s\S]*?</host>)re");
    const std::regex ipv4(R"re(<address addr="([0-9.]+)" addrtype="ipv4")re");
    const std::regex mac(R"re(<address addr="([0-9A-Fa-f:]+)" addrtype="mac")re");
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), host); it != std::sregex_iterator(); ++it) {
        const std::string element = it->str();
        std::smatch ip, hw;
        if (!std::regex_search(element, ip, ipv4)) continue;
        hosts[ip[1]] = std::regex_search(element, hw, mac) ? Lower(hw[1]) : "";
    }
    return hosts;
}

HostMap ArpScanHosts(ProbeLab& lab) {
    const ExecResult run = lab.Lab().Exec(
        ProbeLab::kScanner, {"arp-scan", "--interface=eth0", "--plain", "--retry=3", "10.77.70.0/24"},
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
        if (!mac.empty()) EXPECT_EQ(listed[address], mac) << address;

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
    EXPECT_EQ(core::testing::Cli(file, "SELECT COUNT(DISTINCT HWADDR) FROM ACTIVITY"), std::to_string(listed.size()) + "\n");
}

// The scan itself, in the scanner host.
TEST(NetnsMainScan, DISABLED_ScanInTheScanner) {
    if (!testsupport::IsChildFor(kChildTest)) GTEST_SKIP() << "runs only as a child";
    core::TDatabase db(testsupport::ChildParam("QV_DB"));
    core::TDeviceDict catalog;
    core::TPartialList partial;
    TMainSettings settings;
    const auto adapters = net::NewPlatformIfList();
    for (const auto& item : *adapters)
        if (!item->IPv4Addrs.empty() && net::IPv4ToStr(item->IPv4Addrs[0]) == ProbeLab::kScannerAddress)
            settings.GenIfName = item->GetDisplayName();
    ASSERT_FALSE(settings.GenIfName.empty());

    TListOnly list;
    TThreadedProbeRunner runner;
    TMainScanDriver driver(settings, list, runner, catalog, partial, db, PlatformScanSystem());
    runner.Connect(driver);
    driver.StartScan(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (driver.IsScanning() && std::chrono::steady_clock::now() < deadline) rtl::MainDispatcher().RunPending(100);
    ASSERT_FALSE(driver.IsScanning());
    EXPECT_EQ(list.ends, 1);
    EXPECT_EQ(driver.ScannedCount(), 254);
    EXPECT_EQ(catalog.Count(), list.items.size());
    for (const auto& [address, item] : list.items)
        ChildReport("item " + address + " " + net::HWAddrToStr(item.HWAddr, ':') + " " +
                    (item.Name.empty() ? "-" : rtl::HexLower(item.Name)));
    runner.Stop();
}

}  // namespace
}  // namespace quenvail::app
