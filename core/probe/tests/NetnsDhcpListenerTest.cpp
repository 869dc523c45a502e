// The DHCP listener in network-namespace labs: a real DHCP server (dnsmasq) and client
// (busybox udhcpc) on one switch with the listener's host, crafted datagrams from python3,
// neighbour entries added with `ip neigh`, and a listener without the right to bind port 67.
//
// The listener reports through synchronised calls, so the test's main thread (the
// dispatcher's) pumps the dispatcher while it waits; the listener itself is created on a
// lab thread so that its thread and socket live in the listener host's namespace.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/probe/Core.DHCP.h"
#include "platform/rtl/Rtl.Threads.h"
#include "tests/netns/NetnsLab.h"

using namespace quenvail::core;
using namespace quenvail::net;
using namespace quenvail::testsupport;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

namespace {

struct Seen {
    std::string ip;
    std::string mac;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) { *os << s.ip << " " << s.mac; }

// The reports a listener made, in order; touched on the main thread only.
class Reports {
public:
    TDhcpThread::TDeviceSeen Callback() {
        return [this](const TIPAddr& ip, const THWAddr& mac) {
            EXPECT_TRUE(quenvail::rtl::MainDispatcher().InDispatchThread());
            list_.push_back({IPAddrToStr(ip), HWAddrToStr(mac, ':')});
        };
    }
    const std::vector<Seen>& List() const { return list_; }
    size_t Count(const Seen& s) const { return static_cast<size_t>(std::count(list_.begin(), list_.end(), s)); }
    size_t CountMac(const std::string& mac) const {
        return static_cast<size_t>(
            std::count_if(list_.begin(), list_.end(), [&](const Seen& s) { return s.mac == mac; }));
    }
    // Serves the dispatcher until the report has come (true) or the time is up.
    bool WaitFor(const Seen& s, milliseconds timeout, size_t times = 1) const {
        return PumpUntil([&] { return Count(s) >= times; }, timeout);
    }

    static bool PumpUntil(const std::function<bool()>& done, milliseconds timeout) {
        const auto deadline = steady_clock::now() + timeout;
        while (!done()) {
            if (steady_clock::now() >= deadline) return false;
            quenvail::rtl::MainDispatcher().RunPending(50);
        }
        return true;
    }

private:
    std::vector<Seen> list_;
};

std::unique_ptr<TDhcpThread> StartListenerIn(NetnsLab& lab, const std::string& host, Reports& reports,
                                             int32_t retryAttempts, bool dropBindRight = false) {
    return lab.RunIn(host, [&] {
        if (dropBindRight) {
            // Capabilities belong to a thread: this lab thread, and the listener thread it
            // starts, lose the right to bind ports below 1024; the process keeps it.
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2]{};
            EXPECT_EQ(syscall(SYS_capget, &header, data), 0);
            data[CAP_NET_BIND_SERVICE / 32].effective &= ~(1u << (CAP_NET_BIND_SERVICE % 32));
            data[CAP_NET_BIND_SERVICE / 32].permitted &= ~(1u << (CAP_NET_BIND_SERVICE % 32));
            EXPECT_EQ(syscall(SYS_capset, &header, data), 0);
        }
        auto listener = std::make_unique<TDhcpThread>(reports.Callback(), retryAttempts);
        listener->Start();
        return listener;
    });
}

// Destroys the listener on the main thread and answers how long that took.
milliseconds Destroy(std::unique_ptr<TDhcpThread>& listener) {
    const auto start = steady_clock::now();
    listener.reset();
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
}

constexpr const char* kServerIp = "10.77.67.1";
constexpr const char* kWatchIp = "10.77.67.5";
constexpr const char* kClientIp = "10.77.67.20";
constexpr const char* kClientSecondIp = "10.77.67.21";
constexpr const char* kQuietIp = "10.77.67.30";
constexpr const char* kSilentIp = "10.77.67.200";  // nobody there

// Runs the sender in a host with the items "kind,address,mac": a well-formed request for
// the address (option 50), a renewal (ciaddr), or a variant that must be refused.
void SendDatagrams(NetnsLab& lab, const std::string& from, const std::vector<std::string>& items) {
    std::vector<std::string> argv{kPython3, std::string(QUENVAIL_SOURCE_DIR) + "/core/probe/tests/data/dhcp_sender.py",
                                  kWatchIp};
    argv.insert(argv.end(), items.begin(), items.end());
    const ExecResult r = lab.Exec(from, argv);
    ASSERT_TRUE(r.Ok()) << r.Describe();
}

// The items for each kind, all naming the same client.
std::vector<std::string> Items(const std::vector<std::string>& kinds, const std::string& ip, const std::string& mac) {
    std::vector<std::string> items;
    for (const std::string& kind : kinds) items.push_back(kind + "," + ip + "," + mac);
    return items;
}

// Serves the dispatcher until the listener has no request being confirmed.
bool WaitUntilIdle(const TDhcpThread& listener, milliseconds timeout) {
    return Reports::PumpUntil([&] { return listener.Stats().Pending == 0; }, timeout);
}

