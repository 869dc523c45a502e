// The TLS transport and its engine against a scripted TLS 1.3 server that breaks the
// protocol on purpose (tests/data/tls_fault_server.py, with a self-signed certificate whose
// key our client pins), one fault per test: the engine's error text and alert, the
// exception the caller sees, and the alert the server reads back (decrypted when the client
// sent it under the handshake or application keys). The server's correct path, with and
// without a HelloRetryRequest, completes and echoes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "net/sockets/Wirelo.Sync.h"
#include "net/sockets/Wirelo.Transport.Sync.h"
#include "net/sockets/tests/LabPki.h"
#include "net/sockets/tests/TransportText.h"
#include "platform/rtl/Rtl.Tick.h"
#include "tests/netns/NetnsLab.h"

using namespace quenvail::net;
using namespace quenvail::testsupport;
using quenvail::rtl::GetTickCount64;

namespace {

constexpr const char* kClient = "10.77.115.1";
constexpr const char* kServer = "10.77.115.2";
constexpr uint16_t kPort = 4433;
constexpr int32_t kFaultTimeout = 5000;      // a whole handshake, read or write
constexpr int32_t kStallTimeout = 700;  // the server that never answers

// One scenario of the server and what our side must make of it.
struct Fault {
    const char* name;      // the test's name
    const char* scenario;  // the server's
    std::string errorText;  // the engine's ErrorText ("" while it has not failed)
    uint8_t alertCode;      // the engine's AlertCode
    std::string raised;     // the transport's exception text ("" when none)
    std::string received;   // the server's report of what came back: "alert L D" or "eof"
    bool handshakeCompletes = false;
    int32_t timeout = kFaultTimeout;
    std::vector<std::string> notes = {};  // lines the server must have printed on the way
};

std::ostream& operator<<(std::ostream& out, const Fault& f) { return out << f.scenario; }

// A scenario that fails the engine with this text and alert: the transport raises it with
// "TLS: " in front, and the engine sends the alert as a fatal one.
Fault Failing(const char* name, const char* scenario, const std::string& text, uint8_t alert,
              bool handshakeCompletes = false) {
    return {name, scenario, text, alert, "TLS: " + text, "alert 2 " + std::to_string(alert), handshakeCompletes};
}

const std::vector<Fault>& Faults() {
    static const std::vector<Fault> faults = {
        // The correct path: nothing raised, the echo comes back, Close sends close_notify.
        {"CorrectPath", "ok", "", 0, "", "alert 1 0", true, kFaultTimeout, {"client finished ok"}},
        {"RetryWithCookie", "retry-cookie", "", 0, "", "alert 1 0", true, kFaultTimeout,
         {"cookie echoed", "client finished ok"}},
        // Failures found in plaintext records: the alert goes back as a plaintext record.
        Failing("OversizedRecordHeader", "oversized-record", "TLS record is too large", 22),
        // A web server on the TLS port: "P/" of its status line read as a length is too large.
        Failing("PlainHttpAnswer", "plain-http",
                "The server did not answer with TLS: it sent \"HTTP/1.1 400 Bad Request\\r\\nContent-Type: \"...",
                22),
        Failing("Tls12DowngradeMarker", "tls12-downgrade", "TLS downgrade marker received", 47),
        Failing("SessionIdNotEchoed", "session-id-not-echoed", "TLS 1.3 session ID was not echoed", 47),
        Failing("DuplicateExtension", "duplicate-extension", "Duplicate TLS extension", 47),
        Failing("UnsolicitedExtension", "unsolicited-extension", "Unsolicited TLS ServerHello extension", 110),
        Failing("SecondRetry", "second-retry", "Second TLS HelloRetryRequest", 10),
        Failing("RetryForTheGroupAlreadySent", "retry-x25519", "Invalid TLS retry key-share group", 47),
        Failing("CookieInFinalServerHello", "cookie-in-final-hello", "Cookie in final TLS ServerHello", 110),
        // After the ServerHello: the alert goes back under the client's handshake keys.
        Failing("ChangeCipherSpecVersion0301", "ccs-0301", "Invalid TLS ChangeCipherSpec version", 70),
        Failing("AlpnInEncryptedExtensions", "alpn-encrypted-extensions", "Unsolicited encrypted extension", 110),
        Failing("SixtyFiveCertificates", "65-certificates", "Too many server certificates", 42),
        Failing("DataAfterFinishedInItsRecord", "data-after-finished", "Handshake data follows TLS Finished", 10),
        // After the handshake: under the client's application keys.
        Failing("DataAfterKeyUpdateInItsRecord", "data-after-key-update", "Handshake data follows TLS KeyUpdate", 10,
                true),
        // The server's own alert ends the connection; nothing is sent back.
        {"ServerAlert", "server-alert", "Peer sent TLS alert 40", 40, "TLS: Peer sent TLS alert 40", "eof"},
        // Ends of the stream and silence: the engine has not failed, and closing the
        // transport still says close_notify (under the handshake keys after the close).
        {"CloseMidHandshake", "close-mid-handshake", "", 0, "TLS: the peer closed during the handshake",
         "alert 1 0"},
        {"RecordCutShortThenClosed", "cut-record", "", 0, "TLS: the connection ended inside a record", "alert 1 0",
         true},
        {"ServerStalls", "stall", "", 0, "the operation timed out", "alert 1 0", false, kStallTimeout},
    };
    return faults;
}

// What the client saw, copied before the transport is closed.
struct FaultOutcome {
    std::string raised;
    bool timeoutError = false;  // raised as EWireloTimeoutError
    std::string errorText;
    uint8_t alertCode = 0;
    bool handshakeComplete = false;
    std::string echo;
    uint64_t elapsed = 0;  // ms from the start of the handshake to the exception or the echo
};

class NetnsTlsFault : public ::testing::TestWithParam<Fault> {
protected:
    // The server's certificate and key, made once per process (ctest runs each test in a
    // process of its own).
    static void SetUpTestSuite() {
        pkiDir_ = std::make_unique<quenvail::crypto::testsupport::TempDir>();
        pki_ = std::make_unique<quenvail::net::testing::LabPki>(pkiDir_->Path());
        pki_->Key("server", "P-256");
        pki_->SelfSigned("server", "server", "fault.lab", "ec_leaf", "DNS:fault.lab");
    }
    static void TearDownTestSuite() {
        pki_.reset();
        pkiDir_.reset();
    }

