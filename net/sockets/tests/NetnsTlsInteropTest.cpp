// The TLS transport against real servers in a network-namespace lab: openssl s_server and
// gnutls-serv with RSA and ECDSA certificates (issued for the server's name by a test root,
// the only anchor our client trusts), every protocol version and the suites both sides
// have. Each case checks the version and suite we negotiated, so that a silent fallback
// fails, and moves data both ways. When a case fails, the reference client of that server
// (openssl s_client, gnutls-cli) runs against the same server, so that the report tells a
// fault of ours from a lab that does not work.
//
// A system's stacks may leave suites out (an OpenSSL built or configured without
// finite-field DHE, say): a case whose server does not serve its suite here runs against
// gnutls-serv with the same suite, version and group, and is skipped with the reason only
// when every installed stack was asked and none serves it; a stack that could not be asked
// (missing, failing, listing nothing, rejecting the priority) fails the case.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "crypto/tls/Wirelo.Tls.Types.h"
#include "crypto/tls/tests/TlsClientTestAccess.h"
#include "net/sockets/Wirelo.Transport.Sync.h"
#include "net/sockets/tests/LabPki.h"
#include "net/sockets/tests/LoopbackPeer.h"
#include "net/sockets/tests/TransportText.h"
#include "tests/netns/NetnsLab.h"
#include "tests/support/TlsStacks.h"

using namespace quenvail::net;
using namespace quenvail::testsupport;
using quenvail::crypto::tls::TWireloTlsServerTrust;
using quenvail::net::testing::ReadText;
using quenvail::net::testing::WriteText;
using quenvail::crypto::tls::TWireloTlsState;
using quenvail::crypto::tls::TWireloTlsVersion;

