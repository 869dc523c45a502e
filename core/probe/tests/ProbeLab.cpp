// The ten-host LAN of the whole-scan tests: namespaces, peers, readiness and the capture.

#include "core/probe/tests/ProbeLab.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <system_error>

#include "net/dns/Wirelo.Dns.Async.h"
#include "net/dns/Wirelo.Dns.Protocol.h"
#include "net/dns/tests/AvahiPeer.h"
#include "net/netbios/Wirelo.NetBios.Async.h"
#include "platform/rtl/Rtl.Tick.h"
#include "tests/netns/Process.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::testsupport {

namespace {

namespace fs = std::filesystem;

// The source tree: given to the test binaries; elsewhere (the benchmark) the nearest folder
// above the running program that holds this fixture's data (build trees live in the source
// tree).
std::string SourceDir() {
#ifdef QUENVAIL_SOURCE_DIR
    return QUENVAIL_SOURCE_DIR;
#else
    std::error_code ec;
    // Climbs from the program's own path to its parents and stops at the first folder holding the
    // data file. At "/" has_relative_path() is false and the loop ends; an error in ec ends it
    // too, and both lead to the throw below.
    for (fs::path p = fs::read_symlink("/proc/self/exe", ec); !ec && p.has_relative_path(); p = p.parent_path())
        if (fs::exists(p / "core/probe/tests/data/hostile_netbios.py", ec)) return p.string();
    throw NetnsError("cannot find the source tree above the running program");
#endif
}

std::string ProbeData(const std::string& name) { return SourceDir() + "/core/probe/tests/data/" + name; }

// Picks the first candidate that this process may execute. With none, the bare fallback name is
// returned unchecked, so a missing program shows up only when it is started.
std::string Program(std::initializer_list<const char*> paths, const char* fallback) {
    for (const char* p : paths)
        if (access(p, X_OK) == 0) return p;
    return fallback;
}

std::string Address(int host) { return std::string(ProbeLab::kSubnetPrefix) + std::to_string(host); }

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw NetnsError("cannot write " + path);
}

// Turns a failed gtest result into an exception carrying its message, so a readiness check can
// stop the setup even where no test is running.
void Require(const ::testing::AssertionResult& ready, const std::string& what) {
    if (!ready) throw NetnsError(what + ": " + ready.message());
}

// ---- The names the hostile host sends, raw and as the scanner must keep them ----------

const std::string kReplacement = "\xEF\xBF\xBD";

// 255 bytes of markup with a TAB inside.
std::string HostileSysName() {
    // The visible part is 43 bytes, so 212 letters fill it up to 255. The TAB sits at offset 25,
    // well inside the name, where trimming the ends cannot remove it.
    std::string name = "<script>alert(1)</script>\t<b>&amp;</b> mid ";
    return name + std::string(255 - name.size(), 'n');
}

// A PTR name of 255 bytes on the wire (labels of 63, 63, 63 and 61 bytes), in presentation
// form: the odd bytes of the first label (a bell, two bytes that are not UTF-8, a zero) as
// \DDD, the markup as it is. The escapes make it longer than 255 bytes.
std::string HostileLlmnrName() {
    // The doubled backslashes put literal \DDD text in the string. This part is 30 characters but
    // 18 bytes on the wire, so 45 letters fill the label to 63. The wire total is 64 + 64 + 64 +
    // 62 + 1 = 255 bytes, while the text comes to 265 characters.
    const std::string first = "<b>bold</b>\\007\\255\\254\\000<i>";  // 18 bytes on the wire
    return first + std::string(63 - 18, 'h') + "." + std::string(63, 'm') + "." + std::string(63, 'n') + "." +
           std::string(61, 'o');
}

// The page title: a blank to trim, markup, a control character, two bytes that are not
// UTF-8, entities (never decoded) and an "é" that the 32-byte cut would split.
const std::string kHostileTitleRaw =
    " <i>\x01"
    "Cam\xFF\xFE</i>&lt;script&gt;!\xC3\xA9\xC3\xA9 and more";
