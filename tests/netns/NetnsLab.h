#pragma once
// Network-namespace labs for tests that need real peers on a real (virtual) wire.
//
//   #include "tests/netns/NetnsLab.h"
//   using namespace quenvail::testsupport;
//
//   TEST(NetnsHttpClient, FetchesFromALanServer) {
//       QV_REQUIRE_NETNS();                       // skips unless root with `ip netns`
//       NetnsLab lab;
//       lab.AddHost("client", "0 2147483647");      // ping_group_range: ICMP sockets allowed
//       lab.AddHost("server");
//       lab.Link({"client", {"10.77.1.1/24", "fd77:1::1/64"}},                  // eth0, default MAC
//                {"server", {"10.77.1.2/24", "fd77:1::2/64"}, "eth0", "02:77:00:00:aa:01"});
//       lab.SetResolvConf("client", "nameserver 10.77.1.2\n");   // seen by Exec/Spawn
//
//       Peer& web = lab.Spawn("server", {kPython3, "-m", "http.server", "8080",
//                                        "--bind", "10.77.1.2", "--directory", lab.TempDir()});
//       ASSERT_TRUE(lab.WaitForTcpPort(web, 8080));   // polls; fails early if it exits
//
//       ExecResult ping = lab.Exec("client", {"ping", "-c", "1", "-W", "2", "10.77.1.2"});
//       EXPECT_TRUE(ping.Ok()) << ping.Describe();
//
//       // Our own code "on a host": runs on a thread that joined the client's namespace.
//       std::string page = lab.RunIn("client", [] { return FetchPage("http://10.77.1.2:8080/"); });
//       EXPECT_NE(page.find("Directory listing"), std::string::npos);
//   }   // peers stopped, namespaces and /etc/netns files removed, even on failure
//
// Three or more hosts share one segment through a switch namespace with a bridge:
//   lab.AddSwitch("lan");
//   lab.Attach("lan", {"a", {"10.77.2.1/24"}});   // likewise b, c
//
// Rules the lab keeps: addresses only in 10.77.0.0/16, 198.18.0.0/15 and fd77::/16; no
// default route and no link to the host's own namespace, so nothing can leave the lab;
// interfaces get fixed MACs (given, or 02:77:00:00:<host#>:<nic#>); IPv6 duplicate address
// detection is off unless a host asks for it, so addresses are usable at once; `lo` is up.
//
// Inside RunIn: /proc/self/net shows the process's (main thread's) namespace, use
// /proc/thread-self/net; /etc/netns files are not bind-mounted there (they are for Exec
// and Spawn only). gtest failures inside the callable count for the running test; wrap
// the call in ASSERT_NO_FATAL_FAILURE to stop after an ASSERT failed inside it.
//
// A lab is used from one thread at a time (the RunIn thread counts as the caller's while
// the caller waits for it).

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/netns/NetnsError.h"
#include "tests/netns/Process.h"

namespace quenvail::testsupport {

// IPv6 duplicate address detection: off makes addresses usable at once; on keeps the
// kernel's behaviour (then WaitForIpv6Ready before using the addresses).
enum class Dad { Off, On };

// One end of a link: an interface of a host with its addresses, e.g.
// {"a", {"10.77.1.1/24", "fd77:1::1/64"}} or {"a", {"10.77.1.1/24"}, "eth1", "02:77:00:00:aa:01"}.
struct Nic {
    Nic(std::string host, std::vector<std::string> addresses = {}, std::string ifname = "eth0", std::string mac = "")
        : host(std::move(host)), addresses(std::move(addresses)), ifname(std::move(ifname)), mac(std::move(mac)) {}