TEST(NetnsDhcpListener, ReportsConfirmedRequestsAndNewNeighboursOnce) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    lab.AddSwitch("lan");
    lab.AddHost("server");
    lab.AddHost("client");
    lab.AddHost("quiet");
    lab.AddHost("watch", "0 2147483647");
    lab.Attach("lan", {"server", {std::string(kServerIp) + "/24"}});
    lab.Attach("lan", {"client", {std::string(kClientIp) + "/24", std::string(kClientSecondIp) + "/24"}});
    lab.Attach("lan", {"quiet", {std::string(kQuietIp) + "/24"}});
    lab.Attach("lan", {"watch", {std::string(kWatchIp) + "/24"}});
    const std::string clientMac = lab.MacOf("client", "eth0");
    const std::string quietMac = lab.MacOf("quiet", "eth0");

    Peer& dhcp = lab.Spawn(
        "server", {access("/usr/sbin/dnsmasq", X_OK) == 0 ? "/usr/sbin/dnsmasq" : "dnsmasq", "--no-daemon",
                   "--conf-file=/dev/null", "--port=0", "--user=root", "--pid-file=", "--bind-interfaces",
                   "--interface=eth0", "--no-ping", "--dhcp-range=10.77.67.100,10.77.67.150,255.255.255.0,1h",
                   "--dhcp-host=" + clientMac + "," + kClientIp, "--dhcp-leasefile=" + lab.TempDir() + "/leases"});
    ASSERT_TRUE(lab.WaitForUdpPort(dhcp, 67)) << dhcp.Output();

    // Known before the listener starts: the server, the client and the quiet host (learnt
    // by an echo, before the quiet host stops answering them) and a fixed entry.
    for (const char* address : {kServerIp, kClientIp, kQuietIp}) {
        const ExecResult ping = lab.Exec("watch", {"ping", "-c", "1", "-W", "2", address});
        ASSERT_TRUE(ping.Ok()) << ping.Describe();
    }
    const ExecResult quiet = lab.Exec("quiet", {"sysctl", "-w", "net.ipv4.icmp_echo_ignore_all=1"});
    ASSERT_TRUE(quiet.Ok()) << quiet.Describe();
    ASSERT_NO_FATAL_FAILURE(
        RunIp(lab, "watch",
              {"neigh", "add", "10.77.67.98", "lladdr", "02:77:00:00:ee:98", "dev", "eth0", "nud", "permanent"}));

    Reports reports;
    std::unique_ptr<TDhcpThread> listener = StartListenerIn(lab, "watch", reports, 1);
    ASSERT_TRUE(listener->Listening()) << listener->NotListeningReason();
    EXPECT_EQ(listener->NotListeningReason(), "");

    // Three leases: each run of the client broadcasts a discover, then a request. The
    // first request is confirmed by the echo about a second later and reported; the two
    // after it come while its address is being confirmed or within the minute after its
    // result, and are left out.
    for (int run = 0; run < 3; ++run) {
        const ExecResult lease = lab.Exec(
            "client", {"busybox", "udhcpc", "-i", "eth0", "-f", "-q", "-n", "-t", "5", "-T", "1", "-s", "/bin/true"});
        const std::string said = lease.out + lease.err;
        ASSERT_TRUE(lease.Ok()) << lease.Describe() << said;
        ASSERT_NE(said.find(std::string("lease of ") + kClientIp + " obtained"), std::string::npos) << said;
    }
    const Seen leased{kClientIp, clientMac};
    ASSERT_TRUE(reports.WaitFor(leased, seconds(8))) << testing::PrintToString(reports.List());
    ASSERT_TRUE(WaitUntilIdle(*listener, seconds(8)));
    EXPECT_EQ(listener->Stats().Requests, 3u);
    EXPECT_EQ(listener->Stats().Repeats, 2u);
    EXPECT_EQ(reports.List(), std::vector<Seen>{leased});

    // Requests naming clients no scan would keep are refused before any echo; two for an
    // address where nobody is, from the server's host, share one entry that runs its
    // tries; datagrams that name the present client but are not requests, or are
    // malformed, give nothing; a request for the client's second address with another MAC
    // is reported with the request's MAC (the echo confirms the address, not the MAC)
    // while the silent address's tries still run.
    const uint64_t echoesBefore = listener->Stats().EchoesSent;
    const size_t seenBefore = listener->Stats().SeenMacs;
    ASSERT_NO_FATAL_FAILURE(SendDatagrams(
        lab, "server",
        {"request,8.8.8.8,02:77:00:00:dd:20", "request,255.255.255.255,02:77:00:00:dd:21",
         "request,127.0.0.1,02:77:00:00:dd:22", "request,224.0.0.1,02:77:00:00:dd:23",
         "request,10.77.67.255,02:77:00:00:dd:24", "request," + std::string(kClientIp) + ",ff:ff:ff:ff:ff:ff"}));
    ASSERT_TRUE(Reports::PumpUntil([&] { return listener->Stats().Refused == 6; }, seconds(3)));
    EXPECT_EQ(listener->Stats().Pending, 0u);
    ASSERT_NO_FATAL_FAILURE(SendDatagrams(lab, "server",
                                          {"request," + std::string(kSilentIp) + ",02:77:00:00:dd:10",
                                           "request," + std::string(kSilentIp) + ",02:77:00:00:dd:11"}));
    std::vector<std::string> items =
        Items({"discover", "inform", "reply", "nocookie", "type2", "addr5", "hlen0", "short", "overrun"}, kClientIp,
              clientMac);
    items.push_back("request," + std::string(kClientSecondIp) + ",02:77:00:00:dd:01");
    ASSERT_NO_FATAL_FAILURE(SendDatagrams(lab, "client", items));
    const Seen second{kClientSecondIp, "02:77:00:00:DD:01"};
    ASSERT_TRUE(reports.WaitFor(second, seconds(5))) << testing::PrintToString(reports.List());
    EXPECT_EQ(listener->Stats().Pending, 1u) << "the silent address's tries go on";
    ASSERT_TRUE(WaitUntilIdle(*listener, seconds(10)));
    EXPECT_EQ(reports.List(), (std::vector<Seen>{leased, second}));
    // The second address's echo, and the silent address's two.
    EXPECT_EQ(listener->Stats().EchoesSent - echoesBefore, 3u);
    EXPECT_EQ(listener->Stats().GivenUp, 1u);
    // The MAC a request merely claimed is not taken as seen: only the one the table shows
    // for the address, the client's own, seen already.
    EXPECT_EQ(listener->Stats().SeenMacs, seenBefore);

    // A host that ignores echoes is confirmed by the neighbour table, but only with the
    // MAC that the table holds for the address: the renewal that names another MAC is
    // overtaken by the one with the host's own MAC, which is reported.
    ASSERT_NO_FATAL_FAILURE(SendDatagrams(lab, "quiet",
                                          {"renewal," + std::string(kQuietIp) + ",02:77:00:00:dd:02",
                                           "renewal," + std::string(kQuietIp) + "," + quietMac}));
    const Seen third{kQuietIp, quietMac};
    ASSERT_TRUE(reports.WaitFor(third, seconds(10))) << testing::PrintToString(reports.List());
    ASSERT_TRUE(WaitUntilIdle(*listener, seconds(10)));
    EXPECT_EQ(reports.CountMac("02:77:00:00:DD:02"), 0u);

    // Neighbour entries added now are reported once each, on the next table poll; the one
    // there at start never is, and neither is the client's MAC under its other addresses.
    ASSERT_NO_FATAL_FAILURE(
        RunIp(lab, "watch",
              {"neigh", "add", "10.77.67.99", "lladdr", "02:77:00:00:ee:99", "dev", "eth0", "nud", "permanent"}));
    const Seen added{"10.77.67.99", "02:77:00:00:EE:99"};
    ASSERT_TRUE(reports.WaitFor(added, seconds(3))) << testing::PrintToString(reports.List());
    ASSERT_NO_FATAL_FAILURE(
        RunIp(lab, "watch",
              {"neigh", "add", "10.77.67.97", "lladdr", "02:77:00:00:ee:97", "dev", "eth0", "nud", "permanent"}));
    const Seen later{"10.77.67.97", "02:77:00:00:EE:97"};
    ASSERT_TRUE(reports.WaitFor(later, seconds(3))) << testing::PrintToString(reports.List());
    EXPECT_EQ(reports.List(), (std::vector<Seen>{leased, second, third, added, later}));
    EXPECT_EQ(listener->Stats().Dropped, 0u);

    // Destroying the listener while it waits on its socket returns at once.
    EXPECT_LT(Destroy(listener).count(), 500);
    EXPECT_EQ(reports.List().size(), 5u);
}

