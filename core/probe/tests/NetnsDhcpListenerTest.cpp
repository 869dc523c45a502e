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
#include <fstream>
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

// Sends DHCP datagrams to port 67 of the target, one per argument "kind,address,mac":
// a well-formed request for the address (option 50), and variants that must be refused.
const char* const kSender = R"PY(
import socket, struct, sys

def dgram(mac, options, op=1, htype=1, hlen=6, ciaddr='0.0.0.0', cookie=bytes([99, 130, 83, 99])):
    chaddr = bytes(int(x, 16) for x in mac.split(':')).ljust(16, b'\0')
    fixed = struct.pack('!BBBBIHH', op, htype, hlen, 0, 0x2468ace0, 0, 0x8000)
    return fixed + socket.inet_aton(ciaddr) + bytes(12) + chaddr + bytes(192) + cookie + options

def asks(ip):
    return bytes([50, 4]) + socket.inet_aton(ip)

kinds = {
    'request': lambda ip, mac: dgram(mac, bytes([53, 1, 3]) + asks(ip) + bytes([255])),
    'renewal': lambda ip, mac: dgram(mac, bytes([53, 1, 3, 255]), ciaddr=ip),
    'discover': lambda ip, mac: dgram(mac, bytes([53, 1, 1]) + asks(ip) + bytes([255])),
    'inform': lambda ip, mac: dgram(mac, bytes([53, 1, 8, 255]), ciaddr=ip),
    'reply': lambda ip, mac: dgram(mac, bytes([53, 1, 3]) + asks(ip), op=2),
    'nocookie': lambda ip, mac: dgram(mac, bytes([53, 1, 3]) + asks(ip), cookie=bytes(4)),
    'type2': lambda ip, mac: dgram(mac, bytes([53, 2, 3, 0]) + asks(ip)),
    'addr5': lambda ip, mac: dgram(mac, bytes([53, 1, 3, 50, 5]) + socket.inet_aton(ip) + b'\0'),
    'hlen0': lambda ip, mac: dgram(mac, bytes([53, 1, 3]) + asks(ip), hlen=0),
    'short': lambda ip, mac: dgram(mac, b'', ciaddr=ip)[:239],
    'overrun': lambda ip, mac: dgram(mac, bytes([53, 1, 3]) + asks(ip) + bytes([12, 40]) + b'pc'),
}
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for item in sys.argv[2:]:
    kind, ip, mac = item.split(',')
    s.sendto(kinds[kind](ip, mac), (sys.argv[1], 67))
)PY";

constexpr const char* kWatchIp = "10.77.67.5";
constexpr const char* kClientIp = "10.77.67.20";
constexpr const char* kClientSecondIp = "10.77.67.21";
constexpr const char* kClientThirdIp = "10.77.67.22";

