/*
 * Checks NetnsLab against the real kernel: tests build labs of hosts in network namespaces, act in
 * them through Exec, Spawn and RunIn, and compare what is seen inside with what the caller sees.
 * The helpers that look for leftovers read /proc, the file system and the output of ip directly,
 * so cleanup is judged without relying on the lab's own records. Each test begins with
 * QV_REQUIRE_NETNS. The last one runs a separate child program, because its subject is a process
 * that ends while it still has a lab.
 */
#include "tests/netns/NetnsLab.h"

#include <arpa/inet.h>
#include <gtest/gtest-spi.h>
#include <net/if.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace quenvail::testsupport {
namespace {

using namespace std::chrono_literals;

// A line may be a bare name or a name followed by an id, as in "x (id: 0)", so only the part
// before the first space is compared; without a space the whole line is taken. If ip fails and
// prints nothing, the answer is false.
bool NamespaceListed(const std::string& ns) {
    ExecResult list = RunProcess({"ip", "netns", "list"});
    std::istringstream lines(list.out);
    std::string line;
    while (std::getline(lines, line))
        if (line.substr(0, line.find(' ')) == ns) return true;
    return false;
}

bool PathExists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link still counts as a leftover.
    return lstat(path.c_str(), &st) == 0;
}

// Gone, or a zombie that only waits for a parent that is not ours to reap it.
bool ProcessGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    // The command name stands in parentheses and may itself contain spaces or a closing
    // parenthesis, so the last one is the reliable mark. In "42 (sh) Z 1" it is at index 6 and the
    // state letter at index 8.
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// Processes (not zombies) whose network namespace has this inode.
std::vector<pid_t> ProcessesInNamespace(ino_t inode) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    // Entries that are not numbers become 0 through atol and are skipped below. If /proc cannot be
    // opened, the loop does not run and the list stays empty.
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        struct stat st;
        // stat follows the ns/net link to the namespace itself, whose inode is the same for every
        // process inside it. A process that ends during the scan makes stat fail and is left out.
        if (pid > 0 && stat(("/proc/" + std::string(entry->d_name) + "/ns/net").c_str(), &st) == 0 &&
            st.st_ino == inode && !ProcessGone(pid))
            found.push_back(pid);
    }
    if (proc) closedir(proc);
    return found;
}