namespace {

constexpr const char* kInteropClientAddress = "10.77.115.1";
constexpr const char* kInteropServerAddress = "10.77.115.2";
constexpr const char* kServerName = "server.lab";
constexpr int32_t kInteropTimeout = 10000;

enum class Server { Openssl, Gnutls };
enum class Cert { Rsa, P256, P384, P521 };

struct Case {
    std::string name;
    Server server;
    Cert cert;
    std::vector<std::string> options;  // the server's own options for this case
    TWireloTlsVersion version;
    uint16_t suite;
    uint16_t group = 0;  // the key-agreement group we must end with (0: not checked)
    bool retry = false;  // a HelloRetryRequest is expected
    bool certificateRequested = false;
    bool extendedMasterSecret = true;  // checked for TLS 1.0 to 1.2
    size_t bulk = 0;                   // one line of this many bytes each way as well
};

// gtest names a case and a failing case's parameter by this.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

std::string CurveName(Cert cert) { return cert == Cert::P256 ? "P-256" : cert == Cert::P384 ? "P-384" : "P-521"; }

std::string CertName(Cert cert) {
    switch (cert) {
        case Cert::Rsa: return "rsa2048";
        case Cert::P256: return "p256";
        case Cert::P384: return "p384";
        case Cert::P521: return "p521";
    }
    return "";
}

std::vector<std::string> Tls13(const char* suite) { return {"-tls1_3", "-ciphersuites", suite}; }
std::vector<std::string> Tls12(const char* cipher, const char* groups = "X25519") {
    return {"-tls1_2", "-cipher", cipher, "-groups", groups};
}
// Debian's configuration refuses TLS 1.0 and 1.1 below security level 0.
std::vector<std::string> Legacy(const char* version, const std::string& cipher) {
    return {version, "-cipher", cipher + ":@SECLEVEL=0"};
}
std::vector<std::string> Gnutls(const std::string& priority) { return {"--priority", priority}; }

const char* const kGnutlsTls12Rsa = "NORMAL:-VERS-ALL:+VERS-TLS1.2:-CIPHER-ALL:+AES-256-GCM:-KX-ALL:+ECDHE-RSA";
const char* const kGnutls3Des = "NONE:+VERS-TLS1.2:+3DES-CBC:+SHA1:+SIGN-ALL:+GROUP-ALL:+COMP-NULL:+";

constexpr auto v13 = TWireloTlsVersion::tvTls13;
constexpr auto v12 = TWireloTlsVersion::tvTls12;
constexpr auto v11 = TWireloTlsVersion::tvTls11;
constexpr auto v10 = TWireloTlsVersion::tvTls10;
constexpr uint16_t kX25519 = 29, kP256 = 23, kP384 = 24;

std::vector<Case> Cases() {
    const auto O = Server::Openssl;
    const auto G = Server::Gnutls;
    std::vector<Case> c = {
        // TLS 1.3: each suite with an RSA certificate, then the ECDSA curves.
        {"Tls13Aes128Rsa", O, Cert::Rsa, Tls13("TLS_AES_128_GCM_SHA256"), v13, 0x1301, kX25519},
        {"Tls13Aes256Rsa", O, Cert::Rsa, Tls13("TLS_AES_256_GCM_SHA384"), v13, 0x1302, kX25519},
        {"Tls13ChachaRsa", O, Cert::Rsa, Tls13("TLS_CHACHA20_POLY1305_SHA256"), v13, 0x1303, kX25519},
        {"Tls13Aes128P256", O, Cert::P256, Tls13("TLS_AES_128_GCM_SHA256"), v13, 0x1301},
        {"Tls13Aes256P256", O, Cert::P256, Tls13("TLS_AES_256_GCM_SHA384"), v13, 0x1302},
        {"Tls13ChachaP256", O, Cert::P256, Tls13("TLS_CHACHA20_POLY1305_SHA256"), v13, 0x1303},
        {"Tls13Aes128P384", O, Cert::P384, Tls13("TLS_AES_128_GCM_SHA256"), v13, 0x1301},
        {"Tls13Aes256P384", O, Cert::P384, Tls13("TLS_AES_256_GCM_SHA384"), v13, 0x1302},
        {"Tls13ChachaP384", O, Cert::P384, Tls13("TLS_CHACHA20_POLY1305_SHA256"), v13, 0x1303},
        {"Tls13Aes128P521", O, Cert::P521, Tls13("TLS_AES_128_GCM_SHA256"), v13, 0x1301},
        {"Tls13Aes256P521", O, Cert::P521, Tls13("TLS_AES_256_GCM_SHA384"), v13, 0x1302},
        {"Tls13ChachaP521", O, Cert::P521, Tls13("TLS_CHACHA20_POLY1305_SHA256"), v13, 0x1303},
        {"Tls13RetryForP256", O, Cert::Rsa, {"-tls1_3", "-groups", "P-256"}, v13, 0, kP256, true},
        {"Tls13RetryForP384", O, Cert::P384, {"-tls1_3", "-groups", "P-384"}, v13, 0, kP384, true},
        {"Tls13EmptyClientCertificate", O, Cert::Rsa, {"-tls1_3", "-verify", "1"}, v13, 0, kX25519, false, true},
        // TLS 1.2: every suite of ours that the server has; ECDHE over each of our groups.
        {"Tls12EcdheRsaAes128Gcm", O, Cert::Rsa, Tls12("ECDHE-RSA-AES128-GCM-SHA256"), v12, 0xC02F, kX25519},
        {"Tls12EcdheRsaAes256Gcm", O, Cert::Rsa, Tls12("ECDHE-RSA-AES256-GCM-SHA384", "P-256"), v12, 0xC030, kP256},
        {"Tls12EcdheRsaChacha", O, Cert::Rsa, Tls12("ECDHE-RSA-CHACHA20-POLY1305", "P-384"), v12, 0xCCA8, kP384},
        {"Tls12EcdheRsaAes128Sha256", O, Cert::Rsa, Tls12("ECDHE-RSA-AES128-SHA256"), v12, 0xC027, kX25519},
        {"Tls12EcdheRsaAes256Sha384", O, Cert::Rsa, Tls12("ECDHE-RSA-AES256-SHA384", "P-384"), v12, 0xC028, kP384},
        {"Tls12EcdheRsaAes128Sha", O, Cert::Rsa, Tls12("ECDHE-RSA-AES128-SHA", "P-256"), v12, 0xC013, kP256},
        {"Tls12EcdheRsaAes256Sha", O, Cert::Rsa, Tls12("ECDHE-RSA-AES256-SHA"), v12, 0xC014, kX25519},
        {"Tls12EcdheEcdsaAes128Gcm", O, Cert::P256, Tls12("ECDHE-ECDSA-AES128-GCM-SHA256"), v12, 0xC02B, kX25519},
        {"Tls12EcdheEcdsaAes256Gcm", O, Cert::P384, Tls12("ECDHE-ECDSA-AES256-GCM-SHA384", "P-384"), v12, 0xC02C, kP384},
        {"Tls12EcdheEcdsaChacha", O, Cert::P256, Tls12("ECDHE-ECDSA-CHACHA20-POLY1305", "P-256"), v12, 0xCCA9, kP256},
        {"Tls12EcdheEcdsaAes128Sha256", O, Cert::P256, Tls12("ECDHE-ECDSA-AES128-SHA256"), v12, 0xC023, kX25519},
        {"Tls12EcdheEcdsaAes256Sha384", O, Cert::P384, Tls12("ECDHE-ECDSA-AES256-SHA384"), v12, 0xC024, kX25519},
        {"Tls12EcdheEcdsaAes128Sha", O, Cert::P256, Tls12("ECDHE-ECDSA-AES128-SHA", "P-256"), v12, 0xC009, kP256},
        {"Tls12EcdheEcdsaAes256Sha", O, Cert::P384, Tls12("ECDHE-ECDSA-AES256-SHA"), v12, 0xC00A, kX25519},
        {"Tls12DheRsaAes128Gcm", O, Cert::Rsa, Tls12("DHE-RSA-AES128-GCM-SHA256"), v12, 0x009E},
        {"Tls12DheRsaAes256Gcm", O, Cert::Rsa, Tls12("DHE-RSA-AES256-GCM-SHA384"), v12, 0x009F},
        {"Tls12DheRsaAes128Sha256", O, Cert::Rsa, Tls12("DHE-RSA-AES128-SHA256"), v12, 0x0067},
        {"Tls12DheRsaAes256Sha256", O, Cert::Rsa, Tls12("DHE-RSA-AES256-SHA256"), v12, 0x006B},
        {"Tls12DheRsaAes128Sha", O, Cert::Rsa, Tls12("DHE-RSA-AES128-SHA"), v12, 0x0033},
        {"Tls12DheRsaAes256Sha", O, Cert::Rsa, Tls12("DHE-RSA-AES256-SHA"), v12, 0x0039},
        {"Tls12RsaAes128Gcm", O, Cert::Rsa, Tls12("AES128-GCM-SHA256"), v12, 0x009C},
        {"Tls12RsaAes256Gcm", O, Cert::Rsa, Tls12("AES256-GCM-SHA384"), v12, 0x009D},
        {"Tls12RsaAes128Sha256", O, Cert::Rsa, Tls12("AES128-SHA256"), v12, 0x003C},
        {"Tls12RsaAes256Sha256", O, Cert::Rsa, Tls12("AES256-SHA256"), v12, 0x003D},
        {"Tls12RsaAes128Sha", O, Cert::Rsa, Tls12("AES128-SHA"), v12, 0x002F},
        {"Tls12RsaAes256Sha", O, Cert::Rsa, Tls12("AES256-SHA"), v12, 0x0035},
        // TLS 1.1 and 1.0 with the CBC-SHA suites.
        {"Tls11EcdheRsaAes128Sha", O, Cert::Rsa, Legacy("-tls1_1", "ECDHE-RSA-AES128-SHA"), v11, 0xC013, kX25519},
        {"Tls11EcdheEcdsaAes256Sha", O, Cert::P256, Legacy("-tls1_1", "ECDHE-ECDSA-AES256-SHA"), v11, 0xC00A, kX25519},
        {"Tls11DheRsaAes256Sha", O, Cert::Rsa, Legacy("-tls1_1", "DHE-RSA-AES256-SHA"), v11, 0x0039},
        {"Tls11RsaAes128Sha", O, Cert::Rsa, Legacy("-tls1_1", "AES128-SHA"), v11, 0x002F},
        {"Tls10EcdheRsaAes256Sha", O, Cert::Rsa, Legacy("-tls1", "ECDHE-RSA-AES256-SHA"), v10, 0xC014, kX25519},
        {"Tls10EcdheEcdsaAes128Sha", O, Cert::P256, Legacy("-tls1", "ECDHE-ECDSA-AES128-SHA"), v10, 0xC009, kX25519},
        {"Tls10DheRsaAes128Sha", O, Cert::Rsa, Legacy("-tls1", "DHE-RSA-AES128-SHA"), v10, 0x0033},
        {"Tls10RsaAes256Sha", O, Cert::Rsa, Legacy("-tls1", "AES256-SHA"), v10, 0x0035},
        // A second implementation.
        {"GnutlsTls13", G, Cert::Rsa, Gnutls("NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+CHACHA20-POLY1305"), v13, 0x1303,
         0, false, false, true, 40000},
        {"GnutlsTls12", G, Cert::P256, Gnutls("NORMAL:-VERS-ALL:+VERS-TLS1.2:-CIPHER-ALL:+AES-128-GCM:-KX-ALL:+ECDHE-ECDSA"),
         v12, 0xC02B},
        {"Gnutls3DesRsa", G, Cert::Rsa, Gnutls(std::string(kGnutls3Des) + "RSA"), v12, 0x000A},
        {"Gnutls3DesDheRsa", G, Cert::Rsa, Gnutls(std::string(kGnutls3Des) + "DHE-RSA"), v12, 0x0016},
        {"Gnutls3DesEcdheRsa", G, Cert::Rsa, Gnutls(std::string(kGnutls3Des) + "ECDHE-RSA"), v12, 0xC012},
        {"Gnutls3DesEcdheEcdsa", G, Cert::P256, Gnutls(std::string(kGnutls3Des) + "ECDHE-ECDSA"), v12, 0xC008},
        {"GnutlsNoExtendedMasterSecret", G, Cert::Rsa, Gnutls(std::string(kGnutlsTls12Rsa) + ":%NO_SESSION_HASH"), v12,
         0xC030, 0, false, false, false},
    };
    return c;
}

// What -rev answers to a line: the line reversed, newline last; the echo server repeats it.
std::string Expected(Server server, const std::string& line) {
    if (server == Server::Gnutls) return line;
    std::string body = line.substr(0, line.size() - 1);
    std::reverse(body.begin(), body.end());
    return body + "\n";
}

// GnuTLS's priority for exactly the case's suite, version and group, from the suite's
// standard name ("TLS_DHE_RSA_WITH_AES_128_CBC_SHA": DHE-RSA, AES-128-CBC, SHA1).
std::string GnutlsPriorityFor(const Case& c) {
    const std::string name = quenvail::crypto::tls::CipherSuiteName(c.suite);
    const std::size_t with = name.find("_WITH_");
    const std::string bulk = with == std::string::npos ? name.substr(4) : name.substr(with + 6);
    const auto dashed = [](std::string text) {
        std::replace(text.begin(), text.end(), '_', '-');
        return text;
    };
    std::string cipher, mac;
    if (bulk.rfind("CHACHA20_POLY1305", 0) == 0) {
        cipher = "CHACHA20-POLY1305", mac = "AEAD";
    } else if (bulk.rfind("3DES_EDE_CBC", 0) == 0) {
        cipher = "3DES-CBC", mac = "SHA1";
    } else {
        const std::size_t mode = bulk.find(bulk.find("_GCM_") != std::string::npos ? "_GCM_" : "_CBC_");
        cipher = dashed(bulk.substr(0, mode + 4));
        const std::string hash = bulk.substr(mode + 5);
        mac = cipher.ends_with("GCM") ? "AEAD" : hash == "SHA" ? "SHA1" : hash;
    }
    const char* group = c.group == kX25519 ? "GROUP-X25519"
                        : c.group == kP256 ? "GROUP-SECP256R1"
                        : c.group == kP384 ? "GROUP-SECP384R1"
                                           : "GROUP-ALL";
    const char* version = c.version == v13 ? "VERS-TLS1.3" : c.version == v12 ? "VERS-TLS1.2" : c.version == v11 ? "VERS-TLS1.1" : "VERS-TLS1.0";
    std::string priority = std::string("NONE:+") + version + ":+" + cipher + ":+" + mac + ":+SIGN-ALL:+" + group + ":+COMP-NULL";
    if (with != std::string::npos) priority += ":+" + dashed(name.substr(4, with - 4));
    return priority;
}

// The case as it runs here: on its own server when that serves the suite, else on
// gnutls-serv with the same suite, version and group. skip says why when every stack
// asked answered and none serves the suite; failure says which stack could not be asked.
struct Choice {
    Case c;
    std::string skip;
    std::string failure;
};
Choice PeerFor(const Case& c) {
    if (c.suite == 0) return {c, "", ""};
    const std::string suite = std::string(quenvail::crypto::tls::CipherSuiteName(c.suite)) + " (" +
                              SuiteCodeText(c.suite) + ")";
    const std::string unknown = "cannot tell whether a TLS stack here serves " + suite + ": ";
    std::string why;
    Case onGnutls = c;
    if (c.server == Server::Openssl) {
        const SuiteList& offered = OpensslOfferedSuites();
        if (!offered.Answered()) return {c, "", unknown + offered.Describe(suite)};
        if (offered.suites.contains(c.suite)) return {c, "", ""};
        why = "openssl's cipher list here leaves it out (its library or its configuration): " + offered.Describe(suite) +
              "; ";
        onGnutls.server = Server::Gnutls;
        onGnutls.options = Gnutls(GnutlsPriorityFor(c));
    }
    // Asked with every key exchange on: the suite's code fixes its own, so the answer for the
    // suite is the same, and a policy that refuses only that key exchange still lists others.
    const SuiteList offered = GnutlsOfferedSuites(onGnutls.options.at(1) + ":+KX-ALL");
    if (!offered.Answered()) return {c, "", unknown + why + offered.Describe(suite) + " under " + GnutlsPolicyText()};
    if (offered.suites.contains(c.suite)) {
        if (!why.empty()) std::printf("[ peer     ] %s: %sgnutls-serv serves it\n", suite.c_str(), why.c_str());
        return {onGnutls, "", ""};
    }
    return {c, "no TLS stack installed here serves " + suite + ": " + why + offered.Describe(suite) + " under " +
                   GnutlsPolicyText(),
            ""};
}

// The server's name is kServerName wherever the connection goes to.
std::unique_ptr<TWireloTlsTransport> ConnectTls(uint16_t port, const TWireloTlsServerTrust& trust,
                                                const std::string& host = kInteropServerAddress) {
    auto socket = std::make_unique<TWireloTcpSocket>();
    socket->SetConnectTimeout(kInteropTimeout);
    socket->Connect(host, port);
    auto tls = std::make_unique<TWireloTlsTransport>(std::move(socket), kServerName, trust);
    tls->SetTimeout(kInteropTimeout);
    return tls;
}

const char* VersionFlag(TWireloTlsVersion v) {
    return v == v13 ? "-tls1_3" : v == v12 ? "-tls1_2" : v == v11 ? "-tls1_1" : "-tls1";
}

std::string VersionText(TWireloTlsVersion v, bool forGnutls) {
    const char* minor = v == v13 ? "3" : v == v12 ? "2" : v == v11 ? "1" : "";
    std::string text = forGnutls ? "TLS1." : "TLSv1";
    if (forGnutls) return text + (v == v10 ? "0" : minor);
    return v == v10 ? "TLSv1\n" : text + "." + minor + "\n";
}

// A line of count bytes: the alphabet over and over, then a newline.
std::string Line(size_t count) {
    std::string line(count - 1, '\0');
    for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('a' + i % 26);
    return line + "\n";
}

// Our client through the whole case: the handshake's outcome, then the lines both ways.
void ExchangeWithOurClient(const Case& c, uint16_t port, const TWireloTlsServerTrust& trust) {
    auto tls = ConnectTls(port, trust);
    tls->Handshake();
    const auto& client = tls->Client();
    EXPECT_TRUE(tls->IsSecure());
    EXPECT_EQ(client.Version(), c.version);
    if (c.suite != 0) { EXPECT_EQ(client.CipherSuite(), c.suite); }
    if (c.group != 0) { EXPECT_EQ(client.KeyShareGroup(), c.group); }
    EXPECT_EQ(client.RetryReceived(), c.retry);
    EXPECT_EQ(client.CertificateRequested(), c.certificateRequested);
    if (c.version != v13) { EXPECT_EQ(client.ExtendedMasterSecret(), c.extendedMasterSecret); }
    EXPECT_GE(tls->PeerCertificateCount(), 1);

    std::vector<std::string> lines = {"hello from the client\n"};
    if (c.bulk > 0) lines.push_back(Line(c.bulk));
    for (const std::string& line : lines) {
        WriteText(*tls, line);
        EXPECT_EQ(ReadText(*tls, line.size()), Expected(c.server, line));
    }
    EXPECT_TRUE(tls->Connected());
    tls->Close();
}

}  // namespace