// Runs the sender in a host with the items "kind,address,mac".
void SendDatagrams(NetnsLab& lab, const std::string& from, const std::vector<std::string>& items) {
    std::vector<std::string> argv{kPython3, lab.TempDir() + "/send.py", kWatchIp};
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

TEST(NetnsDhcpListener, ReportsConfirmedRequestsAndNewNeighboursOnce) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    lab.AddSwitch("lan");
    lab.AddHost("server");
    lab.AddHost("client");
    lab.AddHost("watch", "0 2147483647");
    lab.Attach("lan", {"server", {"10.77.67.1/24"}});
    lab.Attach("lan", {"client", {std::string(kClientIp) + "/24", std::string(kClientSecondIp) + "/24",
                                   std::string(kClientThirdIp) + "/24"}});
    lab.Attach("lan", {"watch", {std::string(kWatchIp) + "/24"}});
    const std::string clientMac = lab.MacOf("client", "eth0");
    std::ofstream(lab.TempDir() + "/send.py") << kSender;

    Peer& dhcp = lab.Spawn(
        "server", {access("/usr/sbin/dnsmasq", X_OK) == 0 ? "/usr/sbin/dnsmasq" : "dnsmasq", "--no-daemon", "--conf-file=/dev/null", "--port=0", "--user=root", "--pid-file=",
                   "--bind-interfaces", "--interface=eth0", "--no-ping",
                   "--dhcp-range=10.77.67.100,10.77.67.150,255.255.255.0,1h",
                   "--dhcp-host=" + clientMac + "," + kClientIp, "--dhcp-leasefile=" + lab.TempDir() + "/leases"});
    ASSERT_TRUE(lab.WaitForUdpPort(dhcp, 67)) << dhcp.Output();

    // Known before the listener starts: the client (learnt by an echo) and a fixed entry.
    const ExecResult ping = lab.Exec("watch", {"ping", "-c", "1", "-W", "2", kClientIp});
    ASSERT_TRUE(ping.Ok()) << ping.Describe();
    ASSERT_NO_FATAL_FAILURE(RunIp(lab, "watch", {"neigh", "add", "10.77.67.98", "lladdr", "02:77:00:00:ee:98",
                                                  "dev", "eth0", "nud", "permanent"}));

    Reports reports;
    std::unique_ptr<TDhcpThread> listener = StartListenerIn(lab, "watch", reports, 1);
    ASSERT_TRUE(listener->Listening()) << listener->NotListeningReason();
    EXPECT_EQ(listener->NotListeningReason(), "");

    // Three leases: each run of the client broadcasts a discover, then a request; each
    // request is confirmed by the echo about a second later and reported once.
    for (int run = 0; run < 3; ++run) {
        const ExecResult lease = lab.Exec(
            "client", {"busybox", "udhcpc", "-i", "eth0", "-f", "-q", "-n", "-t", "5", "-T", "1", "-s", "/bin/true"});
        const std::string said = lease.out + lease.err;
        ASSERT_TRUE(lease.Ok()) << lease.Describe() << said;
        ASSERT_NE(said.find(std::string("lease of ") + kClientIp + " obtained"), std::string::npos) << said;
    }
    const Seen leased{kClientIp, clientMac};
    ASSERT_TRUE(reports.WaitFor(leased, seconds(8), 3)) << testing::PrintToString(reports.List());

    // Datagrams that name the present client but are not requests, or are malformed, give
    // nothing; a request for the client's second address with another MAC follows them
    // and is reported with the request's MAC (the echo confirms the address, not the MAC).
    std::vector<std::string> items = Items(
        {"discover", "inform", "reply", "nocookie", "type2", "addr5", "hlen0", "short", "overrun"}, kClientIp, clientMac);
    items.push_back("request," + std::string(kClientSecondIp) + ",02:77:00:00:dd:01");
    ASSERT_NO_FATAL_FAILURE(SendDatagrams(lab, "client", items));
    const Seen second{kClientSecondIp, "02:77:00:00:DD:01"};
    ASSERT_TRUE(reports.WaitFor(second, seconds(5))) << testing::PrintToString(reports.List());
    EXPECT_EQ(reports.List(), (std::vector<Seen>{leased, leased, leased, second}));

    // A client that ignores echoes is confirmed by the neighbour table, but only with the
    // MAC that the table holds for the address: the renewal that names another MAC is
    // tried twice and dropped, the one with the client's own MAC is reported.
    const ExecResult quiet = lab.Exec("client", {"sysctl", "-w", "net.ipv4.icmp_echo_ignore_all=1"});
    ASSERT_TRUE(quiet.Ok()) << quiet.Describe();
    ASSERT_NO_FATAL_FAILURE(SendDatagrams(lab, "client", {"renewal," + std::string(kClientThirdIp) + ",02:77:00:00:dd:02",
                                                     "renewal," + std::string(kClientThirdIp) + "," + clientMac}));
    const Seen third{kClientThirdIp, clientMac};
    ASSERT_TRUE(reports.WaitFor(third, seconds(10))) << testing::PrintToString(reports.List());
    EXPECT_EQ(reports.CountMac("02:77:00:00:DD:02"), 0u);

    // Neighbour entries added now are reported once each, on the next table poll; the one
    // there at start never is, and neither is the client's MAC under its other addresses.
    ASSERT_NO_FATAL_FAILURE(RunIp(lab, "watch", {"neigh", "add", "10.77.67.99", "lladdr", "02:77:00:00:ee:99",
                                                  "dev", "eth0", "nud", "permanent"}));
    const Seen added{"10.77.67.99", "02:77:00:00:EE:99"};
    ASSERT_TRUE(reports.WaitFor(added, seconds(3))) << testing::PrintToString(reports.List());
    ASSERT_NO_FATAL_FAILURE(RunIp(lab, "watch", {"neigh", "add", "10.77.67.97", "lladdr", "02:77:00:00:ee:97",
                                                  "dev", "eth0", "nud", "permanent"}));
    const Seen later{"10.77.67.97", "02:77:00:00:EE:97"};
    ASSERT_TRUE(reports.WaitFor(later, seconds(3))) << testing::PrintToString(reports.List());
    EXPECT_EQ(reports.List(), (std::vector<Seen>{leased, leased, leased, second, third, added, later}));

    // Destroying the listener while it waits on its socket returns at once.
    EXPECT_LT(Destroy(listener).count(), 500);
    EXPECT_EQ(reports.List().size(), 7u);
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

    ASSERT_NO_FATAL_FAILURE(RunIp(lab, "watch", {"neigh", "add", "10.77.67.99", "lladdr", "02:77:00:00:ee:99",
                                                  "dev", "eth0", "nud", "permanent"}));
    const Seen added{"10.77.67.99", "02:77:00:00:EE:99"};
    ASSERT_TRUE(reports.WaitFor(added, seconds(3))) << testing::PrintToString(reports.List());

    // Without a socket the listener sleeps on its wake-up event, which ends at once too.
    EXPECT_LT(Destroy(listener).count(), 500);
    EXPECT_EQ(reports.List(), std::vector<Seen>{added});
}

}  // namespace