// Namespaces belong to threads, so this reads thread-self; /proc/self would describe the main
// thread whichever thread asked. The text has the form net:[inode], and is empty when the link
// cannot be read.
std::string ThreadNamespace() {
    char target[128] = {};
    ssize_t n = readlink("/proc/thread-self/ns/net", target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

// Two hosts on one link: a = 10.77.1.1, b = 10.77.1.2 (and fd77:1::1, ::2 with IPv6).
void LinkTwoHosts(NetnsLab& lab, Dad dad = Dad::Off) {
    lab.AddHost("a", "", dad);
    lab.AddHost("b", "", dad);
    Nic a("a", {"10.77.1.1/24"}, "eth0", "02:77:00:00:aa:01");
    Nic b("b", {"10.77.1.2/24"});
    // IPv6 addresses are added only where the kernel has IPv6, so the IPv4 checks still run
    // elsewhere.
    if (NetnsLab::Ipv6Available()) {
        a.addresses.push_back("fd77:1::1/64");
        b.addresses.push_back("fd77:1::2/64");
    }
    lab.Link(a, b);
}

ExecResult Ping(NetnsLab& lab, const std::string& from, const std::string& to) {
    // One request with a two second wait, so an expected failure costs little time.
    return lab.Exec(from, {"ping", "-c", "1", "-W", "2", to});
}

// Covers the basic link in both directions, the MAC addresses, and the absence of any way out of
// the lab.
TEST(NetnsLab, TwoHostsPingEachOtherAndHaveNoRouteOut) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    LinkTwoHosts(lab);

    for (auto [from, to] : {std::pair{"a", "10.77.1.2"}, std::pair{"b", "10.77.1.1"}}) {
        ExecResult r = Ping(lab, from, to);
        EXPECT_TRUE(r.Ok()) << from << " -> " << to << ": " << r.Describe() << r.out;
    }
    if (NetnsLab::Ipv6Available()) {
        ASSERT_TRUE(lab.WaitForIpv6Ready("b"));
        EXPECT_TRUE(Ping(lab, "a", "fd77:1::2").Ok());
        std::string linkLocal = lab.LinkLocal("b", "eth0");
        ASSERT_FALSE(linkLocal.empty());
        // A link-local address means nothing without an interface, and the one named here is the
        // sender's own eth0, not b's.
        ExecResult r = Ping(lab, "a", linkLocal + "%eth0");
        EXPECT_TRUE(r.Ok()) << r.Describe() << r.out;
    }

    // The MACs are the given one and the deterministic default.
    EXPECT_EQ(lab.MacOf("a", "eth0"), "02:77:00:00:aa:01");
    EXPECT_EQ(lab.MacOf("b", "eth0"), "02:77:00:00:02:01");
    ExecResult link = lab.Exec("b", {"ip", "link", "show", "eth0"});
    EXPECT_NE(link.out.find("02:77:00:00:02:01"), std::string::npos) << link.out;

    // Nothing beyond the lab's own subnets is reachable: no default route, nothing to 192.0.2.1.
    for (const char* host : {"a", "b"}) {
        EXPECT_EQ(lab.Exec(host, {"ip", "-4", "route", "show", "default"}).out, "") << host;
        EXPECT_EQ(lab.Exec(host, {"ip", "-6", "route", "show", "default"}).out, "") << host;
        // ip route get exits with an error when no route matches, so this fails without sending a
        // packet.
        EXPECT_FALSE(lab.Exec(host, {"ip", "route", "get", "192.0.2.1"}).Ok()) << host;
        // The kernel creates a new namespace with its loopback interface down, so the lab has to
        // have brought it up.
        ExecResult lo = lab.Exec(host, {"ip", "link", "show", "lo"});
        EXPECT_NE(lo.out.find("UP"), std::string::npos) << lo.out;
    }
}

TEST(NetnsLab, RunInWorksInsideTheNamespaceOnItsOwnThread) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    LinkTwoHosts(lab);
    const std::string callerNamespace = ThreadNamespace();

    // The interfaces seen from inside are the lab's, not the host's.
    auto names = lab.RunIn("a", [] {
        std::set<std::string> seen;
        if (struct if_nameindex* list = if_nameindex()) {
            // The array ends with an entry whose index is 0, not with a count.
            for (auto* i = list; i->if_index != 0; ++i) seen.insert(i->if_name);
            if_freenameindex(list);
        }
        return seen;
    });
    EXPECT_EQ(names, (std::set<std::string>{"lo", "eth0"}));

    // A socket made inside can use the lab address; the caller's thread cannot.
    auto bindTo = [](const char* address) {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        inet_pton(AF_INET, address, &sa.sin_addr);
        // errno is saved before close, which could overwrite it.
        int rc = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : errno;
        close(fd);
        return rc;
    };
    EXPECT_EQ(lab.RunIn("a", [&] { return bindTo("10.77.1.1"); }), 0);
    EXPECT_EQ(lab.RunIn("a", [&] { return bindTo("10.77.1.2"); }), EADDRNOTAVAIL);
    EXPECT_EQ(bindTo("10.77.1.1"), EADDRNOTAVAIL);
    EXPECT_EQ(lab.RunIn("b", [] { return ThreadNamespace(); }).empty(), false);
    EXPECT_NE(lab.RunIn("b", [] { return ThreadNamespace(); }), callerNamespace);
    // Asked again after several RunIn calls: the calling thread must not have been moved by them.
    EXPECT_EQ(ThreadNamespace(), callerNamespace);

    // Exceptions come back to the caller.
    EXPECT_THROW(lab.RunIn("a", [] { throw NetnsError("inside"); }), NetnsError);
    EXPECT_THROW(lab.RunIn("nosuchhost", [] {}), NetnsError);
}

// EXPECT_FATAL_FAILURE_ON_ALL_THREADS places its statement in a static function, which cannot see
// local variables, so the lab is reached through this pointer. It is valid only while the test
// below runs.
NetnsLab* g_failureLab = nullptr;