    std::string host;
    std::vector<std::string> addresses;   // IPv4 and IPv6 with prefix length
    std::string ifname;                   // at most 15 characters
    std::string mac;                      // empty: 02:77:00:00:<host#>:<nic#>
};

// A background program in a host, started by NetnsLab::Spawn and stopped with the lab.
class Peer {
public:
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    pid_t Pid() const { return pid_; }
    const std::string& Host() const { return host_; }
    bool Running();
    std::optional<int> ExitCode();   // exit code (128 + signal) once it has ended
    std::string Output() const;      // its standard output and error so far
    // SIGTERM to its process group, SIGKILL after the grace period; returns ExitCode.
    int Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(500));

private:
    friend class NetnsLab;
    Peer(std::string host, pid_t pid, std::string logPath)
        : host_(std::move(host)), pid_(pid), logPath_(std::move(logPath)) {}
    bool Exited();   // sees the exit without reaping (the pid stays ours until Stop)

    std::string host_;
    pid_t pid_;
    std::string logPath_;
    bool reaped_ = false;
    std::optional<int> exitCode_;
};

class NetnsLab {
public:
    // True when this process can build labs (root, `ip netns add` works); else the reason.
    static bool Available(std::string* reason = nullptr);
    static bool Ipv6Available();

    NetnsLab();    // throws NetnsError when namespaces cannot be made
    ~NetnsLab();   // stops peers, removes namespaces, links, /etc/netns files, temp files
    NetnsLab(const NetnsLab&) = delete;
    NetnsLab& operator=(const NetnsLab&) = delete;

    // A host named [a-z0-9]{1,12}; returns its namespace name. pingGroupRange sets
    // net.ipv4.ping_group_range: "0 2147483647" lets every group open ICMP datagram
    // sockets, "1 0" closes them, empty keeps the kernel default (closed).
    const std::string& AddHost(const std::string& name, const std::string& pingGroupRange = "", Dad dad = Dad::Off);
    // A switch: a namespace holding bridge "br0" (no STP, no forward delay, no multicast
    // snooping, no IPv6 of its own). A capture there (tshark -i br0) sees every frame.
    const std::string& AddSwitch(const std::string& name = "sw");
    // A veth pair between two hosts; addresses are set, both ends brought up and, for
    // hosts without duplicate address detection, IPv6 is ready when this returns.
    // Interface numbers (ifindex) are <host#>00 + <nic#>: the first host's eth0 is 101.
    void Link(const Nic& a, const Nic& b);
    // A veth pair between a host and a new port ("p1", "p2", ...) of the switch's bridge.
    void Attach(const std::string& switchName, const Nic& nic);
    // Isolates the switch port of the host's interface: frames entering an isolated port
    // leave only through ports that are not isolated, so isolated hosts no longer hear
    // each other (not even broadcasts) while they still reach every other host.
    void IsolatePort(const std::string& switchName, const std::string& host, const std::string& ifname = "eth0");
    // Drops the IPv4 UDP datagrams to the port that arrive on the host's interface (an
    // nftables ingress hook), before the host's IP sockets and its packet sockets bound to
    // IPv4 (ETH_P_IP) see them. A packet socket bound to every protocol (ETH_P_ALL), as a
    // capture on the host is, still gets them: it is handed each frame before the hook. The
    // link still carries them: a capture on the switch sees them as before. Throws, saying
    // which is missing, when the nft program is not installed or the kernel refuses the
    // netdev table or its ingress hook.
    void DropIncomingUdp(const std::string& host, uint16_t port, const std::string& ifname = "eth0");