// One lab and one set of certificates for every test of this file; each test starts its own
// server.
class NetnsTlsInterop : public ::testing::Test {
protected:
    class LabTeardown : public ::testing::Environment {
    public:
        void TearDown() override {
            pki_.reset();
            lab_.reset();
        }
    };

    // The first suite of this file builds the lab; it stays until every test has run.
    static void SetUpTestSuite() {
        if (lab_ || !NetnsLab::Available()) return;
        ::testing::AddGlobalTestEnvironment(new LabTeardown);
        lab_ = std::make_unique<NetnsLab>();
        lab_->AddHost("client");
        lab_->AddHost("server");
        lab_->Link({"client", {std::string(kInteropClientAddress) + "/24"}}, {"server", {std::string(kInteropServerAddress) + "/24"}});
    }

    void SetUp() override {
        QV_REQUIRE_NETNS();
        ASSERT_TRUE(lab_);
    }

    // Key and certificate of one kind, issued by the lab's test root (made first) for the
    // server's name, made on first use and kept for the other tests (ctest runs each test
    // in a process of its own: it makes only what it needs).
    static std::string CertPath(Cert cert, const char* ext) {
        if (!pki_) {
            pki_ = std::make_unique<quenvail::net::testing::LabPki>(lab_->TempDir());
            pki_->Root("root", "Interop Test Root");
        }
        const std::string name = CertName(cert);
        if (made_.insert(cert).second) {
            pki_->Key(name, cert == Cert::Rsa ? "rsa" : CurveName(cert));
            pki_->Issue(name, name, "root", kServerName, cert == Cert::Rsa ? "rsa_leaf" : "ec_leaf",
                        std::string("DNS:") + kServerName);
        }
        return lab_->TempDir() + "/" + name + ext;
    }
    // Our client trusts the test root alone.
    static TWireloTlsServerTrust Trust() { return pki_->TrustOnly("root"); }
    // Fixed finite-field parameters for the DHE suites of the echo server.
    static std::string DhParamsPath() {
        const std::string path = lab_->TempDir() + "/dh.pem";
        if (!dhMade_) {
            dhMade_ = true;
            const ExecResult r = RunProcess(
                {"openssl", "genpkey", "-genparam", "-algorithm", "DH", "-pkeyopt", "group:ffdhe2048", "-out", path});
            EXPECT_TRUE(r.Ok()) << "openssl genpkey: " << r.Describe();
        }
        return path;
    }