TEST(NetnsLab, RunInReportsTestFailuresOfTheCallable) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    lab.AddHost("a");
    g_failureLab = &lab;
    // The forms for all threads are needed because the callable runs on a thread other than the
    // caller's, where the plain forms would not intercept the failure.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(g_failureLab->RunIn("a", [] { ADD_FAILURE() << "seen inside"; }),
                                           "seen inside");
    EXPECT_FATAL_FAILURE_ON_ALL_THREADS(g_failureLab->RunIn("a", [] { FAIL() << "fatal inside"; }), "fatal inside");
    g_failureLab = nullptr;
}

TEST(NetnsLab, PingGroupRangeIsSetPerHost) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    lab.AddHost("open", "0 2147483647");
    // A lower bound above the upper one makes an empty range, so no group, not even root's, may
    // open these sockets.
    lab.AddHost("closed", "1 0");

    // The kernel prints the two bounds separated by a tab, whatever separated them when written.
    EXPECT_EQ(lab.Exec("open", {"cat", "/proc/sys/net/ipv4/ping_group_range"}).out, "0\t2147483647\n");
    EXPECT_EQ(lab.Exec("closed", {"cat", "/proc/sys/net/ipv4/ping_group_range"}).out, "1\t0\n");

    // What the setting is for: ICMP datagram sockets open in one host and not the other.
    auto icmpSocket = [] {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        int rc = fd >= 0 ? 0 : errno;
        if (fd >= 0) close(fd);
        return rc;
    };
    EXPECT_EQ(lab.RunIn("open", icmpSocket), 0);
    EXPECT_EQ(lab.RunIn("closed", icmpSocket), EACCES);
}

// Covers the ExecResult fields through Exec: separate streams, exit code, timeout, a program that
// does not exist, and the host's own resolv.conf.
TEST(NetnsLab, ExecCapturesOutputExitCodeAndTimesOut) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    lab.AddHost("a");

    ExecResult r = lab.Exec("a", {"sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");

    // Arguments reach the program as they are, never through a shell.
    r = lab.Exec("a", {"echo", "$HOME; rm -rf /", "'q'"});
    EXPECT_EQ(r.out, "$HOME; rm -rf / 'q'\n");

    const auto start = std::chrono::steady_clock::now();
    r = lab.Exec("a", {"sleep", "30"}, 200ms);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.Ok());
    // The limit lies far above the 200 ms timeout, for slow machines, yet far below the 30 s the
    // program would sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

    // A missing program must come back as a failed result here; an exception would fail the test.
    EXPECT_FALSE(lab.Exec("a", {"/nonexistent/program"}).Ok());

    lab.SetResolvConf("a", "nameserver 10.77.1.53\n");
    EXPECT_EQ(lab.Exec("a", {"cat", "/etc/resolv.conf"}).out, "nameserver 10.77.1.53\n");
}

// Covers waiting for TCP and UDP ports, by peer and by host name, and the life of a peer from
// Spawn to Stop.
TEST(NetnsLab, WaitsForPortsAndNoticesAPeerThatEnded) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    LinkTwoHosts(lab);

    Peer& web = lab.Spawn("b", {kPython3, "-m", "http.server", "8080", "--bind", "10.77.1.2", "--directory",
                                lab.TempDir()});
    // An assertion, because the exchange that follows makes a single connection attempt and does
    // not retry.
    ASSERT_TRUE(lab.WaitForTcpPort(web, 8080));
    // Our own code on host a talks to the peer on host b.
    std::string reply = lab.RunIn("a", [] {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(8080);
        inet_pton(AF_INET, "10.77.1.2", &sa.sin_addr);
        std::string text;
        if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
            const char request[] = "GET / HTTP/1.0\r\n\r\n";
            // One byte less than the array, to leave out the terminating null. MSG_NOSIGNAL turns
            // a closed connection into an error instead of a SIGPIPE that would end the test
            // process.
            send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
            char buffer[512];
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) text.assign(buffer, static_cast<size_t>(n));
        }
        close(fd);
        return text;
    });
    // "HTTP/1.0 200" is 12 characters long. When connecting failed the reply is empty, and substr
    // gives an empty string, so the comparison fails cleanly.
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.0 200") << reply;

    // This peer binds its port and never answers, so the wait has to recognise a bound port
    // without a reply. The reference is used again after the next Spawn, so adding peers must not
    // invalidate it.
    Peer& udp = lab.Spawn("b", {kPython3, "-c",
                                "import socket, time\n"
                                "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                                "s.bind(('10.77.1.2', 5300))\n"
                                "time.sleep(1000)\n"});
    EXPECT_TRUE(lab.WaitForUdpPort(udp, 5300));
    EXPECT_TRUE(udp.Running());
    EXPECT_FALSE(lab.WaitForTcpPort("b", 5301, 100ms));
    EXPECT_FALSE(lab.WaitForUdpPort("a", 5300, 50ms));   // the port is b's, not a's

    Peer& failing = lab.Spawn("b", {"sh", "-c", "echo cannot start >&2; exit 4"});
    const auto start = std::chrono::steady_clock::now();
    // The wait is allowed 10 s but must return within 3 s, since a peer that has ended will never
    // open the port. Its message has to carry what the peer wrote to standard error.
    testing::AssertionResult waited = lab.WaitForTcpPort(failing, 5302, 10s);
    EXPECT_FALSE(waited);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_NE(std::string(waited.message()).find("cannot start"), std::string::npos) << waited.message();
    EXPECT_EQ(failing.ExitCode(), 4);

    // Stop returns the decoded status; a program that does not handle SIGTERM (15) gives 143.
    EXPECT_EQ(udp.Stop(), 128 + SIGTERM);
    EXPECT_FALSE(udp.Running());
}