// The 32-byte cut counts raw bytes, with the leading blank and before any replacement. The "!" is
// raw byte 29, the first "é" takes 30 and 31, and the second would take 32 and 33, so it is
// dropped whole. Trimming first would have left room for both. Each bad byte grows to three, so
// the clean title is 34 bytes long. The raw literal is split after \x01 because the "C" of "Cam"
// would otherwise be read as a hex digit.
const std::string kHostileTitleClean = "<i> Cam" + kReplacement + kReplacement + "</i>&lt;script&gt;!\xC3\xA9";

// ---- Readiness probes, from the scanner --------------------------------------------------

std::string NodeStatusName(const std::string& address) {
    // Makes one attempt with a private engine and returns "" when it brings no name; the caller
    // repeats it. The engine is declared before the client that holds its address, so it is
    // destroyed after it.
    net::TWireloAsyncEngine engine;
    net::TWireloNetBiosAsync client(&engine);
    client.Timeout = 300;
    bool done = false;
    std::string name;
    client.OnDone = [&](net::TWireloNetBiosRequest* r) {
        // Set on failure as well as success, so a failed request ends the loop at once with an
        // empty name.
        done = true;
        if (r->Succeeded()) name = net::NetBiosMachineName(r->Reply.Entries);
    };
    net::TEndpoint target;
    target.Address = address;
    target.Port = 137;
    const uint64_t start = rtl::GetTickCount64();
    client.QueryNodeStatus(target);
    // The two-second limit ends the attempt even if the callback never comes.
    while (!done && rtl::GetTickCount64() - start < 2000) {
        const uint32_t wait = client.Service(rtl::GetTickCount64());
        // Service may run the callback itself; without this second look a finished request would
        // still go through one more poll.
        if (done) break;
        // The cap of 50 brings the loop back to its time check often, and keeps a very large wait
        // from turning negative in the cast to int.
        engine.Poll(static_cast<int>(std::min<uint32_t>(wait, 50)));
    }
    return name;
}

std::string MdnsName(const std::string& address) {
    net::TWireloAsyncEngine engine;
    net::TWireloDnsAsync client(&engine, net::TWireloDnsMode::dmMdns);
    // The query goes to the host's own address on port 5353, so the answer tells about this one
    // peer and not about whichever host answers a group.
    client.AddServer(net::TEndpoint{false, address, 5353, 0});
    client.MaxReplies = 1;
    client.Timeout = 300;
    bool done = false;
    std::string name;
    // One handler serves both outcomes, because either must end the loop. Without a reply, or with
    // a reply that has no PTR record, the name stays empty.
    const auto handler = [&](net::TWireloDnsRequest* r) {
        done = true;
        if (const net::TWireloDnsMessage* reply = r->FirstReply()) {
            const int i = net::FindDnsRecord(reply->Answers, net::kDnsTypePTR, 0);
            if (i >= 0) name = reply->Answers[static_cast<size_t>(i)].Target;
        }
    };
    client.OnDone = handler;
    client.OnError = handler;
    const uint64_t start = rtl::GetTickCount64();
    client.Query(net::ReverseLookupName(address), net::kDnsTypePTR, net::kDnsClassIN);
    while (!done && rtl::GetTickCount64() - start < 2000) {
        const uint32_t wait = client.Service(rtl::GetTickCount64());
        if (done) break;
        engine.Poll(static_cast<int>(std::min<uint32_t>(wait, 50)));
    }
    return name;
}

}  // namespace

const char* NameSourceText(NameSource source) {
    // There is no default case, so a compiler that checks switches can point out a source added
    // without a text. The "?" is reached only by a value outside the enumerators.
    switch (source) {
        case NameSource::None: return "none";
        case NameSource::NetBios: return "NetBIOS";
        case NameSource::Mdns: return "mDNS";
        case NameSource::Llmnr: return "LLMNR";
        case NameSource::Snmp: return "SNMP";
        case NameSource::Dns: return "reverse DNS";
        case NameSource::Title: return "page title";
    }
    return "?";
}

