/*
 * Puts extra hosts on the probe tests' switch and starts a service on most of them. The
 * constructor attaches the interfaces, issues the certificates and then starts the peers, in that
 * order, because the servers are given certificate files and the DHCP server a MAC. The late host
 * is left without address or server until a test calls JoinLateHost and StartLateWeb. What the
 * services store or log goes under the lab's temporary folder, where the accessors find it. A step
 * that fails here throws NetnsError.
 */
#include "app/e2e/tests/E2eLan.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "net/http/tests/NginxPeer.h"
#include "tests/desktop/BackgroundProgram.h"
#include "tests/support/SourcePath.h"

namespace quenvail::app::e2e {

namespace fs = std::filesystem;
using testsupport::Nic;
using testsupport::ProbeLab;

namespace {

// A constructor cannot use gtest's ASSERT macros, which return from the function, so a peer that
// is not ready becomes an exception with the host and the reason in its text.
void Require(const ::testing::AssertionResult& ready, const std::string& what) {
    if (!ready) throw testsupport::NetnsError(what + ": " + ready.message());
}

}  // namespace

E2eLan::E2eLan() {
    testsupport::NetnsLab& lab = Lab();
    lab.AddHost("mail");
    lab.AddHost("web");
    lab.AddHost("dhcp");
    lab.AddHost("ruled");
    lab.AddHost("identify");
    lab.AddHost(kLateHost);
    lab.Attach(ProbeLab::kSwitch, Nic("mail", {std::string(kMailAddress) + "/24"}));
    lab.Attach(ProbeLab::kSwitch, Nic("web", {std::string(kWebAddress) + "/24"}));
    lab.Attach(ProbeLab::kSwitch, Nic("dhcp", {std::string(kDhcpAddress) + "/24"}));
    lab.Attach(ProbeLab::kSwitch, Nic("ruled", {std::string(kRuledAddress) + "/24"}, "eth0", kRuledMac));
    lab.Attach(ProbeLab::kSwitch, Nic("identify", {std::string(kIdentifyAddress) + "/24"}));
    // The interface is there from the start, though without an address, because StartDhcp reads
    // its MAC to reserve the lease.
    lab.Attach(ProbeLab::kSwitch, Nic(kLateHost, {}));
    // Needed before StartMail and StartIdentification, which pass the certificate and key files
    // on. The certificates carry an IP entry because the hosts are reached by address and not by
    // name.
    pki_ = std::make_unique<net::testing::LabPki>(lab.TempDir());
    pki_->Root("ca", "E2E Lab CA");
    pki_->Key("mail", "P-256");
    pki_->Issue("mail", "mail", "ca", "lab mail host", "ec_leaf", std::string("IP:") + kMailAddress);
    pki_->Key("identify", "P-256");
    pki_->Issue("identify", "identify", "ca", "lab identification service", "ec_leaf",
                std::string("IP:") + kIdentifyAddress);
    probe_.StartPeers();
    StartMail();
    StartWeb();
    StartDhcp();
    StartIdentification();
}

// Members go in the reverse order of their declaration, so identify_ and pki_ are released while
// probe_, and the lab in it, still exists.
E2eLan::~E2eLan() = default;

void E2eLan::StartMail() {
    mailLog_ = Lab().TempDir() + "/mail";
    fs::create_directories(mailLog_);
    testsupport::Peer& server = Lab().Spawn(
        "mail", {testsupport::kPython3, testsupport::SourcePath("net/smtp/tests/data/lab_smtpd.py"), "--host", kMailAddress, "--listen",
                 "25:plain", "--listen", "587:starttls", "--listen", "465:tls", "--cert", pki_->Crt("mail"), "--key",
                 pki_->KeyPath("mail"), "--log", mailLog_});
    // One process serves all three ports, so each is waited for: one open port does not show that
    // the others listen.
    for (const uint16_t port : {25, 587, 465}) Require(Lab().WaitForTcpPort(server, port), "the mail host");
}

void E2eLan::StartWeb() {
    const std::string root = Lab().TempDir() + "/web-root";
    fs::create_directories(root + "/quenvail");
    // The title is written unescaped, so its quotes, markup and semicolon are served just as they
    // stand. The stream is a temporary that closes with the statement, so the page is complete
    // before nginx starts.
    std::ofstream(root + "/index.html") << "<html><head><title>" << kHostileTitle << "</title></head></html>";
    std::ofstream(root + kVersionPath) << "99.0.0";
    testsupport::StartNginx(Lab(), "web", "  server { listen 80; root " + root + "; index index.html; }\n", {80},
                            "nginx-web");
}

void E2eLan::StartDhcp() {
    const std::string d = Lab().TempDir() + "/dhcp";
    fs::create_directories(d);
    // The empty configuration file keeps the machine's own dnsmasq settings out, and port 0 turns
    // its DNS off. The --dhcp-host entry ties the late host's MAC to kLateAddress, so a test knows
    // the lease beforehand. With --no-ping no echo is sent to see whether an address is free
    // before it is offered.
    testsupport::Peer& dhcp = Lab().Spawn(
        "dhcp", {"/usr/sbin/dnsmasq", "--no-daemon", "--conf-file=/dev/null", "--port=0", "--user=root",
                 "--pid-file=" + d + "/dnsmasq.pid", "--bind-interfaces", "--interface=eth0", "--no-ping",
                 "--dhcp-range=10.77.70.100,10.77.70.150,255.255.255.0,1h",
                 "--dhcp-host=" + Lab().MacOf(kLateHost, "eth0") + "," + kLateAddress,
                 "--dhcp-leasefile=" + d + "/leases"});
    Require(Lab().WaitForUdpPort(dhcp, 67), "the DHCP host");
}

void E2eLan::StartIdentification() {
    const std::string base = Lab().TempDir() + "/identify";
    identify_ = std::make_unique<core::testing::OrbiqueServer>(kIdentifyPort, base + ".log", base + ".json",
                                                               kIdentifyAddress);
    // Every device gets a record, so that every answer is cached; the camera a known type.
    const std::string camera = probe_.Host("camera").Mac;
    // The JSON is joined by hand with nothing escaped, so the constants must hold no quote or
    // backslash. The camera's MAC is the key of its answer. The control is set before Start, so
    // that the first request already meets it.
    identify_->SetControl(std::string(R"({"answer_all": true, "answers": {")") + camera + R"(": {"type": ")" +
                          kCameraType + R"(", "brand": ")" + kCameraBrand + R"(", "model": ")" + kCameraModel +
                          R"("}}})");
    identify_->Start(Lab(), "identify", pki_->Crt("identify"), pki_->KeyPath("identify"));
}

