// The TLS transport's check of the server's certificates, end to end against openssl
// s_server in a network-namespace lab: one PKI (a root, an intermediate and leaves issued
// by it: good for mail.lab.test, expired, and one whose common name is mail.lab.test but
// whose subjectAltName is another host; an unknown root with its own good leaf; a
// self-signed device). Servers run TLS 1.3, and TLS 1.2 restricted to RSA key transport.
// A refused chain must end the handshake with its alert before we use the server's key:
// s_server's -msg trace shows what it received from us, and that must be our ClientHello
// and then the alert, nothing else: no ChangeCipherSpec, ClientKeyExchange, Finished or
// application data.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/tests/CryptoTestSupport.h"
#include "crypto/tls/Wirelo.Tls.Verify.h"
#include "net/sockets/Wirelo.Transport.Sync.h"
#include "net/sockets/tests/LabPki.h"
#include "net/sockets/tests/TransportText.h"
#include "tests/netns/NetnsLab.h"

using namespace quenvail::net;
using namespace quenvail::testsupport;
using quenvail::crypto::TBytes;
using quenvail::crypto::testsupport::ToHex;
using quenvail::crypto::tls::TWireloTlsCertificateFailure;
using quenvail::crypto::tls::TWireloTlsCertificateVerdict;
using quenvail::crypto::tls::TWireloTlsServerTrust;
using quenvail::net::testing::LabPki;
using quenvail::net::testing::ReadText;
using quenvail::net::testing::WriteText;
namespace alert = quenvail::crypto::tls::alert;

namespace {

constexpr const char* kVerifyClientAddress = "10.77.117.1";
constexpr const char* kVerifyServerAddress = "10.77.117.2";
constexpr const char* kHost = "mail.lab.test";
constexpr int32_t kVerifyTimeout = 10000;

// The two ways the server uses its key: it signs (TLS 1.3), or our client encrypts the
// premaster secret to it (TLS 1.2 RSA key transport).
enum class Mode { Tls13, Tls12RsaTransport };

std::vector<std::string> ModeOptions(Mode mode) {
    if (mode == Mode::Tls13) return {"-tls1_3"};
    return {"-tls1_2", "-cipher", "AES128-SHA256"};
}
const char* ModeName(Mode mode) { return mode == Mode::Tls13 ? "TLS 1.3" : "TLS 1.2 RSA key transport"; }

// What one connection of ours came to.
struct VerifyOutcome {
    std::string raised;  // the transport's exception text, "" when none
    TWireloTlsCertificateVerdict verdict;
    uint8_t alertCode = 0;  // the engine's
    uint16_t suite = 0;
    std::string answer;  // what came back for "hello\n"
};

// The records s_server's -msg trace shows it received: "Handshake ClientHello",
// "ChangeCipherSpec", "Alert <level> <description>" (in hex), ...; record headers and TLS 1.3
// inner content types left out.
std::vector<std::string> ReceivedRecords(const std::string& trace) {
    std::vector<std::string> records;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("<<< ", 0) != 0) continue;
        const size_t comma = line.find(", ");
        if (comma == std::string::npos) continue;
        const std::string rest = line.substr(comma + 2);
        const std::string kind = rest.substr(0, rest.find(" ["));
        if (kind == "RecordHeader" || kind == "InnerContent") continue;
        if (kind == "Alert") {
            std::string bytes;
            std::getline(in, bytes);
            records.push_back("Alert " + bytes.substr(bytes.find_first_not_of(' ')));
            continue;
        }
        const size_t detail = rest.find("], ");
        records.push_back(detail == std::string::npos ? kind : kind + " " + rest.substr(detail + 3));
    }
    return records;
}

std::string AlertRecord(uint8_t code) { return "Alert 02 " + ToHex(TBytes{code}); }