HostileNames ProbeLab::ExpectedHostileNames() {
    HostileNames names;
    // hostile_netbios.py sends <b>, BEL, EV, 0xFF, IL, </b>, padded with blanks to 15 bytes.
    names.NetBios = "<b> EV" + kReplacement + "IL</b>";
    // Cuts 265 characters to 255: ten of the last label's 61 letters go, and the \DDD escapes stay
    // whole because they are near the start.
    names.Llmnr = HostileLlmnrName().substr(0, 255);  // all ASCII: the cut splits no character
    names.Snmp = HostileSysName();
    // The TAB is the only control character in this name, and swapping it for a blank keeps the
    // length at 255, so no cut is needed.
    std::replace(names.Snmp.begin(), names.Snmp.end(), '\t', ' ');
    names.Title = kHostileTitleClean;
    return names;
}

std::vector<std::string> ProbeLab::ScanAddresses() {
    std::vector<std::string> addresses;
    // Leaves out .0 and .255, the network and broadcast addresses of the /24.
    for (int i = 1; i <= 254; ++i) addresses.push_back(Address(i));
    return addresses;
}

ProbeLab::ProbeLab() : lab_(std::make_unique<NetnsLab>()) {
    // The resolver must stay first: MarkerCaptured sends its datagrams to hosts_.front(). A new
    // host needs its own row here, a matching start method and an address not yet taken.
    hosts_ = {
        {"resolver", Address(2), "b8:27:eb:70:00:02", NameSource::Dns, "resolver", true, 0},
        {"fileserver", Address(3), "00:11:32:70:00:03", NameSource::NetBios, "FILESERVER", true, 0},
        {"printer", Address(4), "3c:d9:2b:70:00:04", NameSource::Mdns, "printer.local", true, 0},
        {"winbox", Address(5), "00:14:22:70:00:05", NameSource::Llmnr, "winbox.corp", true, 0},
        {"switch", Address(6), "00:1b:54:70:00:06", NameSource::Snmp, "core-switch-1", true, 0},
        {"camera", Address(7), "44:19:b6:70:00:07", NameSource::Title, "Camera Live View", true, 80},
        // Locally administered (bit 1 of the first byte): a randomised MAC.
        {"router", Address(8), "7a:3f:19:70:00:08", NameSource::None, "", true, 80},
        {"quiet", Address(9), "00:1b:21:70:00:09", NameSource::None, "", false, 0},
        {"hostile", Address(10), "f0:9f:c2:70:00:0a", NameSource::NetBios, ExpectedHostileNames().NetBios, true, 80},
        {"plain", Address(11), "00:17:88:70:00:0b", NameSource::None, "", true, 0},
    };
    // The order matters, as it becomes the nameserver order in the scanner's resolv.conf. Only the
    // first of these runs a DNS server.
    dnsServers_ = {Address(2), Address(3), Address(4)};

    lab_->AddSwitch(kSwitch);
    lab_->AddHost(kScanner, "0 2147483647");
    lab_->Attach(kSwitch, {kScanner, {std::string(kScannerAddress) + "/24"}});
    // The switch has to exist before anything is attached to it. Each link is named eth0 because
    // the dnsmasq and Samba settings below bind to that name.
    for (const ProbeLabHost& host : hosts_) {
        lab_->AddHost(host.Name);
        lab_->Attach(kSwitch, {host.Name, {host.Address + "/24"}, "eth0", host.Mac});
    }
    std::string resolv;
    for (const std::string& server : dnsServers_) resolv += "nameserver " + server + "\n";
    lab_->SetResolvConf(kScanner, resolv);

    // The setting belongs to the network namespace, so only this host falls silent to ping. It
    // still answers ARP, which leaves a scan a way to notice it.
    const ExecResult quiet = lab_->Exec("quiet", {"sysctl", "-q", "-w", "net.ipv4.icmp_echo_ignore_all=1"});
    if (!quiet.Ok()) throw NetnsError("cannot make the quiet host ignore echo requests: " + quiet.Describe());
}

ProbeLab::~ProbeLab() {
    // Covers a test that ends without StopCapture. The lab owns the tshark process and is still
    // alive here, since members are destroyed after this body.
    if (capture_ != nullptr) capture_->Stop();
}

// The reference points into hosts_, which does not change after the constructor, so it stays good
// for the life of the lab. An unknown name throws.
const ProbeLabHost& ProbeLab::Host(const std::string& name) const {
    for (const ProbeLabHost& host : hosts_)
        if (host.Name == name) return host;
    throw NetnsError("no such host in the probe lab: " + name);
}

