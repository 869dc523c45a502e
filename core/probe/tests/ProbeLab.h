#pragma once
// A small office LAN in network namespaces for whole-scan tests and the scan benchmark: a
// switch, the scanner and ten hosts on 10.77.70.0/24, each with a vendor's MAC (one with a
// locally administered MAC) and one way of being named:
//
//   resolver    .2   dnsmasq, the scanner's DNS server; PTR for itself and fileserver only
//   fileserver  .3   nmbd (NetBIOS) and a PTR record: the NetBIOS name must win
//   printer     .4   avahi-daemon (mDNS)
//   winbox      .5   an LLMNR responder
//   switch      .6   snmpd with sysName and community "public"
//   camera      .7   nginx, a page with a title on port 80
//   router      .8   302 on port 80, 200 with a title on 8080 (port 80 counts, no title)
//   quiet       .9   ignores echo requests; nginx on port 80 that must never be asked
//   hostile     .10  NetBIOS and LLMNR responders, nginx and snmpd answering with names
//                    made of control characters, invalid UTF-8, markup and 255 bytes
//                    (its NetBIOS name is the one a scan gives it)
//   plain       .11  answers echo and nothing else
//
// The scanner's resolv.conf lists three servers (resolver, fileserver, printer): only the
// first two may be asked, and only resolver answers.
//
// The lab is built by the constructor; StartPeers starts every peer and returns once each
// answers (it polls, no fixed waits). Failures raise testsupport::NetnsError, so the
// fixture works outside a gtest test as well (the benchmark).
//
//   ProbeLab lab;
//   lab.StartPeers();
//   lab.StartCapture();
//   ... RunChildTest(lab.Lab(), ProbeLab::kScanner, "Suite.DISABLED_Scan", ...) ...
//   lab.StopCapture();
//   auto rows = lab.ReadCapture("nbns.flags.response == 0", {"ip.dst"});

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/netns/NetnsLab.h"

namespace quenvail::testsupport {

// How the scanner should learn a host's name: which source gives its HostName.
enum class NameSource { None, NetBios, Mdns, Llmnr, Snmp, Dns, Title };
const char* NameSourceText(NameSource source);

// One host of the lab as the scan should see it.
struct ProbeLabHost {
    std::string Name;     // lab host (namespace) name
    std::string Address;  // IPv4, no prefix
    std::string Mac;      // lower case, colons
    NameSource Source = NameSource::None;
    std::string ExpectedName;  // the HostName a scan must give it ("" when none)
    bool AnswersEcho = true;   // false: Flags 2 and PingTime -1 expected
    uint16_t WebPort = 0;      // the web port a scan must give it
};

// The names the hostile host sends, each as the scanner must keep it: ill-formed UTF-8
// replaced by U+FFFD, control characters by spaces, trimmed at both ends, at most 255 bytes,
// markup kept as data.
struct HostileNames {
    std::string NetBios;  // from the node-status reply (15 bytes on the wire)
    std::string Llmnr;    // presentation form of a 255-byte PTR name (odd bytes as \DDD), cut
    std::string Snmp;     // sysName of 255 bytes (markup, a TAB)
    std::string Title;    // page title on port 80, cut at 32 bytes
};

class ProbeLab {
public:
    static constexpr const char* kSwitch = "lan";
    static constexpr const char* kBridge = "br0";
    static constexpr const char* kScanner = "scanner";
    static constexpr const char* kScannerAddress = "10.77.70.1";
    static constexpr const char* kSubnetPrefix = "10.77.70.";  // the /24 of the lab
    // UDP port of the datagrams that mark the start and the end of a capture (sent from
    // the scanner to the first host, where nothing listens).
    static constexpr uint16_t kMarkerPort = 9999;

    // Builds the switch, the scanner and the hosts (links, MACs, the echo-ignoring host,
    // the scanner's resolv.conf); no peer runs yet.
    ProbeLab();
    ~ProbeLab();
    ProbeLab(const ProbeLab&) = delete;
    ProbeLab& operator=(const ProbeLab&) = delete;

    // Starts every peer and waits (polling, bounded) until each answers as it should.
    void StartPeers(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    NetnsLab& Lab() { return *lab_; }
    // The ten hosts, in address order (the scanner is not among them).
    const std::vector<ProbeLabHost>& Hosts() const { return hosts_; }
    const ProbeLabHost& Host(const std::string& name) const;
    // The scanner's DNS servers in resolv.conf order (three; only two may be asked).
    const std::vector<std::string>& DnsServers() const { return dnsServers_; }
    // The addresses of the /24 to scan: .1 to .254, scanner included.
    static std::vector<std::string> ScanAddresses();
    static HostileNames ExpectedHostileNames();

    // ---- Packet capture on the switch's bridge (every frame of the LAN) ---------------
    // Starts tshark on the bridge and returns once packets sent now reach its file.
    void StartCapture(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Makes sure everything sent so far is in the file, then stops tshark.
    void StopCapture(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // The packets of the stopped capture that match the display filter, one row of field
    // values per packet (tshark -T fields; a field that occurs several times in a packet
    // gives its values joined by commas).
    std::vector<std::vector<std::string>> ReadCapture(const std::string& displayFilter,
                                                      const std::vector<std::string>& fields) const;
    const std::string& CaptureFile() const { return captureFile_; }

private:
    void StartDns();
    void StartNetBios();
    void StartMdns();
    void StartLlmnr(const std::string& host, const std::string& answerName);
    void StartSnmp(const std::string& host, const std::string& sysName);
    // nginx in the host with these server blocks; ready once every port listens.
    void StartWeb(const std::string& host, const std::string& servers, std::initializer_list<uint16_t> ports);
    void StartWebServers();
    void StartHostile();
    // A check that polls until its peer answers, bounded by the time it is given.
    using ReadyCheck = std::function<::testing::AssertionResult(std::chrono::milliseconds)>;
    void WhenReady(ReadyCheck check) { readyChecks_.push_back(std::move(check)); }
    void WaitReady(std::chrono::milliseconds timeout);
    // Sends one UDP datagram from the scanner to the marker port of the resolver and waits
    // until the capture file holds it.
    bool MarkerCaptured(int marker, std::chrono::milliseconds timeout);

    std::unique_ptr<NetnsLab> lab_;
    std::vector<ProbeLabHost> hosts_;
    std::vector<std::string> dnsServers_;
    std::vector<ReadyCheck> readyChecks_;
    Peer* capture_ = nullptr;
    std::string captureFile_;
    int nextMarker_ = 1;
};

// What `nmap -sn` run from the scanner reports for one host of the lab's /24: its MAC in
// lower case ("" for the scanner itself) and the vendor nmap names ("" when none).
struct NmapHost {
    std::string mac;
    std::string vendor;
};
// The reference scan of the lab by address, and (when asked) the time it took.
std::map<std::string, NmapHost> NmapPingScan(ProbeLab& lab, std::chrono::steady_clock::duration* took = nullptr);

}  // namespace quenvail::testsupport