TEST(NetnsLab, EndingTheLabRemovesPeersNamespacesAndFiles) {
    QV_REQUIRE_NETNS();
    std::vector<std::string> namespaces;
    std::vector<ino_t> inodes;
    std::vector<pid_t> peers;
    std::string tempDir;
    {
        // The inner scope ends the lab. Whatever the checks after it need, names, inodes, pids and
        // the folder, is copied out first, since the lab can no longer be asked.
        NetnsLab lab;
        LinkTwoHosts(lab);
        lab.SetResolvConf("a", "nameserver 10.77.1.2\n");
        peers.push_back(lab.Spawn("a", {"sleep", "1000"}).Pid());
        Peer& web = lab.Spawn("b", {kPython3, "-m", "http.server", "8081", "--bind", "10.77.1.2"});
        peers.push_back(web.Pid());
        ASSERT_TRUE(lab.WaitForTcpPort(web, 8081));
        // Leaves its process group and the peer's process: only the namespace still holds it.
        lab.Spawn("b", {"setsid", "-f", "sleep", "1000"});
        namespaces = lab.Namespaces();
        tempDir = lab.TempDir();
        for (const auto& ns : namespaces) {
            struct stat st;
            // The inode of this file is the one ProcessesInNamespace compares with, so processes
            // can still be looked for after the name has been removed.
            ASSERT_EQ(stat(("/run/netns/" + ns).c_str(), &st), 0);
            inodes.push_back(st.st_ino);
            EXPECT_TRUE(NamespaceListed(ns)) << ns;
        }
        // The two are the web server and the detached sleep in b, the second host added. Waiting
        // is needed because setsid forks and its own process may still be there for a moment.
        ASSERT_TRUE(NetnsLab::WaitUntil([&] { return ProcessesInNamespace(inodes[1]).size() == 2; }, 5s));
        EXPECT_TRUE(PathExists("/etc/netns/" + namespaces[0] + "/resolv.conf"));
    }
    for (size_t i = 0; i < namespaces.size(); ++i) {
        EXPECT_FALSE(NamespaceListed(namespaces[i])) << namespaces[i];
        EXPECT_FALSE(PathExists("/etc/netns/" + namespaces[i])) << namespaces[i];
        // Killed processes may take a moment to disappear, so this is awaited.
        EXPECT_TRUE(NetnsLab::WaitUntil([&] { return ProcessesInNamespace(inodes[i]).empty(); }, 5s)) << namespaces[i];
    }
    // Checked without waiting: direct peers must already have ended when the lab's destructor
    // returns.
    for (pid_t pid : peers) EXPECT_TRUE(ProcessGone(pid)) << pid;
    EXPECT_FALSE(PathExists(tempDir));
}