// The start methods only spawn processes and queue checks. Nothing waits until WaitReady, so the
// peers come up side by side and share one timeout.
void ProbeLab::StartPeers(std::chrono::milliseconds timeout) {
    StartDns();
    StartNetBios();
    StartMdns();
    StartLlmnr("winbox", "winbox.corp.");
    StartSnmp("switch", "core-switch-1");
    StartWebServers();
    StartHostile();
    WaitReady(timeout);
}

// The empty configuration file and the --no-resolv and --no-hosts options keep the machine's own
// settings out of the answers. The PTR name of fileserver, nas.lab.test, differs from its NetBIOS
// name, so a scan that ranks the sources wrongly shows it in the result.
void ProbeLab::StartDns() {
    // PTR records for two hosts only; every other reverse name is unknown here.
    Peer& dns = lab_->Spawn(
        "resolver", {Program({"/usr/sbin/dnsmasq", "/sbin/dnsmasq"}, "dnsmasq"), "--no-daemon", "--conf-file=/dev/null",
                     "--no-resolv", "--no-hosts", "--bind-interfaces", "--interface=eth0", "--user=root",
                     "--pid-file=", "--ptr-record=2.70.77.10.in-addr.arpa,resolver.lab.test",
                     "--ptr-record=3.70.77.10.in-addr.arpa,nas.lab.test"});
    // The check runs later, from WaitReady, so the captured peer reference must stay good while
    // further peers are spawned.
    WhenReady([this, &dns](std::chrono::milliseconds left) { return lab_->WaitForUdpPort(dns, 53, left); });
}

void ProbeLab::StartNetBios() {
    const std::string d = lab_->TempDir() + "/samba";
    // The configuration below points at these folders, so they are made before nmbd starts.
    // Keeping them in the lab's temporary folder separates this nmbd from any Samba state on the
    // machine.
    for (const char* sub : {"lock", "state", "cache", "pid", "private", "log", "ncalrpc"})
        fs::create_directories(d + "/" + sub);
    WriteFile(d + "/smb.conf",
              "[global]\nnetbios name = FILESERVER\nworkgroup = QVLAB\ninterfaces = eth0\n"
              "bind interfaces only = yes\ndisable netbios = no\nlocal master = no\n"
              "lock directory = " +
                  d + "/lock\nstate directory = " + d +
                  "/state\n"
                  "cache directory = " +
                  d + "/cache\npid directory = " + d +
                  "/pid\n"
                  "private dir = " +
                  d + "/private\nncalrpc dir = " + d +
                  "/ncalrpc\n"
                  "log file = " +
                  d + "/log/log.%m\n");
    Peer& nmbd = lab_->Spawn("fileserver",
                             {"/usr/sbin/nmbd", "-F", "--no-process-group", "--debug-stdout", "-s", d + "/smb.conf"});
    // nmbd answers node-status queries once it has registered its names on the segment.
    const std::string address = Host("fileserver").Address;
    // The address is captured by value because this method has returned by the time the check
    // runs.
    WhenReady([this, &nmbd, address](std::chrono::milliseconds left) {
        std::string name;
        const bool ready = NetnsLab::WaitUntil(
            [&] {
                // The query runs in the scanner's namespace, since the lab's addresses are reached
                // from there and not from the test's own network.
                name = lab_->RunIn(kScanner, [&] { return NodeStatusName(address); });
                // A dead nmbd also ends the wait, so a crash is reported at once and not after the
                // whole timeout. That is why the name is compared again below before success is
                // returned.
                return name == "FILESERVER" || !nmbd.Running();
            },
            left);
        if (ready && name == "FILESERVER") return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "nmbd does not answer with its name (\"" << name << "\")\n"
                                             << nmbd.Output();
    });
}

void ProbeLab::StartMdns() {
    Peer& avahi = SpawnAvahi(*lab_, "printer", "printer");
    // The daemon answers once its name is established.
    const std::string address = Host("printer").Address;
    WhenReady([this, &avahi, address](std::chrono::milliseconds left) {
        std::string name;
        const bool ready = NetnsLab::WaitUntil(
            [&] {
                // Uses a real query from the scanner's side, as for NetBIOS: an open port 5353
                // would not show that the name is settled.
                name = lab_->RunIn(kScanner, [&] { return MdnsName(address); });
                return name == "printer.local" || !avahi.Running();
            },
            left);
        if (ready && name == "printer.local") return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "avahi-daemon does not answer with its name (\"" << name << "\")\n"
                                             << avahi.Output();
    });
}