TEST(NetnsDhcpListener, WithoutTheRightToBindPort67TheTableStillReports) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    lab.AddHost("watch");
    lab.AddHost("peer");
    lab.Link({"watch", {std::string(kWatchIp) + "/24"}}, {"peer", {"10.77.67.6/24"}});

    Reports reports;
    std::unique_ptr<TDhcpThread> listener = StartListenerIn(lab, "watch", reports, 1, /*dropBindRight=*/true);
    EXPECT_FALSE(listener->Listening());
    EXPECT_NE(listener->NotListeningReason().find("bind 0.0.0.0:67"), std::string::npos)
        << listener->NotListeningReason();

    ASSERT_NO_FATAL_FAILURE(
        RunIp(lab, "watch",
              {"neigh", "add", "10.77.67.99", "lladdr", "02:77:00:00:ee:99", "dev", "eth0", "nud", "permanent"}));
    const Seen added{"10.77.67.99", "02:77:00:00:EE:99"};
    ASSERT_TRUE(reports.WaitFor(added, seconds(3))) << testing::PrintToString(reports.List());

    // Without a socket the listener sleeps on its wake-up event, which ends at once too.
    EXPECT_LT(Destroy(listener).count(), 500);
    EXPECT_EQ(reports.List(), std::vector<Seen>{added});
}

}  // namespace