// Covers a switch with three hosts, first with every pair connected, then with two ports isolated.
TEST(NetnsLab, SwitchJoinsThreeHostsAndIsolatedPortsReachOnlyTheOthers) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    lab.AddSwitch("lan");
    const std::vector<std::string> hosts = {"a", "b", "c"};
    for (size_t i = 0; i < hosts.size(); ++i) {
        lab.AddHost(hosts[i]);
        lab.Attach("lan", {hosts[i], {"10.77.3." + std::to_string(i + 1) + "/24"}});
    }
    for (size_t from = 0; from < hosts.size(); ++from) {
        for (size_t to = 0; to < hosts.size(); ++to) {
            if (from == to) continue;
            std::string address = "10.77.3." + std::to_string(to + 1);
            ExecResult r = Ping(lab, hosts[from], address);
            EXPECT_TRUE(r.Ok()) << hosts[from] << " -> " << address << ": " << r.Describe() << r.out;
        }
    }
    // The neighbour learnt through the bridge carries the fixed MAC.
    ExecResult neigh = lab.Exec("a", {"ip", "neigh", "show", "10.77.3.3"});
    // Seeing c's own MAC shows that the switch forwards frames instead of routing them, which
    // would show a router's address.
    EXPECT_NE(neigh.out.find(lab.MacOf("c", "eth0")), std::string::npos) << neigh.out;
    EXPECT_THROW(lab.Attach("a", {"b", {}, "eth1"}), NetnsError);   // a is no switch

    // Two isolated ports no longer hear each other; both still reach the third host.
    lab.IsolatePort("lan", "a");
    // A Linux bridge blocks traffic only between two ports that are both isolated, so isolating a
    // alone would leave it able to reach b.
    lab.IsolatePort("lan", "b");
    EXPECT_FALSE(Ping(lab, "a", "10.77.3.2").Ok()) << "a still reaches b";
    EXPECT_TRUE(Ping(lab, "a", "10.77.3.3").Ok());
    EXPECT_TRUE(Ping(lab, "b", "10.77.3.3").Ok());
    EXPECT_THROW(lab.IsolatePort("lan", "a", "eth1"), NetnsError);   // no such port
}

// The UDP destination ports of the IPv4 datagrams a packet socket has queued.
std::set<uint16_t> QueuedUdpPorts(int packetSocket) {
    std::set<uint16_t> ports;
    uint8_t frame[2048];
    // MSG_DONTWAIT empties the queue and stops when nothing is left, so the caller has to poll
    // first if it wants to wait for packets.
    for (ssize_t n; (n = ::recv(packetSocket, frame, sizeof frame, MSG_DONTWAIT)) > 0;) {
        // The socket delivers packets without the link header, so byte 0 is the start of the IP
        // header. Its low half counts 4-byte words: 0x45 gives 5 * 4 = 20, which puts the
        // destination port at bytes 22 and 23.
        const size_t headerLength = (frame[0] & 0x0f) * 4u;
        // Needs a full minimal header, version 4, UDP, and enough bytes to cover both ports. Port
        // 7001 arrives as 0x1b 0x59 in network order.
        if (n >= 20 && frame[0] >> 4 == 4 && frame[9] == IPPROTO_UDP && static_cast<size_t>(n) >= headerLength + 4)
            ports.insert(static_cast<uint16_t>(frame[headerLength + 2] << 8 | frame[headerLength + 3]));
    }
    return ports;
}

// A packet socket of the host's eth0 for the protocol (ETH_P_IP, ETH_P_ALL), opened in the host.
int PacketSocket(NetnsLab& lab, const std::string& host, uint16_t protocol) {
    // A socket stays in the namespace it was created in, so the caller can read the returned
    // descriptor from its own thread. The caller also has to close it.
    return lab.RunIn(host, [protocol] {
        const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(protocol));
        sockaddr_ll at{};
        at.sll_family = AF_PACKET;
        at.sll_protocol = htons(protocol);
        // Interface indexes are per namespace, so the name must be resolved here inside the host.
        at.sll_ifindex = static_cast<int>(if_nametoindex("eth0"));
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0) << std::strerror(errno);
        return fd;
    });
}