// Callers pass the answer name with a closing dot, the fully qualified form; the name expected
// from the scan has none ("winbox.corp." gives "winbox.corp").
void ProbeLab::StartLlmnr(const std::string& host, const std::string& answerName) {
    Peer& responder = lab_->Spawn(
        host, {kPython3, SourceDir() + "/net/dns/tests/data/llmnr_responder.py", Host(host).Address, answerName});
    // Bound to the port is not enough: it joins the group after binding.
    WhenReady([&responder](std::chrono::milliseconds left) {
        // The wait also ends when the responder exits, so Running is asked once more: one that
        // printed "ready" and then died counts as a failure.
        if (NetnsLab::WaitUntil(
                [&] { return responder.Output().find("ready") != std::string::npos || !responder.Running(); }, left) &&
            responder.Running())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the LLMNR responder in " << responder.Host() << " is not ready\n"
                                             << responder.Output();
    });
}

void ProbeLab::StartSnmp(const std::string& host, const std::string& sysName) {
    // The folder carries the host name because two agents run at the same time, one in switch and
    // one in hostile.
    const std::string d = lab_->TempDir() + "/snmpd-" + host;
    fs::create_directories(d + "/persist");
    // The name is written as the rest of a configuration line, so it must hold no line break,
    // which would start a new directive.
    WriteFile(d + "/snmpd.conf", "agentAddress udp:" + Host(host).Address +
                                     ":161\nrocommunity public default\n"
                                     "sysName " +
                                     sysName + "\n");
    // With -C and -c the agent reads only this file and not the system's configuration, and the
    // environment variable keeps its saved state inside the lab's folder.
    Peer& agent = lab_->Spawn(host, {"/usr/bin/env", "SNMP_PERSISTENT_DIR=" + d + "/persist", "/usr/sbin/snmpd", "-f",
                                     "-Lo", "-C", "-c", d + "/snmpd.conf"});
    WhenReady([this, &agent](std::chrono::milliseconds left) { return lab_->WaitForUdpPort(agent, 161, left); });
}

void ProbeLab::StartWeb(const std::string& host, const std::string& servers, std::initializer_list<uint16_t> ports) {
    const std::string d = lab_->TempDir() + "/nginx-" + host;
    fs::create_directories(d);
    // With no daemon and no master, nginx stays the single process that was spawned, so its state
    // and its end can be followed directly. Several instances share one file system, so the pid,
    // log and temporary paths are set apart for each host. The server blocks go inside the http
    // block.
    WriteFile(d + "/nginx.conf", "daemon off;\nmaster_process off;\npid " + d + "/nginx.pid;\nerror_log " + d +
                                     "/error.log;\n"
                                     "events { worker_connections 64; }\n"
                                     "http {\n  access_log off;\n  default_type text/html;\n"
                                     "  client_body_temp_path " +
                                     d + "/body;\n  proxy_temp_path " + d +
                                     "/proxy;\n"
                                     "  fastcgi_temp_path " +
                                     d + "/fastcgi;\n  uwsgi_temp_path " + d +
                                     "/uwsgi;\n"
                                     "  scgi_temp_path " +
                                     d + "/scgi;\n" + servers + "}\n");
    // The -e option names the error log for the time before the configuration is read; without it
    // nginx would first try its built-in path.
    Peer& nginx = lab_->Spawn(host, {"nginx", "-p", d + "/", "-e", d + "/error.log", "-c", d + "/nginx.conf"});
    // Each port gets a check of its own, with the port copied into it, since the loop variable is
    // gone when the checks run.
    for (uint16_t port : ports)
        WhenReady(
            [this, &nginx, port](std::chrono::milliseconds left) { return lab_->WaitForTcpPort(nginx, port, left); });
}

