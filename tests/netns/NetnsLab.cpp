/*
 * Builds small virtual networks out of kernel network namespaces by running the `ip` and `nft`
 * programs, and runs code and programs inside them. Hosts and switches come first, because Link
 * and Attach look them up and derive interface numbers and default MACs from their counters. Names
 * and addresses are checked before they reach a command line. Programs enter a namespace through
 * `ip netns exec`, while in-process code enters on a short-lived thread that calls setns; sysctl
 * writes and port polling use that second path. Whatever must outlive a crash is registered with
 * the emergency cleanup, and Teardown undoes the lab in an order where peers go before their
 * namespaces.
 */
#include "tests/netns/NetnsLab.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "tests/netns/EmergencyCleanup.h"

namespace quenvail::testsupport {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Shared by every lab of the process, so that two labs alive at once differ in prefix: with pid
// 4711 they get qv4711-0 and qv4711-1.
std::atomic<int> g_labCounter{0};

// The search runs once, at the first call, and the result is kept for the life of the process. The
// bare name is the fallback when none of the four paths is executable.
const std::string& IpProgram() {
    static const std::string path = [] {
        for (const char* candidate : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
            if (access(candidate, X_OK) == 0) return std::string(candidate);
        return std::string("ip");
    }();
    return path;
}

// Runs `ip ARGS...` and throws with its error text when it fails.
void Ip(std::vector<std::string> args) {
    args.insert(args.begin(), IpProgram());
    ExecResult r = RunProcess(args);
    if (!r.Ok()) {
        std::string line;
        for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
        throw NetnsError(line + ": " + r.Describe());
    }
}

// Needs at least one argument: after the insert, args[1] is the caller's first word, and the error
// text uses it.
std::string IpOutput(std::vector<std::string> args) {
    args.insert(args.begin(), IpProgram());
    ExecResult r = RunProcess(args);
    if (!r.Ok()) throw NetnsError("ip " + args[1] + ": " + r.Describe());
    return r.out;
}

// The name becomes part of paths under /run/netns and /etc/netns and of the "<host>/<ifname>" keys
// in HostInfo::ports, so a slash in it would break both.
bool ValidHostName(const std::string& name) {
    return !name.empty() && name.size() <= 12 &&
           std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// The kernel's name buffer is 16 bytes with the terminating zero, hence 15. A leading '-' would
// read as an option on the `ip` command line, and "lo" already exists in every namespace.
bool ValidIfName(const std::string& name) {
    return !name.empty() && name.size() <= 15 && name[0] != '-' && name != "lo" &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.';
           });
}

// Returns the address in lower case, or "" when it is malformed. The accepted form is 17
// characters: six pairs of hex digits, with colons at indexes 2, 5, 8, 11 and 14, which are those
// where i % 3 is 2.
std::string NormalisedMac(const std::string& mac) {
    if (mac.size() != 17) return "";
    std::string out = mac;
    for (size_t i = 0; i < out.size(); ++i) {
        char c = out[i];
        if (i % 3 == 2) {
            if (c != ':') return "";
            continue;
        }
        if (c >= 'A' && c <= 'F') out[i] = static_cast<char>(c - 'A' + 'a');
        else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return "";
    }
    // A multicast address cannot name an interface.
    int first = std::stoi(out.substr(0, 2), nullptr, 16);
    // The lowest bit of the first octet marks a group address: 02 passes, while 01 and ff are
    // refused.
    return (first & 1) ? "" : out;
}

// The first octet 02 means unicast and locally administered. The argument a keeps the kinds of
// interface apart: 0 for host interfaces, 0xfd for a bridge, 0xfe for switch ports. The masks hold
// each part to two digits, so the 17 characters and the terminating zero fill the buffer exactly.
std::string Mac(int a, int b, int c) {
    char text[18];
    std::snprintf(text, sizeof text, "02:77:00:%02x:%02x:%02x", a & 0xff, b & 0xff, c & 0xff);
    return text;
}

// Addresses stay inside the blocks reserved for these labs. Returns true for IPv6.
bool CheckAddress(const std::string& text) {
    auto slash = text.find('/');
    if (slash == std::string::npos) throw NetnsError("address needs a prefix length: " + text);
    std::string host = text.substr(0, slash);
    int prefix = -1;
    auto [end, ec] = std::from_chars(text.data() + slash + 1, text.data() + text.size(), prefix);
    // The parse must stop exactly at the end of the text, so "/24x" is refused like "/" and "/x".
    if (ec != std::errc() || end != text.data() + text.size()) throw NetnsError("bad prefix length: " + text);
    // Large enough for either family; the IPv4 parse fills only the first four bytes.
    unsigned char bytes[16];
    if (inet_pton(AF_INET, host.c_str(), bytes) == 1) {
        // The mask drops the lowest bit, so second octets 18 and 19 both give 18 and pass, as a
        // /15 requires; 20 stays 20 and fails.
        bool inLab = (bytes[0] == 10 && bytes[1] == 77) || (bytes[0] == 198 && (bytes[1] & 0xfe) == 18);
        if (!inLab || prefix < 8 || prefix > 32)
            throw NetnsError("lab IPv4 addresses are in 10.77.0.0/16 or 198.18.0.0/15 (/8../32): " + text);
        return false;
    }
    if (inet_pton(AF_INET6, host.c_str(), bytes) == 1) {
        if (bytes[0] != 0xfd || bytes[1] != 0x77 || prefix < 16 || prefix > 128)
            throw NetnsError("lab IPv6 addresses are in fd77::/16: " + text);
        if (!NetnsLab::Ipv6Available()) throw NetnsError("this kernel has no IPv6 for " + text);
        return true;
    }
    throw NetnsError("not an IP address: " + text);
}

// Whole-file reads and writes through O_CLOEXEC descriptors, so that a program started
// meanwhile by another thread inherits none of them.
std::string ReadWholeFile(const std::string& path) {
    // A file that cannot be opened gives the same empty text as an empty one, and a read error
    // other than EINTR ends the text at what was read so far. Callers get no error either way.
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    ssize_t got;
    // An interrupted read keeps the loop going with got at -1, which is why the append has its own
    // test for a positive count.
    while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return text;
}

void WriteWholeFile(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw NetnsError("cannot create " + path + ": " + std::strerror(errno));
    size_t done = 0;
    // write may accept only part of the text, so the loop continues from the first byte not yet
    // written.
    while (done < text.size()) {
        ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // Saved before close, which may overwrite errno.
            int err = errno;
            close(fd);
            throw NetnsError("cannot write " + path + ": " + std::strerror(err));
        }
        done += static_cast<size_t>(put);
    }
    close(fd);
}