// Sends one datagram to a dropped port and one to an open port, and compares what two kinds of
// packet socket receive.
TEST(NetnsLab, DroppedUdpPortReachesNoIpv4SocketOfTheHost) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    LinkTwoHosts(lab);
    lab.DropIncomingUdp("a", 7001);
    // What a DHCP client reads with: a packet socket for every IPv4 datagram of eth0; and a
    // capture's, for every frame, which is handed the frame before the hook drops it.
    const int packets = PacketSocket(lab, "a", ETH_P_IP);
    // Both sockets must be open before b sends, or they would miss the datagrams.
    ASSERT_GE(packets, 0) << std::strerror(errno);
    const int capture = PacketSocket(lab, "a", ETH_P_ALL);
    ASSERT_GE(capture, 0) << std::strerror(errno);
    // The dropped port first, then one that passes: the kernel delivers them in that order.
    const int sendError = lab.RunIn("b", [] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        inet_pton(AF_INET, "10.77.1.1", &to.sin_addr);
        int error = 0;
        for (const uint16_t port : {7001, 7002}) {
            to.sin_port = htons(port);
            // Only the first error is kept, so a later one does not hide the cause.
            if (::sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != 1 && error == 0) error = errno;
        }
        ::close(fd);
        return error;
    });
    // The drop happens on the receiving host and is invisible to the sender, so 0 is expected for
    // both ports.
    ASSERT_EQ(sendError, 0) << std::strerror(sendError);
    for (const int fd : {packets, capture}) {
        SCOPED_TRACE(fd == packets ? "ETH_P_IP" : "ETH_P_ALL");
        pollfd ready{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 5000), 1) << "nothing arrived";
        std::set<uint16_t> seen = QueuedUdpPorts(fd);
        // 7002 was sent last, so once it is seen, 7001 has either arrived or been dropped. The
        // loop gives up after 50 rounds or the first 100 ms without a packet.
        for (int i = 0; i < 50 && !seen.contains(7002) && ::poll(&ready, 1, 100) == 1; ++i) seen.merge(QueuedUdpPorts(fd));
        EXPECT_TRUE(seen.contains(7002));
        // True is expected for the capture socket only, which also proves that 7001 really reached
        // the interface.
        EXPECT_EQ(seen.contains(7001), fd == capture) << "7001 reached a packet socket bound to IPv4, or missed one bound to every protocol";
    }
    ::close(packets);
    ::close(capture);
}

TEST(NetnsLab, DroppingUdpWithoutTheNftProgramSaysSo) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    LinkTwoHosts(lab);
    const TempFolder empty("qv-no-nft");
    // This text stays, and makes the check fail, if no exception is raised.
    std::string message = "(nothing raised)";
    {
        // PATH names an empty folder only within this scope: the lab is built before it and
        // destroyed after it, both with the normal PATH.
        const ScopedEnv path("PATH", empty.Path());
        try {
            lab.DropIncomingUdp("a", 7001);
        } catch (const NetnsError& e) {
            message = e.what();
        }
    }
    EXPECT_NE(message.find("the nft program is not installed"), std::string::npos) << message;
}

TEST(NetnsLab, Ipv6DuplicateAddressDetectionCanBeAwaited) {
    QV_REQUIRE_NETNS();
    if (!NetnsLab::Ipv6Available()) GTEST_SKIP() << "no IPv6 in this kernel";
    NetnsLab lab;
    LinkTwoHosts(lab, Dad::On);
    // With detection on, new addresses start out tentative, so the list must not be empty right
    // after linking; otherwise the wait below would prove nothing.
    EXPECT_NE(lab.Exec("a", {"ip", "-6", "addr", "show", "tentative"}).out, "");
    ASSERT_TRUE(lab.WaitForIpv6Ready("a"));
    EXPECT_EQ(lab.Exec("a", {"ip", "-6", "addr", "show", "tentative"}).out, "");
    EXPECT_FALSE(lab.LinkLocal("a", "eth0").empty());
}