    // Starts the case's server on a port of its own and waits until it listens.
    static Peer* StartServer(const Case& c, uint16_t& port) {
        port = nextPort_++;
        std::vector<std::string> argv;
        if (c.server == Server::Openssl) {
            argv = {"openssl", "s_server", "-accept", std::string(kInteropServerAddress) + ":" + std::to_string(port), "-cert",
                    CertPath(c.cert, ".crt"), "-key", CertPath(c.cert, ".key"), "-rev", "-quiet"};
        } else {
            argv = GnutlsPolicyPrefix();
            argv.insert(argv.end(), {"gnutls-serv", "--echo", "-q", "-a", "-p", std::to_string(port), "--x509certfile",
                                     CertPath(c.cert, ".crt"), "--x509keyfile", CertPath(c.cert, ".key"),
                                     "--dhparams", DhParamsPath()});
        }
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        Peer& peer = lab_->Spawn("server", argv);
        const ::testing::AssertionResult listening = lab_->WaitForTcpPort(peer, port);
        EXPECT_TRUE(listening) << peer.Output();
        return listening ? &peer : nullptr;
    }

    // The reference client of the server's kind (openssl s_client, gnutls-cli) against the
    // same server: one line, "ok" when it negotiated the case's version and got the answer.
    static std::string ReferenceClient(const Case& c, uint16_t port) {
        const std::string input = lab_->TempDir() + "/input-" + c.name;
        std::ofstream(input) << "hello reference\n" << (c.server == Server::Openssl ? "CLOSE\n" : "");
        std::vector<std::string> argv;
        if (c.server == Server::Openssl) {
            argv = {"ip", "netns", "exec", lab_->Namespace("client"), "openssl", "s_client", "-connect",
                    std::string(kInteropServerAddress) + ":" + std::to_string(port), "-brief", "-ign_eof", VersionFlag(c.version),
                    "-cipher", "ALL:@SECLEVEL=0"};
        } else {
            argv = {"ip", "netns", "exec", lab_->Namespace("client")};
            const std::vector<std::string> policy = GnutlsPolicyPrefix();
            argv.insert(argv.end(), policy.begin(), policy.end());
            argv.insert(argv.end(), {"gnutls-cli", "--insecure", "-p", std::to_string(port), "--priority",
                                     "NORMAL:+VERS-TLS1.0:+VERS-TLS1.1:+3DES-CBC:+RSA:+DHE-RSA", kInteropServerAddress});
        }
        const ExecResult r = RunProcess(argv, RunOptions{std::chrono::seconds(10), input});
        const std::string all = r.out + r.err;
        const bool answered = all.find(c.server == Server::Openssl ? "ecnerefer olleh" : "hello reference") != std::string::npos;
        const bool version = all.find(VersionText(c.version, c.server == Server::Gnutls)) != std::string::npos;
        return answered && version ? "ok" : "failed too: " + all;
    }