// Reads a socket table of the calling thread's namespace (/proc/thread-self/net/<name>).
bool PortInTable(const char* table, uint16_t port, bool listeningOnly) {
    // The file must be opened by the thread that joined the namespace, so WaitForPort calls this
    // from inside RunIn.
    std::istringstream in(ReadWholeFile(std::string("/proc/thread-self/net/") + table));
    std::string line;
    std::getline(in, line);   // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        if (!(fields >> slot >> local >> remote >> state)) continue;
        // The local address column is "<hex address>:<hex port>". With 0100007F:1F90 the text
        // after the last colon parses in base 16 to 8080.
        auto colon = local.rfind(':');
        if (colon == std::string::npos) continue;
        unsigned value = 0;
        auto [end, ec] = std::from_chars(local.data() + colon + 1, local.data() + local.size(), value, 16);
        if (ec != std::errc() || value != port) continue;
        if (!listeningOnly || state == "0A") return true;   // 0A: TCP_LISTEN
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------- Peer

Peer::~Peer() { Stop(); }

// WNOWAIT leaves the ended child as a zombie, so its pid cannot be given to another process before
// Stop has signalled the group. The code is stored on first sight, and later calls return without
// asking the kernel.
bool Peer::Exited() {
    if (reaped_ || exitCode_) return true;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    // With WNOHANG, waitid also returns 0 when the child is still running, and then si_pid is 0.
    // Only a matching pid means that it ended.
    if (info.si_pid != pid_) return false;
    // For a child ended by a signal si_status holds the signal number, so SIGKILL (9) gives 137.
    exitCode_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    return true;
}

bool Peer::Running() { return !Exited(); }

std::optional<int> Peer::ExitCode() {
    // Called for its effect: it fills exitCode_ if the program has ended since the last look.
    Exited();
    return exitCode_;
}

std::string Peer::Output() const {
    return ReadWholeFile(logPath_);
}

// Can be called again: once the leader is reaped, later calls, the destructor's included, only
// return the stored code and send no signals.
int Peer::Stop(milliseconds grace) {
    if (reaped_) return exitCode_.value_or(-1);
    if (!Exited()) {
        // The negative pid addresses the whole process group, which counts on the spawned program
        // leading a group numbered like its own pid. Children that it started in that group get
        // the signal too.
        kill(-pid_, SIGTERM);
        NetnsLab::WaitUntil([this] { return Exited(); }, grace);
    }
    // The leader is not reaped yet, so its pid (and group id) cannot have been reused:
    // whatever is left of the group, the leader included, goes now.
    kill(-pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    detail::UnregisterProcessGroup(pid_);
    reaped_ = true;
    // A code that Exited saw earlier is kept. Only a leader that outlasted the grace period gets
    // its code from the wait status here.
    if (!exitCode_) exitCode_ = DecodeWaitStatus(status);
    return *exitCode_;
}

// ------------------------------------------------------------------------------ NetnsLab

bool NetnsLab::Available(std::string* reason) {
    // The probe runs once per process. Later calls return the same verdict and reason, even if the
    // conditions have changed since.
    static std::once_flag once;
    static bool available = false;
    static std::string why;
    std::call_once(once, [] {
        if (geteuid() != 0) {
            why = "not running as root";
            return;
        }
        detail::InstallEmergencyCleanup();
        std::string probe = "qv" + std::to_string(getpid()) + "-probe";
        try {
            // Registered before the namespace is made, so that a signal arriving between the two
            // steps still gets it removed.
            detail::RegisterNamespace(probe);
            ExecResult r = RunProcess({IpProgram(), "netns", "add", probe});
            detail::DeleteNamespaceFiles(probe.c_str());
            detail::UnregisterNamespace(probe);
            if (r.Ok())
                available = true;
            else
                why = "ip netns add failed: " + r.Describe();
        } catch (const std::exception& e) {
            why = e.what();
        }
    });
    if (reason) *reason = why;
    return available;
}

bool NetnsLab::Ipv6Available() { return access("/proc/sys/net/ipv6", F_OK) == 0; }

NetnsLab::NetnsLab() {
    detail::InstallEmergencyCleanup();
    detail::RemoveStaleNamespaces();
    // The pid in the prefix is what lets a later process tell whether the owner of a leftover
    // namespace or folder is still alive.
    prefix_ = "qv" + std::to_string(getpid()) + "-" + std::to_string(g_labCounter++);
    // mkdtemp replaces the six X in place, so tmpl holds the real folder name afterwards.
    std::string tmpl = (fs::temp_directory_path() / (prefix_ + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw NetnsError("cannot make a temporary folder: " + std::string(std::strerror(errno)));
    tempDir_ = tmpl;
}

NetnsLab::~NetnsLab() { Teardown(); }

void NetnsLab::Teardown() noexcept {
    // Signal every peer first so that they all wind down at once.
    for (auto& peer : peers_)
        if (peer->Running()) kill(-peer->Pid(), SIGTERM);
    // Stop waits up to its grace period for one peer at a time. With SIGTERM already sent to all
    // of them above, those periods overlap instead of adding up.
    for (auto& peer : peers_) peer->Stop();
    peers_.clear();
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        try {
            // Processes are found by comparing their namespace with /run/netns/NAME, so this has
            // to come before that file is deleted.
            detail::KillProcessesIn(*it);
            detail::DeleteNamespaceFiles(it->c_str());
            std::error_code ec;
            fs::remove_all(fs::path("/etc/netns") / *it, ec);
        } catch (...) {
        }
        // Outside the try block, so the entry leaves the table even when a step above threw, and
        // after the removal, so that a fatal signal halfway still finds it registered.
        detail::UnregisterNamespace(*it);
    }
    order_.clear();
    hosts_.clear();
    std::error_code ec;
    // Comes after the peers have stopped, because their log files are in this folder.
    if (!tempDir_.empty()) fs::remove_all(tempDir_, ec);
}

// Registration and order_ come before `ip netns add`, while hosts_ gets its entry only after that
// succeeded. A failed add therefore leaves something for Teardown to remove but no host that Find
// would return.
NetnsLab::HostInfo& NetnsLab::AddNamespace(const std::string& name, bool isSwitch, bool ipv6Dad) {
    if (!ValidHostName(name)) throw NetnsError("host names are 1-12 characters a-z, 0-9: \"" + name + "\"");
    if (hosts_.count(name)) throw NetnsError("host already in the lab: " + name);
    std::string ns = prefix_ + "-" + name;
    detail::RegisterNamespace(ns);
    order_.push_back(ns);   // from here on Teardown removes it
    Ip({"netns", "add", ns});
    // std::map never moves its elements, so this reference, and the namespace names that AddHost
    // and AddSwitch hand out, stay valid as more hosts are added.
    HostInfo& host = hosts_[name];
    host.ns = ns;
    host.index = nextIndex_++;
    host.isSwitch = isSwitch;
    host.ipv6Dad = ipv6Dad;
    Ip({"-n", ns, "link", "set", "lo", "up"});
    return host;
}

const std::string& NetnsLab::AddHost(const std::string& name, const std::string& pingGroupRange, Dad dad) {
    HostInfo& host = AddNamespace(name, false, dad == Dad::On);
    // Interfaces copy the "default" settings when they are made, so this precedes any link.
    if (Ipv6Available() && dad == Dad::Off) {
        // The kernel applies the larger of the "all" value and the interface's own, so clearing
        // "default" alone would not turn detection off.
        WriteSysctl(host.ns, "net/ipv6/conf/all/accept_dad", "0");
        WriteSysctl(host.ns, "net/ipv6/conf/default/accept_dad", "0");
    }
    if (!pingGroupRange.empty()) WriteSysctl(host.ns, "net/ipv4/ping_group_range", pingGroupRange);
    return host.ns;
}

const std::string& NetnsLab::AddSwitch(const std::string& name) {
    HostInfo& sw = AddNamespace(name, true, false);
    // A switch only forwards frames: no addresses, no router solicitations, no reports.
    if (Ipv6Available()) {
        WriteSysctl(sw.ns, "net/ipv6/conf/all/disable_ipv6", "1");
        WriteSysctl(sw.ns, "net/ipv6/conf/default/disable_ipv6", "1");
    }
    // The explicit address keeps the bridge from taking one over from its ports as they join. For
    // a switch with index 3 it is 02:77:00:fd:03:00.
    Ip({"-n", sw.ns, "link", "add", "br0", "address", Mac(0xfd, sw.index, 0), "type", "bridge", "stp_state", "0",
        "forward_delay", "0", "mcast_snooping", "0"});
    Ip({"-n", sw.ns, "link", "set", "br0", "up"});
    sw.macs["br0"] = Mac(0xfd, sw.index, 0);
    return sw.ns;
}

// The checks come before the two writes at the end, so a refused interface uses up neither a
// number nor a name on its host.
std::string NetnsLab::ClaimNic(HostInfo& host, const Nic& nic) {
    if (host.isSwitch) throw NetnsError("a switch gets its ports from Attach: " + nic.host);
    if (!ValidIfName(nic.ifname)) throw NetnsError("bad interface name (1-15 of A-Z a-z 0-9 _ - .): \"" + nic.ifname + "\"");
    if (host.macs.count(nic.ifname)) throw NetnsError(nic.host + " already has " + nic.ifname);
    for (const auto& address : nic.addresses) CheckAddress(address);
    // Uses nextNic before it is incremented: the first interface of the first host gets
    // 02:77:00:00:01:01.
    std::string mac = nic.mac.empty() ? Mac(0, host.index, host.nextNic) : NormalisedMac(nic.mac);
    if (mac.empty()) throw NetnsError("bad MAC address (unicast xx:xx:xx:xx:xx:xx): \"" + nic.mac + "\"");
    ++host.nextNic;
    host.macs[nic.ifname] = mac;
    return mac;
}

void NetnsLab::Configure(const HostInfo& host, const Nic& nic) {
    for (const auto& address : nic.addresses) {
        // CheckAddress returns true for IPv6, which is the family that takes nodad.
        if (CheckAddress(address)) {
            std::vector<std::string> args = {"-n", host.ns, "addr", "add", address, "dev", nic.ifname};
            if (!host.ipv6Dad) args.push_back("nodad");
            Ip(args);
        } else {
            Ip({"-n", host.ns, "addr", "add", address, "broadcast", "+", "dev", nic.ifname});
        }
    }
    Ip({"-n", host.ns, "link", "set", nic.ifname, "up"});
}

void NetnsLab::Link(const Nic& a, const Nic& b) {
    HostInfo& hostA = Find(a.host);
    HostInfo& hostB = Find(b.host);
    if (&hostA == &hostB) throw NetnsError("a link needs two different hosts: " + a.host);
    // Must run before ClaimNic, which advances nextNic. For the first interface of host 1 this
    // gives 101; after the claim it would give 102 and no longer match the number in the default
    // MAC.
    std::string indexA = IfIndex(hostA), indexB = IfIndex(hostB);
    std::string macA = ClaimNic(hostA, a);
    std::string macB = ClaimNic(hostB, b);
    // Both ends are made directly inside their namespaces: the host's own never sees them.
    Ip({"-n", hostA.ns, "link", "add", a.ifname, "index", indexA, "address", macA, "type", "veth", "peer", "name",
        b.ifname, "index", indexB, "address", macB, "netns", hostB.ns});
    Configure(hostA, a);
    Configure(hostB, b);
    // Waits only after both ends are configured: a veth end has no carrier until its partner is
    // up, and without carrier no link-local address becomes usable.
    AwaitIpv6(a.host);
    AwaitIpv6(b.host);
}

void NetnsLab::Attach(const std::string& switchName, const Nic& nic) {
    HostInfo& sw = Find(switchName);
    if (!sw.isSwitch) throw NetnsError(switchName + " is not a switch");
    HostInfo& host = Find(nic.host);
    if (host.isSwitch) throw NetnsError("switches are not joined to switches: " + nic.host);
    // Both numbers are taken before either nextNic counter moves, as in Link.
    std::string index = IfIndex(host), portIndex = IfIndex(sw);
    std::string mac = ClaimNic(host, nic);
    // ClaimNic refuses switches, so the port's number, name and MAC are recorded here instead. On
    // a switch with index 3 the first port is p1, with interface number 301 and MAC
    // 02:77:00:fe:03:01.
    const int portNumber = sw.nextNic++;
    std::string port = "p" + std::to_string(portNumber);
    std::string portMac = Mac(0xfe, sw.index, portNumber);
    sw.macs[port] = portMac;
    Ip({"-n", host.ns, "link", "add", nic.ifname, "index", index, "address", mac, "type", "veth", "peer", "name", port,
        "index", portIndex, "address", portMac, "netns", sw.ns});
    Ip({"-n", sw.ns, "link", "set", port, "master", "br0", "up"});
    // The key by which IsolatePort finds the port again from the host's side of the link.
    sw.ports[nic.host + "/" + nic.ifname] = port;
    Configure(host, nic);
    AwaitIpv6(nic.host);
}

void NetnsLab::IsolatePort(const std::string& switchName, const std::string& host, const std::string& ifname) {
    HostInfo& sw = Find(switchName);
    const auto port = sw.ports.find(host + "/" + ifname);
    // The ports map of a plain host is empty, so naming a host where a switch is expected ends
    // here too.
    if (!sw.isSwitch || port == sw.ports.end())
        throw NetnsError(host + "/" + ifname + " is not attached to a switch " + switchName);
    Ip({"-n", sw.ns, "link", "set", "dev", port->second, "type", "bridge_slave", "isolated", "on"});
}

void NetnsLab::DropIncomingUdp(const std::string& host, uint16_t port, const std::string& ifname) {
    const std::string failed = "cannot drop UDP port " + std::to_string(port) + " on " + host + "/" + ifname + ": ";
    // ip netns exec looks the program up on PATH, as this does.
    const char* path = std::getenv("PATH");
    bool installed = false;
    std::istringstream folders(path != nullptr ? path : "");
    // Empty PATH entries are skipped, and an unset PATH counts as one with no folders, so both end
    // in the "not installed" error.
    for (std::string folder; !installed && std::getline(folders, folder, ':');)
        installed = !folder.empty() && access((folder + "/nft").c_str(), X_OK) == 0;
    if (!installed) throw NetnsError(failed + "the nft program is not installed (Debian's nftables package)");
    const std::string table = "lab_ingress";
    const std::string chain = "in_" + ifname;
    // The order matters: the chain needs its table and the rule needs its chain. nft accepts
    // adding a table or chain that already exists, so a second call for another port on the same
    // interface just appends a rule. The chain is named after the interface because an ingress
    // chain is bound to a device.
    const std::vector<std::vector<std::string>> commands = {
        {"nft", "add", "table", "netdev", table},
        {"nft", "add", "chain", "netdev", table, chain, "{ type filter hook ingress device \"" + ifname +
                                                           "\" priority 0; policy accept; }"},
        {"nft", "add", "rule", "netdev", table, chain, "udp", "dport", std::to_string(port), "drop"},
    };
    for (const auto& command : commands) {
        const ExecResult r = Exec(host, command);
        if (r.Ok()) continue;
        std::string line;
        for (const std::string& word : command) line += (line.empty() ? "" : " ") + word;
        throw NetnsError(failed + "nft is installed, and the kernel refused `" + line +
                         "` (a kernel without nf_tables' netdev family or its ingress hook answers so): " +
                         r.Describe());
    }
}

// Interface numbers are <host#>00 + <nic#>, so the two ends of a veth pair never share one.
// (With equal numbers the kernel treats the pair's carrier changes as non-urgent and may
// delay them by up to a second, and IPv6 with them.)
std::string NetnsLab::IfIndex(const HostInfo& host) {
    // The limit of 99 keeps the ranges of two hosts apart: an interface 101 on host 1 would get
    // 201, the number of host 2's first interface.
    if (host.index > 9999 || host.nextNic > 99) throw NetnsError("too many hosts or interfaces in one lab");
    return std::to_string(host.index * 100 + host.nextNic);
}

// After a link is up the kernel adds IPv6 link-local addresses and routes shortly after;
// without duplicate address detection that is quick, and waiting here saves every test
// from racing it. Hosts that keep detection wait on their own (WaitForIpv6Ready).
void NetnsLab::AwaitIpv6(const std::string& host) {
    const HostInfo& info = Find(host);
    // Without IPv6 in the kernel, or with detection left on, this returns at once and the
    // addresses may not be usable yet.
    if (!Ipv6Available() || info.ipv6Dad) return;
    testing::AssertionResult ready = WaitForIpv6Ready(host);
    if (!ready) throw NetnsError(ready.message());
}

// Throws for an unknown name, where operator[] would quietly create an empty host.
NetnsLab::HostInfo& NetnsLab::Find(const std::string& host) {
    auto it = hosts_.find(host);
    if (it == hosts_.end()) throw NetnsError("no such host in the lab: " + host);
    return it->second;
}

const NetnsLab::HostInfo& NetnsLab::Find(const std::string& host) const {
    auto it = hosts_.find(host);
    if (it == hosts_.end()) throw NetnsError("no such host in the lab: " + host);
    return it->second;
}

const std::string& NetnsLab::Namespace(const std::string& host) const { return Find(host).ns; }

std::vector<std::string> NetnsLab::Namespaces() const { return order_; }

std::string NetnsLab::MacOf(const std::string& host, const std::string& ifname) const {
    const HostInfo& info = Find(host);
    auto it = info.macs.find(ifname);
    if (it == info.macs.end()) throw NetnsError(host + " has no interface " + ifname);
    return it->second;
}

std::string NetnsLab::LinkLocal(const std::string& host, const std::string& ifname) {
    MacOf(host, ifname);   // checks the name
    // With -o each address is on one line, so a line can be judged and cut on its own.
    std::istringstream lines(IpOutput({"-n", Namespace(host), "-6", "-o", "addr", "show", "dev", ifname, "scope", "link"}));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("tentative") != std::string::npos) continue;
        auto at = line.find(" inet6 ");
        if (at == std::string::npos) continue;
        // Skips the seven characters of " inet6 ". From "101: eth0 inet6 fe80::77:ff:fe00:101/64
        // scope link" the result is fe80::77:ff:fe00:101.
        std::string address = line.substr(at + 7);
        return address.substr(0, address.find('/'));
    }
    return "";
}

testing::AssertionResult NetnsLab::WaitForIpv6Ready(const std::string& host, milliseconds timeout) {
    const HostInfo& info = Find(host);
    std::string pending;
    bool ready = WaitUntil(
        [&] {
            // An empty list of tentative addresses is not enough by itself, since it is also empty
            // before the kernel has added any address. The loop below therefore asks for a
            // link-local address on every recorded interface.
            if (!IpOutput({"-n", info.ns, "-6", "-o", "addr", "show", "tentative"}).empty()) {
                pending = "addresses still tentative";
                return false;
            }
            for (const auto& [ifname, mac] : info.macs) {
                if (LinkLocal(host, ifname).empty()) {
                    pending = ifname + " has no link-local address";
                    return false;
                }
            }
            return true;
        },
        timeout);
    if (ready) return testing::AssertionSuccess();
    // WaitUntil calls the predicate at least once, so pending holds the reason from its last
    // attempt. A failing `ip` command is not reported this way: its NetnsError passes through to
    // the caller.
    return testing::AssertionFailure() << "IPv6 of " << host << " not ready: " << pending;
}

ExecResult NetnsLab::Exec(const std::string& host, const std::vector<std::string>& argv, milliseconds timeout) {
    std::vector<std::string> full = {IpProgram(), "netns", "exec", Namespace(host)};
    full.insert(full.end(), argv.begin(), argv.end());
    return RunProcess(full, timeout);
}

Peer& NetnsLab::Spawn(const std::string& host, const std::vector<std::string>& argv) {
    std::vector<std::string> full = {IpProgram(), "netns", "exec", Namespace(host)};
    full.insert(full.end(), argv.begin(), argv.end());
    std::string logPath = tempDir_ + "/peer-" + std::to_string(nextPeerLog_++) + ".log";
    // Spawn numbers the logs with a counter of the lab, so two peers running the same program do
    // not share one.
    int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw NetnsError("cannot create " + logPath + ": " + std::strerror(errno));
    pid_t pid;
    try {
        pid = SpawnProcess(full, fd);
    } catch (...) {
        close(fd);
        throw;
    }
    // The parent's descriptor is done with once the program has started; Peer::Output opens the
    // log again by its path.
    close(fd);
    // Peer's constructor is private and open to NetnsLab as a friend, which std::make_unique is
    // not. The pointer keeps the Peer in place while the vector grows, so the returned reference
    // holds until Teardown.
    peers_.push_back(std::unique_ptr<Peer>(new Peer(host, pid, logPath)));
    return *peers_.back();
}

// The predicate is tried before the clock is read, so it runs once even with a zero timeout.
// Pauses go 1, 2, 4, 8, 16 and then 25 ms.
bool NetnsLab::WaitUntil(const std::function<bool()>& predicate, milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = milliseconds(1);
    while (true) {
        if (predicate()) return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // The pause is cut to the time left, so the last attempt comes at about the deadline and
        // not up to 25 ms past it.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, milliseconds(25));
    }
}

testing::AssertionResult NetnsLab::WaitForPort(const std::string& host, bool tcp, uint16_t port, milliseconds timeout,
                                               Peer* peer) {
    bool peerEnded = false;
    // The whole polling loop runs on one thread inside the namespace, instead of starting a thread
    // for each attempt.
    bool open = RunIn(host, [&] {
        return WaitUntil(
            [&] {
                // An IPv6 socket that also accepts IPv4 is listed only in the "6" table, so both
                // are searched. UDP has no listening state, so a bound socket is enough.
                bool found = tcp ? PortInTable("tcp", port, true) || PortInTable("tcp6", port, true)
                                 : PortInTable("udp", port, false) || PortInTable("udp6", port, false);
                // A peer's end also makes the predicate true, to stop the wait early. That is why
                // success below needs peerEnded to be false as well.
                if (!found && peer && !peer->Running()) peerEnded = true;
                return found || peerEnded;
            },
            timeout);
    });
    const char* kind = tcp ? "TCP" : "UDP";
    if (open && !peerEnded) return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure();
    if (peerEnded)
        failure << "peer ended with " << peer->ExitCode().value_or(-1) << " before " << kind << " port " << port
                << " opened in " << host;
    else
        failure << "nothing on " << kind << " port " << port << " in " << host << " after " << timeout.count() << " ms";
    if (peer) failure << "; its output:\n" << peer->Output();
    return failure;
}

testing::AssertionResult NetnsLab::WaitForTcpPort(const std::string& host, uint16_t port, milliseconds timeout) {
    return WaitForPort(host, true, port, timeout, nullptr);
}

testing::AssertionResult NetnsLab::WaitForUdpPort(const std::string& host, uint16_t port, milliseconds timeout) {
    return WaitForPort(host, false, port, timeout, nullptr);
}

testing::AssertionResult NetnsLab::WaitForTcpPort(Peer& peer, uint16_t port, milliseconds timeout) {
    return WaitForPort(peer.Host(), true, port, timeout, &peer);
}

testing::AssertionResult NetnsLab::WaitForUdpPort(Peer& peer, uint16_t port, milliseconds timeout) {
    return WaitForPort(peer.Host(), false, port, timeout, &peer);
}

// The body is captured by reference, which holds because the caller blocks in join until it has
// finished.
void NetnsLab::RunOnThreadIn(const std::string& ns, const std::function<void()>& body) {
    std::string path = "/run/netns/" + ns;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw NetnsError("cannot open " + path + ": " + std::strerror(errno));
    std::exception_ptr failure;
    // The network namespace belongs to the thread, so a fresh thread joins it and ends
    // with it; the caller's thread never changes namespace.
    std::thread worker([&] {
        if (setns(fd, CLONE_NEWNET) != 0) {
            // An exception leaving a thread's function would end the process, so failures are
            // stored and rethrown on the caller's thread after the join.
            failure = std::make_exception_ptr(NetnsError("setns " + ns + ": " + std::strerror(errno)));
            return;
        }
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    close(fd);
    if (failure) std::rethrow_exception(failure);
}

void NetnsLab::WriteSysctl(const std::string& ns, const std::string& key, const std::string& value) {
    // /proc/sys/net answers for the namespace of the thread that opens it.
    RunOnThreadIn(ns, [&] {
        std::string path = "/proc/sys/" + key;
        int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) throw NetnsError("cannot open " + path + ": " + std::strerror(errno));
        // The value goes out in a single write, because each write to a sysctl file is taken as a
        // complete setting; a short count is an error and is not continued.
        ssize_t written = write(fd, value.data(), value.size());
        int err = errno;
        close(fd);
        if (written != static_cast<ssize_t>(value.size()))
            throw NetnsError("cannot set " + key + " to \"" + value + "\": " + std::strerror(err));
    });
}

// `ip netns exec` mounts the files of this folder over /etc when it starts a program, so the file
// must exist before the Exec or Spawn that should see it.
void NetnsLab::SetResolvConf(const std::string& host, const std::string& contents) {
    fs::path folder = fs::path("/etc/netns") / Namespace(host);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw NetnsError("cannot create " + folder.string() + ": " + ec.message());
    WriteWholeFile((folder / "resolv.conf").string(), contents);
}

}  // namespace quenvail::testsupport