// Covers the limits on host names, addresses, interface names and MACs; each breach must raise
// NetnsError.
TEST(NetnsLab, RejectsNamesAndAddressesOutsideTheLabRules) {
    QV_REQUIRE_NETNS();
    NetnsLab lab;
    lab.AddHost("a");
    lab.AddHost("b");
    EXPECT_THROW(lab.AddHost("a"), NetnsError);
    // An empty name, a capital letter, a dash, and a name of 13 characters.
    for (const char* name : {"", "Upper", "has-dash", "thirteenchars"}) EXPECT_THROW(lab.AddHost(name), NetnsError) << name;

    struct Case {
        const char* what;
        Nic nic;
    };
    // Each case breaks one rule. The long interface name has 16 characters, while Linux allows 15
    // plus the terminating null; the multicast MAC has the lowest bit of its first byte set; the
    // malformed one has five bytes.
    const Case cases[] = {
        {"outside 10.77/16", {"a", {"192.168.1.1/24"}}},
        {"neighbouring /16", {"a", {"10.78.0.1/24"}}},
        {"no prefix", {"a", {"10.77.1.1"}}},
        {"bad prefix", {"a", {"10.77.1.1/33"}}},
        {"global IPv6", {"a", {"2001:db8::1/64"}}},
        {"not an address", {"a", {"lab/24"}}},
        {"interface name too long", {"a", {}, "sixteencharsname"}},
        {"interface name like an option", {"a", {}, "-eth0"}},
        {"multicast MAC", {"a", {}, "eth0", "01:00:5e:00:00:01"}},
        {"malformed MAC", {"a", {}, "eth0", "02:77:00:00:01"}},
        {"unknown host", {"z"}},
    };
    for (const auto& c : cases) {
        // The other end is valid, so the exception can only come from the case under test.
        EXPECT_THROW(lab.Link(c.nic, {"b", {}, "x0"}), NetnsError) << c.what;
    }
    // The lab stays usable after rejected input.
    lab.Link({"a", {"198.18.0.1/15"}}, {"b", {"198.18.0.2/15"}});
    EXPECT_TRUE(Ping(lab, "a", "198.18.0.2").Ok());
}

// A test process that dies without destroying its lab leaves nothing behind: its handlers
// clean up on signals and exit(), and the next lab removes what a vanished process left.
TEST(NetnsLab, CleansUpAfterAProcessThatDiesWithALab) {
    QV_REQUIRE_NETNS();
    struct Case {
        const char* mode;
        int exitCode;
    };
    // The signal modes expect 143, 130 and 134. The vanish mode also exits with 0, but leaves its
    // namespaces and peer behind.
    for (const Case c : {Case{"term", 128 + SIGTERM}, Case{"int", 128 + SIGINT}, Case{"abort", 128 + SIGABRT},
                         Case{"exit", 0}, Case{"vanish", 0}}) {
        SCOPED_TRACE(c.mode);
        // RunProcess reads until both pipes end, so a peer that outlives the child must not hold
        // the child's outputs, or this call would last until its timeout.
        ExecResult r = RunProcess({QV_LAB_CHILD, c.mode});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.Describe();
        std::vector<std::string> namespaces;
        pid_t peer = 0;
        std::istringstream lines(r.out);
        std::string word, value;
        // The child prints pairs of words, "ns" with a name and "peer" with a pid; other pairs are
        // ignored.
        while (lines >> word >> value) {
            if (word == "ns") namespaces.push_back(value);
            if (word == "peer") peer = static_cast<pid_t>(std::stol(value));
        }
        ASSERT_EQ(namespaces.size(), 2u) << r.out << r.err;
        // A pid of 0 has no entry in /proc and would pass as gone, so a missing line must stop the
        // test here.
        ASSERT_GT(peer, 0);

        if (std::string(c.mode) == "vanish") {
            // The leftovers must exist at this point, otherwise their absence later would say
            // nothing about the next lab.
            EXPECT_TRUE(NamespaceListed(namespaces[0]));
            EXPECT_FALSE(ProcessGone(peer));
            // Creating a lab is what triggers the removal; it needs no hosts and ends again at the
            // closing brace.
            NetnsLab next;
        }
        for (const auto& ns : namespaces) {
            EXPECT_FALSE(NamespaceListed(ns)) << ns;
            EXPECT_FALSE(PathExists("/etc/netns/" + ns)) << ns;
        }
        EXPECT_TRUE(NetnsLab::WaitUntil([&] { return ProcessGone(peer); }, 5s)) << peer;
    }
}

}  // namespace
}  // namespace quenvail::testsupport