void ProbeLab::StartWebServers() {
    StartWeb("camera",
             "  server { listen 80; location / { return 200 "
             "'<html><head><title>Camera Live View</title></head><body>live</body></html>'; } }\n",
             {80});
    // A scan that followed the redirect would name this host "Router Admin", while its entry in
    // hosts_ expects no name and port 80.
    StartWeb("router",
             "  server { listen 80; location / { return 302 http://" + Host("router").Address +
                 ":8080/; } }\n"
                 "  server { listen 8080; location / { return 200 '<html><title>Router Admin</title></html>'; } }\n",
             {80, 8080});
    // Would name the host if anything asked it for its page.
    StartWeb("quiet", "  server { listen 80; location / { return 200 '<html><title>Quiet Box</title></html>'; } }\n",
             {80});
}

void ProbeLab::StartHostile() {
    const std::string& address = Host("hostile").Address;
    Peer& netbios = lab_->Spawn("hostile", {kPython3, ProbeData("hostile_netbios.py"), address});
    WhenReady([this, &netbios](std::chrono::milliseconds left) { return lab_->WaitForUdpPort(netbios, 137, left); });
    StartLlmnr("hostile", HostileLlmnrName() + ".");
    StartSnmp("hostile", HostileSysName());
    const std::string root = lab_->TempDir() + "/hostile-www";
    fs::create_directories(root);
    // The page is a file, so the title's raw bytes are served as they are and need not pass
    // through the syntax of nginx.conf.
    WriteFile(root + "/index.html", "<html><head><title>" + kHostileTitleRaw + "</title></head></html>");
    StartWeb("hostile", "  server { listen 80; root " + root + "; index index.html; }\n", {80});
}

void ProbeLab::WaitReady(std::chrono::milliseconds timeout) {
    // One deadline covers all checks, which run one after another: if the first takes 29 of 30
    // seconds, the others share the last one.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (const ReadyCheck& check : readyChecks_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Past the deadline the remaining time is zero or negative. Each check still gets one
        // millisecond, so a peer that is already up is not failed merely because an earlier one
        // was slow.
        Require(check(std::max(left, std::chrono::milliseconds(1))), "a peer of the probe lab is not ready");
    }
    readyChecks_.clear();
}

// ---- Packet capture ----------------------------------------------------------------------

void ProbeLab::StartCapture(std::chrono::milliseconds timeout) {
    if (capture_ != nullptr) throw NetnsError("a capture is running already");
    // The marker number keeps file names apart within one lab. A capture uses one marker to start
    // and one to stop, so the first file is lan-1 and the next lan-3.
    captureFile_ = lab_->TempDir() + "/lan-" + std::to_string(nextMarker_) + ".pcapng";
    capture_ = &lab_->Spawn(kSwitch, {"tshark", "-n", "-i", kBridge, "-w", captureFile_});
    const bool opened = NetnsLab::WaitUntil(
        [&] { return capture_->Output().find("Capturing on") != std::string::npos || !capture_->Running(); }, timeout);
    // The wait is also over when tshark exits, so a true result alone does not mean that it is
    // capturing.
    if (!opened || !capture_->Running()) throw NetnsError("tshark does not capture: " + capture_->Output());
    // "Capturing on" comes before the first packet is written: wait for one that is.
    if (!MarkerCaptured(nextMarker_++, timeout)) throw NetnsError("tshark writes no packets: " + capture_->Output());
}

void ProbeLab::StopCapture(std::chrono::milliseconds timeout) {
    if (capture_ == nullptr) return;
    // This marker is sent after all the traffic of interest, so once it is in the file, the
    // earlier packets are there too.
    const bool flushed = MarkerCaptured(nextMarker_++, timeout);
    capture_->Stop(std::chrono::milliseconds(2000));
    // Cleared before the throw, so a late marker neither blocks the next StartCapture nor makes
    // the destructor stop tshark again. The file name is kept for ReadCapture.
    capture_ = nullptr;
    if (!flushed) throw NetnsError("the capture did not catch up with the LAN");
}