void E2eLan::StartLateWeb() {
    const std::string root = Lab().TempDir() + "/late-root";
    // Set only here: LateWebLog returns an empty path until this method has run.
    lateWebLog_ = Lab().TempDir() + "/late-access.log";
    fs::create_directories(root);
    std::ofstream(root + "/index.html") << "<html><head><title>" << kLateTitle << "</title></head></html>";
    testsupport::StartNginx(Lab(), kLateHost,
                            "  server { listen 80; root " + root + "; index index.html; access_log " +
                                lateWebLog_ + "; }\n",
                            {80}, "nginx-late");
}

void E2eLan::JoinLateHost() {
    // The address first, so that the host answers the echo that follows its request.
    const testsupport::ExecResult address =
        Lab().Exec(kLateHost, {"ip", "addr", "add", std::string(kLateAddress) + "/24", "dev", "eth0"});
    if (!address.Ok()) throw testsupport::NetnsError("the late host takes no address: " + address.Describe());
    // The script is /bin/true, so the lease changes nothing on the interface and the address added
    // above stays. udhcpc sends up to five requests a second apart and with -n gives up after
    // them, well inside the limit of twenty seconds.
    const testsupport::ExecResult lease = Lab().Exec(
        kLateHost, {"busybox", "udhcpc", "-i", "eth0", "-f", "-q", "-n", "-t", "5", "-T", "1", "-s", "/bin/true"},
        std::chrono::seconds(20));
    if (!lease.Ok()) throw testsupport::NetnsError("udhcpc got no lease: " + lease.Describe());
}

std::vector<std::string> E2eLan::Mails() const {
    std::vector<std::string> mails;
    // Counting stops at the first missing number: with mail-1, mail-2 and mail-4 in the folder,
    // two paths come back. The folder is looked at afresh on each call, so a test can call this
    // until a mail has come.
    for (int n = 1; fs::exists(mailLog_ + "/mail-" + std::to_string(n) + ".eml"); ++n)
        mails.push_back(mailLog_ + "/mail-" + std::to_string(n) + ".eml");
    return mails;
}

std::string E2eLan::MailCommands() const { return testsupport::ReadWholeFile(mailLog_ + "/commands.log"); }

}  // namespace quenvail::app::e2e