    static std::unique_ptr<NetnsLab> lab_;
    static std::unique_ptr<quenvail::net::testing::LabPki> pki_;
    static std::set<Cert> made_;
    static bool dhMade_;
    static uint16_t nextPort_;
};

std::unique_ptr<NetnsLab> NetnsTlsInterop::lab_;
std::unique_ptr<quenvail::net::testing::LabPki> NetnsTlsInterop::pki_;
std::set<Cert> NetnsTlsInterop::made_;
bool NetnsTlsInterop::dhMade_ = false;
uint16_t NetnsTlsInterop::nextPort_ = 5000;

class NetnsTlsInteropCase : public NetnsTlsInterop, public ::testing::WithParamInterface<Case> {};

TEST_P(NetnsTlsInteropCase, HandshakeAndEcho) {
    const Choice choice = PeerFor(GetParam());
    ASSERT_TRUE(choice.failure.empty()) << choice.failure;
    if (!choice.skip.empty()) GTEST_SKIP() << choice.skip;
    const Case& c = choice.c;
    uint16_t port = 0;
    Peer* server = StartServer(c, port);
    ASSERT_TRUE(server);
    try {
        lab_->RunIn("client", [&] { ExchangeWithOurClient(c, port, Trust()); });
    } catch (const std::exception& e) {
        ADD_FAILURE() << "our client: " << e.what();
    }
    // Tells a fault of ours from a lab that does not work.
    if (HasFailure()) ADD_FAILURE() << "the reference client against the same server: " << ReferenceClient(c, port);
    server->Stop();
}