class NetnsTlsVerify : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!NetnsLab::Available()) return;
        lab_ = std::make_unique<NetnsLab>();
        lab_->AddHost("client");
        lab_->AddHost("server");
        lab_->Link({"client", {std::string(kVerifyClientAddress) + "/24"}}, {"server", {std::string(kVerifyServerAddress) + "/24"}});
        // One RSA key serves every leaf of a CA (TLS 1.2 key transport needs RSA); the
        // self-signed device has a P-256 key of its own.
        pki_ = std::make_unique<LabPki>(lab_->TempDir());
        pki_->Root("root", "Lab Root");
        pki_->Key("inter", "P-256");
        pki_->Issue("inter", "inter", "root", "Lab Intermediate", "ca_cert");
        pki_->Key("server", "rsa");
        const std::string san = std::string("DNS:") + kHost;
        pki_->Issue("good", "server", "inter", kHost, "rsa_leaf", san);
        pki_->Issue("expired", "server", "inter", kHost, "rsa_leaf", san, "20250101000000Z", "20250201000000Z");
        pki_->Issue("wronghost", "server", "inter", kHost, "rsa_leaf", "DNS:www.lab.test");
        pki_->Root("otherroot", "Other Root");
        pki_->Issue("stranger", "server", "otherroot", kHost, "rsa_leaf", san);
        pki_->Key("device", "P-256");
        pki_->SelfSigned("device", "device", kHost, "ec_leaf", san);
    }
    static void TearDownTestSuite() {
        servers_.clear();
        pki_.reset();
        lab_.reset();
    }

    void SetUp() override {
        QV_REQUIRE_NETNS();
        ASSERT_TRUE(lab_ && pki_);
    }

    // s_server -msg -rev with the leaf (and the intermediate when it issued the leaf) on a
    // port of its own; the port once it listens, 0 when it did not start.
    static uint16_t StartServer(const std::string& leaf, Mode mode, bool withIntermediate = true) {
        const uint16_t port = nextPort_++;
        std::vector<std::string> argv = {"openssl", "s_server", "-accept", std::string(kVerifyServerAddress) + ":" +
                                         std::to_string(port), "-cert", pki_->Crt(leaf), "-key",
                                         pki_->KeyPath(leaf == "device" ? "device" : "server"), "-msg", "-rev"};
        if (withIntermediate) argv.insert(argv.end(), {"-cert_chain", pki_->Crt("inter")});
        const std::vector<std::string> options = ModeOptions(mode);
        argv.insert(argv.end(), options.begin(), options.end());
        Peer& peer = lab_->Spawn("server", argv);
        const ::testing::AssertionResult listening = lab_->WaitForTcpPort(peer, port);
        EXPECT_TRUE(listening) << peer.Output();
        if (!listening) return 0;
        servers_[port] = &peer;
        return port;
    }

    // Our client from the client's host: handshake, then one line and its reversed echo.
    static VerifyOutcome Connect(uint16_t port, const std::string& serverName, const TWireloTlsServerTrust& trust) {
        return lab_->RunIn("client", [&] {
            VerifyOutcome out;
            auto socket = std::make_unique<TWireloTcpSocket>();
            socket->SetConnectTimeout(kVerifyTimeout);
            socket->Connect(kVerifyServerAddress, port);
            TWireloTlsTransport tls(std::move(socket), serverName, trust);
            tls.SetTimeout(kVerifyTimeout);
            try {
                tls.Handshake();
                WriteText(tls, "hello\n");
                out.answer = ReadText(tls, 6);
                tls.Close();
            } catch (const std::exception& e) {
                out.raised = e.what();
            }
            out.verdict = tls.CertificateVerdict();
            out.alertCode = tls.Client().AlertCode();
            out.suite = tls.Client().CipherSuite();
            return out;
        });
    }

    // s_server's trace from the given offset on, once it holds a received fatal alert.
    static std::string TraceWithAlert(uint16_t port, size_t from) {
        Peer& server = *servers_.at(port);
        std::string trace;
        NetnsLab::WaitUntil(
            [&] {
                const std::string all = server.Output();
                trace = all.substr(std::min(from, all.size()));
                return trace.find("SSL alert number") != std::string::npos;
            },
            std::chrono::seconds(10));
        return trace;
    }

    static size_t TraceSize(uint16_t port) { return servers_.at(port)->Output().size(); }

    static TWireloTlsServerTrust TrustRoot() { return pki_->TrustOnly("root"); }

    static std::unique_ptr<NetnsLab> lab_;
    static std::unique_ptr<LabPki> pki_;
    static std::map<uint16_t, Peer*> servers_;
    static uint16_t nextPort_;
};

std::unique_ptr<NetnsLab> NetnsTlsVerify::lab_;
std::unique_ptr<LabPki> NetnsTlsVerify::pki_;
std::map<uint16_t, Peer*> NetnsTlsVerify::servers_;
uint16_t NetnsTlsVerify::nextPort_ = 6000;

TEST_F(NetnsTlsVerify, RefusedChainsEndWithTheirAlertBeforeTheKeyIsUsed) {
    struct Refusal {
        const char* leaf;
        uint8_t alert;
        TWireloTlsCertificateFailure reason;
    };
    const Refusal refusals[] = {
        {"expired", alert::kCertificateExpired, TWireloTlsCertificateFailure::cfExpired},
        {"stranger", alert::kUnknownCa, TWireloTlsCertificateFailure::cfUntrusted},
        // Its common name is the host: only subjectAltName counts.
        {"wronghost", alert::kBadCertificate, TWireloTlsCertificateFailure::cfHostMismatch},
    };
    const TBytes serverKey = pki_->KeyFingerprint("good");
    for (const Mode mode : {Mode::Tls13, Mode::Tls12RsaTransport}) {
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(std::string(ModeName(mode)) + ", " + r.leaf);
            const uint16_t port = StartServer(r.leaf, mode, std::string(r.leaf) != "stranger");
            ASSERT_NE(port, 0);
            const size_t from = TraceSize(port);
            const VerifyOutcome out = Connect(port, kHost, TrustRoot());

            EXPECT_FALSE(out.verdict.Accepted);
            EXPECT_EQ(out.verdict.Reason, r.reason) << out.verdict.Text;
            EXPECT_EQ(out.verdict.AlertCode, r.alert);
            EXPECT_EQ(out.alertCode, r.alert);
            EXPECT_FALSE(out.verdict.Text.empty());
            EXPECT_EQ(out.raised, "TLS: " + out.verdict.Text);
            EXPECT_EQ(ToHex(out.verdict.LeafKeyFingerprint), ToHex(serverKey));

            const std::string trace = TraceWithAlert(port, from);
            EXPECT_EQ(ReceivedRecords(trace), (std::vector<std::string>{"Handshake ClientHello", AlertRecord(r.alert)}))
                << trace;
            // The server's whole flight went out before our alert came back.
            const char* last = mode == Mode::Tls13 ? "Finished" : "ServerHelloDone";
            EXPECT_LT(trace.find(std::string("], ") + last), trace.find(", Alert [")) << trace;
        }
    }
}