    void SetUp() override {
        QV_REQUIRE_NETNS();
        lab_ = std::make_unique<NetnsLab>();
        lab_->AddHost("client");
        lab_->AddHost("server");
        lab_->Link({"client", {std::string(kClient) + "/24"}}, {"server", {std::string(kServer) + "/24"}});
    }

    Peer& StartServer(const std::string& scenario) {
        const std::string script = std::string(QUENVAIL_SOURCE_DIR) + "/net/sockets/tests/data/tls_fault_server.py";
        return lab_->Spawn("server", {kPython3, script, kServer, std::to_string(kPort), scenario, pki_->Crt("server"),
                                      pki_->KeyPath("server")});
    }

    // Handshake, a four-byte write and the read of its echo through the TLS transport over
    // TCP from the client's namespace; the transport is closed (destroyed) on the way out.
    FaultOutcome Exchange(int32_t timeout) {
        return lab_->RunIn("client", [timeout, trust = pki_->Pinned("server")] {
            FaultOutcome out;
            auto socket = std::make_unique<TWireloTcpSocket>();
            socket->SetConnectTimeout(kFaultTimeout);
            socket->Connect(kServer, kPort);
            TWireloTlsTransport tls(std::move(socket), "fault.lab", trust);
            tls.SetTimeout(timeout);
            const uint64_t start = GetTickCount64();
            try {
                tls.Handshake();
                quenvail::net::testing::WriteText(tls, "ping");
                out.echo = quenvail::net::testing::ReadText(tls, 4);
            } catch (const EWireloTimeoutError& e) {
                out.raised = e.what();
                out.timeoutError = true;
            } catch (const EWireloException& e) {
                out.raised = e.what();
            } catch (const std::exception& e) {
                out.raised = std::string("not a network exception: ") + e.what();
            }
            out.elapsed = GetTickCount64() - start;
            out.errorText = tls.Client().ErrorText();
            out.alertCode = tls.Client().AlertCode();
            out.handshakeComplete = tls.Client().HandshakeComplete();
            return out;
        });
    }

    std::unique_ptr<NetnsLab> lab_;
    static std::unique_ptr<quenvail::crypto::testsupport::TempDir> pkiDir_;
    static std::unique_ptr<quenvail::net::testing::LabPki> pki_;
};

std::unique_ptr<quenvail::crypto::testsupport::TempDir> NetnsTlsFault::pkiDir_;
std::unique_ptr<quenvail::net::testing::LabPki> NetnsTlsFault::pki_;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_P(NetnsTlsFault, EndsWithTheExactReasonAndAlert) {
    const Fault& f = GetParam();
    Peer& server = StartServer(f.scenario);
    ASSERT_TRUE(lab_->WaitForTcpPort(server, kPort)) << server.Output();

    const FaultOutcome out = Exchange(f.timeout);

    EXPECT_EQ(out.raised, f.raised);
    EXPECT_EQ(out.errorText, f.errorText);
    EXPECT_EQ(out.alertCode, f.alertCode);
    EXPECT_EQ(out.handshakeComplete, f.handshakeCompletes);
    EXPECT_EQ(out.timeoutError, f.timeout == kStallTimeout);
    if (f.raised.empty()) {
        EXPECT_EQ(out.echo, "ping");
    }
    if (f.timeout == kStallTimeout) {
        // The transport's total time-out, not an inner read's or the server's.
        EXPECT_GE(out.elapsed, static_cast<uint64_t>(kStallTimeout) - 10);
        EXPECT_LT(out.elapsed, static_cast<uint64_t>(kFaultTimeout));
    }

    // The server reports once the client has closed the connection.
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return server.ExitCode().has_value(); }, std::chrono::seconds(20)))
        << server.Output();
    EXPECT_EQ(server.ExitCode(), 0) << server.Output();
    const std::vector<std::string> lines = Lines(server.Output());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "received " + f.received) << server.Output();
    for (const std::string& note : f.notes) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), note), lines.end()) << note << "\n" << server.Output();
    }
}

INSTANTIATE_TEST_SUITE_P(Netns, NetnsTlsFault, ::testing::ValuesIn(Faults()),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