INSTANTIATE_TEST_SUITE_P(NetnsServers, NetnsTlsInteropCase, ::testing::ValuesIn(Cases()),
                         CaseName);

TEST_F(NetnsTlsInterop, ServerCloseNotifyEndsTheStream) {
    // -rev answers the line "CLOSE" with its close_notify.
    uint16_t port = 0;
    Peer* server = StartServer({"", Server::Openssl, Cert::Rsa, {"-tls1_3"}, v13, 0}, port);
    ASSERT_TRUE(server);
    lab_->RunIn("client", [&] {
        auto tls = ConnectTls(port, Trust());
        WriteText(*tls, "abc\nCLOSE\n");
        EXPECT_EQ(ReadText(*tls, 4), "cba\n");
        uint8_t byte = 0;
        EXPECT_EQ(tls->Read(&byte, 1), 0u);
        EXPECT_TRUE(tls->Client().PeerClosed());
        EXPECT_EQ(tls->Client().State(), TWireloTlsState::tlsClosed);  // ours went back
        EXPECT_FALSE(tls->Connected());
        EXPECT_EQ(tls->Read(&byte, 1), 0u);  // and stays ended
    });
    server->Stop();
}

// s_server without -rev: the lines it receives appear in its output, and what the test writes
// to its standard input (a named pipe) goes to the client; a line of one letter is a command.
class NetnsTlsInteractive : public NetnsTlsInterop {
protected:
    // Starts it with the case's certificate and options; port_ and input_ are set.
    void StartInteractive(const Case& c) {
        const std::string fifo = lab_->TempDir() + "/input-" + c.name;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Read and write, so that the server never sees the end of its input.
        input_ = quenvail::net::testing::Fd(::open(fifo.c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(input_.Valid());
        port_ = nextPort_++;
        std::string command = "exec openssl s_server -accept " + std::string(kInteropServerAddress) + ":" +
                              std::to_string(port_) + " -cert " + CertPath(c.cert, ".crt") + " -key " +
                              CertPath(c.cert, ".key");
        for (const std::string& option : c.options) command += " '" + option + "'";
        server_ = &lab_->Spawn("server", {"sh", "-c", command + " < " + fifo});
        ASSERT_TRUE(lab_->WaitForTcpPort(*server_, port_)) << server_->Output();
    }
    void TearDown() override {
        if (server_ != nullptr) server_->Stop();
    }

    // Hands the text to the server and waits until it has read all of it, so that a command
    // is read on its own.
    void Send(const std::string& text) {
        ASSERT_EQ(::write(input_.Get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ASSERT_TRUE(NetnsLab::WaitUntil(
            [&] {
                int queued = 0;
                return ::ioctl(input_.Get(), FIONREAD, &queued) == 0 && queued == 0;
            },
            std::chrono::seconds(10)));
    }
    // True once the server's output holds the text.
    bool ServerSaw(const std::string& text) {
        return NetnsLab::WaitUntil([&] { return server_->Output().find(text) != std::string::npos; },
                                   std::chrono::seconds(10));
    }

    Peer* server_ = nullptr;
    quenvail::net::testing::Fd input_;
    uint16_t port_ = 0;
};

TEST_F(NetnsTlsInteractive, KeyUpdatesFromTheServer) {
    // "k" updates the server's sending keys; "K" also asks us to update ours.
    ASSERT_NO_FATAL_FAILURE(StartInteractive({"KeyUpdate", Server::Openssl, Cert::Rsa, {"-tls1_3"}, v13, 0}));
    lab_->RunIn("client", [&] {
        auto tls = ConnectTls(port_, Trust());
        using Access = quenvail::crypto::tls::TWireloTlsClientTestAccess;
        auto& client = const_cast<quenvail::crypto::tls::TWireloTlsClient&>(tls->Client());
        WriteText(*tls, "before-update\n");
        ASSERT_TRUE(ServerSaw("before-update\n")) << server_->Output();
        int round = 0;
        for (const bool requested : {false, true}) {
            SCOPED_TRACE(requested ? "K" : "k");
            ++round;
            const auto serverSecret = Access::serverApplicationTrafficSecret(client);
            const auto clientSecret = Access::clientApplicationTrafficSecret(client);
            ASSERT_NO_FATAL_FAILURE(Send(requested ? "K\n" : "k\n"));
            const std::string down = "down-" + std::to_string(round) + "\n";
            ASSERT_NO_FATAL_FAILURE(Send(down));
            EXPECT_EQ(ReadText(*tls, down.size()), down);  // read under the server's new keys
            EXPECT_NE(Access::serverApplicationTrafficSecret(client), serverSecret);
            EXPECT_EQ(Access::clientApplicationTrafficSecret(client) != clientSecret, requested);
            const std::string up = "up-" + std::to_string(round) + "\n";
            WriteText(*tls, up);  // after "K" under our own new keys
            EXPECT_TRUE(ServerSaw(up)) << server_->Output();
        }
        EXPECT_EQ(tls->Client().Version(), v13);
        tls->Close();
    });
}

TEST_F(NetnsTlsInteractive, StatelessServerCookieRetry) {
    // -stateless answers a ClientHello without its cookie with a retry that carries only
    // the cookie (our x25519 share suits it), and goes on only when the second ClientHello
    // brings the cookie back.
    ASSERT_NO_FATAL_FAILURE(
        StartInteractive({"StatelessCookie", Server::Openssl, Cert::P256, {"-tls1_3", "-stateless"}, v13, 0}));
    lab_->RunIn("client", [&] {
        auto tls = ConnectTls(port_, Trust());
        tls->Handshake();
        EXPECT_TRUE(tls->Client().RetryReceived());
        EXPECT_EQ(tls->Client().KeyShareGroup(), kX25519);
        EXPECT_EQ(tls->Client().Version(), v13);
        WriteText(*tls, "after-cookie\n");
        EXPECT_TRUE(ServerSaw("after-cookie\n")) << server_->Output();
        ASSERT_NO_FATAL_FAILURE(Send("from-server\n"));
        EXPECT_EQ(ReadText(*tls, 12), "from-server\n");
        tls->Close();
    });
}

class NetnsTlsBulk : public NetnsTlsInteractive, public ::testing::WithParamInterface<Case> {};

TEST_P(NetnsTlsBulk, ManyRecordsEachWay) {
    // Up: 200,000 bytes, more than one Write hands the engine at once (65,536). Down: the
    // case's size, read back whole.
    const Case& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartInteractive(c));
    const std::string up = Line(200000);
    std::string down = Line(c.bulk);
    std::reverse(down.begin(), down.end() - 1);
    lab_->RunIn("client", [&] {
        auto tls = ConnectTls(port_, Trust());
        tls->Handshake();
        EXPECT_EQ(tls->Client().Version(), c.version);
        EXPECT_EQ(tls->Client().CipherSuite(), c.suite);
        WriteText(*tls, up);
        EXPECT_TRUE(ServerSaw(up)) << "the server's output begins: " << server_->Output().substr(0, 300);
        ASSERT_NO_FATAL_FAILURE(Send(down));
        EXPECT_EQ(ReadText(*tls, down.size()), down);
        tls->Close();
    });
}

INSTANTIATE_TEST_SUITE_P(
    NetnsServers, NetnsTlsBulk,
    ::testing::Values(Case{"Tls13", Server::Openssl, Cert::Rsa, Tls13("TLS_AES_128_GCM_SHA256"), v13, 0x1301, 0, false,
                           false, true, 40000},
                      Case{"Tls12Cbc", Server::Openssl, Cert::Rsa, Tls12("ECDHE-RSA-AES256-SHA384"), v12, 0xC028, 0,
                           false, false, true, 40000},
                      Case{"Tls10Cbc", Server::Openssl, Cert::Rsa, Legacy("-tls1", "AES256-SHA"), v10, 0x0035, 0, false,
                           false, true, 40000}),
    CaseName);

TEST_F(NetnsTlsInterop, ConnectionCutInsideARecordIsNoCleanEnd) {
    // A relay in the client's namespace passes everything until the handshake is done, then
    // forwards the server's next bytes without their last one and hangs up.
    uint16_t port = 0;
    Peer* server = StartServer({"", Server::Openssl, Cert::Rsa, {"-tls1_2"}, v12, 0}, port);
    ASSERT_TRUE(server);
    lab_->RunIn("client", [&] {
        using quenvail::net::testing::Fd;
        Fd listener = quenvail::net::testing::Listen("127.0.0.1");
        ASSERT_TRUE(listener.Valid());
        std::atomic<bool> cut{false};
        std::thread relay([&] {
            Fd near = quenvail::net::testing::Accept(listener.Get());
            Fd far(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_in to = quenvail::net::testing::Loopback4(kInteropServerAddress, port);
            if (!near.Valid() || ::connect(far.Get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return;
            uint8_t buffer[16384];
            for (;;) {
                pollfd p[2] = {{near.Get(), POLLIN, 0}, {far.Get(), POLLIN, 0}};
                if (::poll(p, 2, 10000) <= 0) return;
                if (p[0].revents != 0) {
                    const ssize_t n = ::recv(near.Get(), buffer, sizeof buffer, 0);
                    if (n <= 0 || ::send(far.Get(), buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) return;
                }
                if (p[1].revents != 0) {
                    const ssize_t n = ::recv(far.Get(), buffer, sizeof buffer, 0);
                    if (n <= 0) return;
                    const bool last = cut.load();
                    const ssize_t forward = last ? n - 1 : n;
                    if (::send(near.Get(), buffer, static_cast<size_t>(forward), MSG_NOSIGNAL) != forward || last) return;
                }
            }
        });
        {
            auto tls = ConnectTls(quenvail::net::testing::LocalPort(listener.Get()), Trust(), "127.0.0.1");
            tls->Handshake();
            cut = true;
            WriteText(*tls, "hello\n");
            uint8_t buffer[64];
            std::string message = "(nothing raised)";
            try {
                tls->Read(buffer, sizeof buffer);
            } catch (const EWireloException& e) {
                message = e.what();
            }
            EXPECT_EQ(message, "TLS: the connection ended inside a record");
        }
        relay.join();
    });
    server->Stop();
}
