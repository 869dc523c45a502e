#pragma once
// The LAN of the end-to-end tests: the probe tests' office LAN (ProbeLab: the scanner and
// ten hosts, each named by one source, one hostile) with, on the same switch and /24, the
// hosts the program's other services meet:
//
//   mail     .20  lab_smtpd.py on 25 (plain), 587 (STARTTLS) and 465 (TLS) with a server
//                 certificate of the lab's own CA for its address
//   web      .21  nginx: the version file, and a page whose title is a hostile name (quotes,
//                 a comma, a semicolon, "=cmd", markup and leading zeros), so that the title
//                 names the host
//   dhcp     .22  dnsmasq leasing .100 to .150 on its own link only (its own lease and pid
//                 files), no DNS
//   ruled    .23  answers echo only; its MAC matches the partial-MAC rule the tests seed
//   identify .24  the online identification service (orbique_server.py over HTTPS on 8443,
//                 a certificate of the lab's CA for its address): answers every device,
//                 the camera as kCameraType, and logs every request
//   late     —    no address until it asks dhcp for one with busybox udhcpc (dhcp leases it
//                 kLateAddress); once started, serves a page titled kLateTitle on port 80
//
// No host has a route out of the lab. Every peer runs as a lab peer, stopped by its PID with
// the lab; the namespaces go with it.

#include <memory>
#include <string>
#include <vector>

#include "core/identify/tests/OrbiqueLab.h"
#include "core/probe/tests/ProbeLab.h"
#include "net/sockets/tests/LabPki.h"

namespace quenvail::app::e2e {

class E2eLan {
public:
    static constexpr const char* kMailAddress = "10.77.70.20";
    static constexpr const char* kWebAddress = "10.77.70.21";
    static constexpr const char* kDhcpAddress = "10.77.70.22";
    static constexpr const char* kRuledAddress = "10.77.70.23";
    static constexpr const char* kRuledMac = "00:16:3e:70:00:17";
    // The partial-MAC rule's prefix as the database stores it.
    static constexpr const char* kRulePrefix = "00:16:3E";
    static constexpr const char* kIdentifyAddress = "10.77.70.24";
    static constexpr uint16_t kIdentifyPort = 8443;
    // The identification service's client phrase.
    static constexpr const char* kIdentifyPhrase = core::testing::kOrbiqueLabPhrase;
    // The camera of the probe LAN as the service names it: a type code, a brand and a model.
    static constexpr const char* kCameraType = "SURVEILLANCE_CAMERA";
    static constexpr const char* kCameraBrand = "Lab Optics";
    static constexpr const char* kCameraModel = "C-7";
    static constexpr const char* kLateHost = "late";
    // The address dhcp leases the late host.
    static constexpr const char* kLateAddress = "10.77.70.100";
    // The late host's page title: the name a scan gives it.
    static constexpr const char* kLateTitle = "Late Device Setup";
    // The web host's page title: the name a scan gives it.
    static constexpr const char* kHostileTitle = "<b>x</b>,\"=cmd\";0042";
    static constexpr const char* kVersionPath = "/quenvail/version.txt";

    // Builds the LAN and starts every peer; returns once each answers.
    E2eLan();
    ~E2eLan();
    E2eLan(const E2eLan&) = delete;
    E2eLan& operator=(const E2eLan&) = delete;

    testsupport::ProbeLab& Probe() { return probe_; }
    testsupport::NetnsLab& Lab() { return probe_.Lab(); }
    // The lab CA's certificate: the program's extra CA file.
    std::string CaFile() const { return pki_->Crt("ca"); }
    std::string VersionFileUrl() const { return std::string("http://") + kWebAddress + kVersionPath; }
    // The identification service: its endpoint and the requests it has read.
    core::testing::OrbiqueServer& Identification() { return *identify_; }
    // The stored messages of the mail host, in the order they came (mail-1.eml, ...).
    std::vector<std::string> Mails() const;
    // The mail host's command log (one line per SMTP command).
    std::string MailCommands() const;
    // The late host joins: it takes its leased address and asks dhcp for it with busybox
    // udhcpc, as a device that has just been switched on does.
    void JoinLateHost();
    // The late host starts its web server, as a device does some time after it has taken
    // its address; returns once it listens.
    void StartLateWeb();
    // The late host's web server's access log (a line per request).
    const std::string& LateWebLog() const { return lateWebLog_; }
    // Every namespace of the lab, to check that none is left afterwards.
    std::vector<std::string> Namespaces() { return probe_.Lab().Namespaces(); }

private:
    void StartMail();
    void StartWeb();
    void StartDhcp();
    void StartIdentification();

    testsupport::ProbeLab probe_;
    std::unique_ptr<net::testing::LabPki> pki_;
    std::unique_ptr<core::testing::OrbiqueServer> identify_;
    std::string mailLog_;
    std::string lateWebLog_;
};

}  // namespace quenvail::app::e2e