    const std::string& Namespace(const std::string& host) const;
    std::vector<std::string> Namespaces() const;   // every namespace of the lab
    std::string MacOf(const std::string& host, const std::string& ifname) const;
    // The kernel's fe80:: address of the interface (without prefix), "" while it has none.
    std::string LinkLocal(const std::string& host, const std::string& ifname);
    // Waits until every interface of the host has a link-local address and no address is
    // still tentative (in duplicate address detection).
    ::testing::AssertionResult WaitForIpv6Ready(const std::string& host,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Runs a program in the host (`ip netns exec`) and waits for it.
    ExecResult Exec(const std::string& host, const std::vector<std::string>& argv,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Starts a program in the host in the background; its output goes to a file (Output()).
    Peer& Spawn(const std::string& host, const std::vector<std::string>& argv);

    // Polls the host's socket tables until something listens on the port (TCP) or is bound
    // to it (UDP). The Peer forms also give up as soon as that peer has exited.
    ::testing::AssertionResult WaitForTcpPort(const std::string& host, uint16_t port,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ::testing::AssertionResult WaitForUdpPort(const std::string& host, uint16_t port,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ::testing::AssertionResult WaitForTcpPort(Peer& peer, uint16_t port,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ::testing::AssertionResult WaitForUdpPort(Peer& peer, uint16_t port,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Calls predicate with short, growing pauses until it is true or the timeout passes.
    static bool WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

    // Runs fn on a new thread inside the host's network namespace and returns its result;
    // an exception thrown by fn is rethrown here.
    template <class F>
    auto RunIn(const std::string& host, F&& fn) -> std::remove_cvref_t<std::invoke_result_t<F&>> {
        using R = std::remove_cvref_t<std::invoke_result_t<F&>>;
        if constexpr (std::is_void_v<R>) {
            RunOnThreadIn(Namespace(host), [&] { fn(); });
        } else {
            std::optional<R> result;
            RunOnThreadIn(Namespace(host), [&] { result.emplace(fn()); });
            return std::move(*result);
        }
    }

    // Writes /etc/netns/<namespace>/resolv.conf, which Exec and Spawn see as /etc/resolv.conf.
    void SetResolvConf(const std::string& host, const std::string& contents);

    // A private folder for configuration and data files; removed with the lab.
    const std::string& TempDir() const { return tempDir_; }

private:
    struct HostInfo {
        std::string ns;
        int index = 0;
        bool isSwitch = false;
        bool ipv6Dad = false;
        int nextNic = 1;
        std::map<std::string, std::string> macs;   // ifname -> MAC
        std::map<std::string, std::string> ports;  // switches: "<host>/<ifname>" -> port
    };

    static void RunOnThreadIn(const std::string& ns, const std::function<void()>& body);
    HostInfo& AddNamespace(const std::string& name, bool isSwitch, bool ipv6Dad);
    HostInfo& Find(const std::string& host);
    const HostInfo& Find(const std::string& host) const;
    std::string ClaimNic(HostInfo& host, const Nic& nic);   // checks; returns the MAC
    void Configure(const HostInfo& host, const Nic& nic);    // addresses, then up
    static std::string IfIndex(const HostInfo& host);        // for the next interface
    void AwaitIpv6(const std::string& host);
    void WriteSysctl(const std::string& ns, const std::string& key, const std::string& value);
    ::testing::AssertionResult WaitForPort(const std::string& host, bool tcp, uint16_t port,
                                         std::chrono::milliseconds timeout, Peer* peer);
    void Teardown() noexcept;

    std::string prefix_;
    std::string tempDir_;
    int nextIndex_ = 1;
    int nextPeerLog_ = 1;
    std::map<std::string, HostInfo> hosts_;
    std::vector<std::string> order_;   // namespaces in creation order
    std::vector<std::unique_ptr<Peer>> peers_;
};

// Runs `ip ARGS...` in a host of the lab; a failure fails the test (fatally, in the caller's
// helper function).
inline void RunIp(NetnsLab& lab, const std::string& host, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ExecResult r = lab.Exec(host, argv);
    ASSERT_TRUE(r.Ok()) << r.Describe();
}

}  // namespace quenvail::testsupport

// Skips the current test unless this process can build network-namespace labs.
#define QV_REQUIRE_NETNS()                                                                       \
    do {                                                                                         \
        std::string qvNetnsReason_;                                                              \
        if (!::quenvail::testsupport::NetnsLab::Available(&qvNetnsReason_))                      \
            GTEST_SKIP() << "needs root and network namespaces (" << qvNetnsReason_ << ")";       \
    } while (0)