bool ProbeLab::MarkerCaptured(int marker, std::chrono::milliseconds timeout) {
    // The number makes each text unique, so the stop marker cannot be mistaken for the start
    // marker already in the same file.
    const std::string text = "probe-lab-marker-" + std::to_string(marker);
    // Nothing listens on the port, so the resolver answers with an ICMP error that quotes the
    // datagram, UDP header included. Without "!icmp" that answer would match the filter as well.
    const std::string filter = "udp.dstport == " + std::to_string(kMarkerPort) + " && !icmp";
    return NetnsLab::WaitUntil(
        [&] {
            // Sent again on each try, since a datagram that passed before tshark was listening is
            // lost for good; extra copies do no harm. It takes bash, as /dev/udp is a feature of
            // that shell, and printf %s adds no line end that would spoil the comparison.
            lab_->Exec(kScanner, {"bash", "-c",
                                  "printf %s " + text + " > /dev/udp/" + hosts_.front().Address + "/" +
                                      std::to_string(kMarkerPort)});
            for (const auto& row : ReadCapture(filter, {"data.data"}))
                if (!row.empty() && row[0] == rtl::HexLower(text)) return true;
            return false;
        },
        timeout);
}

std::vector<std::vector<std::string>> ProbeLab::ReadCapture(const std::string& displayFilter,
                                                            const std::vector<std::string>& fields) const {
    std::vector<std::string> argv = {"tshark",      "-n", "-r",     captureFile_, "-Y",
                                     displayFilter, "-T", "fields", "-E",         "separator=/t"};
    for (const std::string& field : fields) {
        argv.push_back("-e");
        argv.push_back(field);
    }
    // Only a timeout is treated as an error here. The exit code is left alone, so a filter that
    // tshark rejects gives no rows and no exception.
    const ExecResult r = RunProcess(argv, std::chrono::seconds(30));
    // A file still being written may end inside a packet: tshark says so and fails, but
    // prints every whole packet before it.
    if (r.timedOut) throw NetnsError("tshark cannot read the capture: " + r.Describe());
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> row;
        size_t start = 0;
        // Splits by hand so that empty columns survive and row[i] always belongs to fields[i]:
        // "a", TAB, TAB, "b" gives "a", "" and "b". A line that ends in a TAB gets a last empty
        // value.
        for (;;) {
            const size_t tab = line.find('\t', start);
            row.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::map<std::string, NmapHost> NmapPingScan(ProbeLab& lab, std::chrono::steady_clock::duration* took) {
    const auto started = std::chrono::steady_clock::now();
    // Host discovery only: no port scan (-sn) and no name lookups (-n), so neither adds to the
    // measured time. The XML report goes to standard output.
    const ExecResult run = lab.Lab().Exec(
        ProbeLab::kScanner, {"nmap", "-sn", "-n", "-oX", "-", std::string(ProbeLab::kSubnetPrefix) + "0/24"},
        std::chrono::seconds(60));
    if (took != nullptr) *took = std::chrono::steady_clock::now() - started;
    // Does not stop the function: after a failed run, whatever was printed is still parsed and
    // returned.
    EXPECT_TRUE(run.Ok()) << run.Describe();
    std::map<std::string, NmapHost> hosts;
    // Each <host> element: its IPv4 address, then its MAC address (with the vendor) when it
    // has one.
    const std::regex host(R"re(<host>[\s\S]*?</host>)re");
    const std::regex ipv4(R"re(<address addr="([0-9.]+)" addrtype="ipv4")re");
    const std::regex mac(R"re(<address addr="([0-9A-Fa-f:]+)" addrtype="mac"(?: vendor="([^"]*)")?)re");
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), host); it != std::sregex_iterator(); ++it) {
        // Kept in a named string because the match results point into it and are read further
        // down.
        const std::string element = it->str();
        std::smatch ip, hw;
        if (!std::regex_search(element, ip, ipv4)) continue;
        // The entry is made before the MAC is looked for, so a host reported without one, such as
        // the scanner itself, is still in the map with empty strings.
        NmapHost& found = hosts[ip[1]];
        if (std::regex_search(element, hw, mac)) {
            found.mac = hw[1];
            // nmap writes MAC addresses in upper case, while the lab's host list holds them in
            // lower case.
            for (char& c : found.mac) c = rtl::AsciiLower(c);
            // The vendor part of the pattern is optional; when it is absent the group is unmatched
            // and gives "".
            found.vendor = hw[2];
        }
    }
    return hosts;
}

}  // namespace quenvail::testsupport