TEST_F(NetnsTlsVerify, TrustedChainsCarryDataBothWays) {
    const TBytes serverKey = pki_->KeyFingerprint("good");
    for (const Mode mode : {Mode::Tls13, Mode::Tls12RsaTransport}) {
        SCOPED_TRACE(ModeName(mode));
        const uint16_t port = StartServer("good", mode);
        ASSERT_NE(port, 0);
        const VerifyOutcome out = Connect(port, kHost, TrustRoot());
        EXPECT_EQ(out.raised, "");
        EXPECT_TRUE(out.verdict.Accepted) << out.verdict.Text;
        EXPECT_EQ(ToHex(out.verdict.LeafKeyFingerprint), ToHex(serverKey));
        EXPECT_EQ(out.answer, "olleh\n");
        if (mode == Mode::Tls12RsaTransport) { EXPECT_EQ(out.suite, 0x003C); }
    }
    // The server of the unknown root, once its root is the CA file.
    const uint16_t port = StartServer("stranger", Mode::Tls13, false);
    ASSERT_NE(port, 0);
    const VerifyOutcome out = Connect(port, kHost, pki_->TrustOnly("otherroot"));
    EXPECT_EQ(out.raised, "");
    EXPECT_TRUE(out.verdict.Accepted) << out.verdict.Text;
    EXPECT_EQ(out.answer, "olleh\n");
}

TEST_F(NetnsTlsVerify, SelfSignedServerIsTrustedOnlyByItsPinnedKey) {
    const uint16_t port = StartServer("device", Mode::Tls13, false);
    ASSERT_NE(port, 0);
    const TBytes deviceKey = pki_->KeyFingerprint("device");
    ASSERT_EQ(deviceKey.size(), 32u);

    // Unknown: the failure carries the key's fingerprint for the user to confirm.
    VerifyOutcome out = Connect(port, kHost, TrustRoot());
    EXPECT_EQ(out.verdict.Reason, TWireloTlsCertificateFailure::cfUntrusted) << out.verdict.Text;
    EXPECT_EQ(out.alertCode, alert::kUnknownCa);
    EXPECT_EQ(ToHex(out.verdict.LeafKeyFingerprint), ToHex(deviceKey));
    EXPECT_NE(out.raised, "");

    // Pinned: its name is not checked either (here the address literal, not in subjectAltName).
    out = Connect(port, kVerifyServerAddress, pki_->Pinned("device"));
    EXPECT_EQ(out.raised, "");
    EXPECT_TRUE(out.verdict.Accepted) << out.verdict.Text;
    EXPECT_EQ(out.answer, "olleh\n");

    // Another pin: refused as a bad certificate, and the server hears so. A server of its
    // own, so that the tail of the connection before cannot reach this one's trace.
    const uint16_t pinPort = StartServer("device", Mode::Tls13, false);
    ASSERT_NE(pinPort, 0);
    TBytes otherPin = deviceKey;
    otherPin[31] ^= 0x01;
    const size_t from = TraceSize(pinPort);
    TWireloTlsServerTrust wrongPin = pki_->Pinned("device");
    wrongPin.Pin = otherPin;
    out = Connect(pinPort, kHost, wrongPin);
    EXPECT_FALSE(out.verdict.Accepted);
    EXPECT_EQ(out.verdict.Reason, TWireloTlsCertificateFailure::cfPinMismatch) << out.verdict.Text;
    EXPECT_NE(out.verdict.Text.find("pinned"), std::string::npos) << out.verdict.Text;
    EXPECT_EQ(out.alertCode, alert::kBadCertificate);
    EXPECT_EQ(out.raised, "TLS: " + out.verdict.Text);
    EXPECT_EQ(ToHex(out.verdict.LeafKeyFingerprint), ToHex(deviceKey));
    const std::string trace = TraceWithAlert(pinPort, from);
    EXPECT_EQ(ReceivedRecords(trace),
              (std::vector<std::string>{"Handshake ClientHello", AlertRecord(alert::kBadCertificate)}))
        << trace;
}

}  // namespace
