// The whole TLS 1.3 client engine against the published simple 1-RTT example handshake:
// the client is put where sending the trace's ClientHello leaves it (its random, its X25519
// key pair, the ClientHello alone in the transcript), then the server's records go in
// through ProcessInput. What comes out (the handshake and application secrets, the
// client's Finished record, the application data and close_notify records) must equal
// the published bytes, which proves when the engine hashes the transcript, over what, and
// which keys it installs for each record.
//
// The trace's EncryptedExtensions carries record_size_limit, which this client never
// offers and so refuses as unsolicited; the published flight record therefore stops
// there (checked below). The replay takes that one message into the transcript through
// the test access and seals the rest of the flight (Certificate, CertificateVerify,
// Finished, byte for byte the trace's) as the record that would come at the same place,
// sequence 0 under the trace's server handshake key.

#include "crypto/tls/Wirelo.Tls.Messages.h"
#include "crypto/tls/Wirelo.Tls.h"
#include "crypto/tls/tests/TlsClientTestAccess.h"
#include "crypto/tls/tests/TlsTestPeer.h"
#include "crypto/tls/tests/TlsTraceSupport.h"

#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quenvail::crypto::tls {
namespace {

using crypto::testsupport::ToHex;
using testsupport::DrainOutput;
using testsupport::LoadTraceSection;
using testsupport::TraceSection;
using Access = TWireloTlsClientTestAccess;

constexpr uint16_t kX25519 = 29;
constexpr size_t kEncryptedExtensionsSize = 40;  // the first message of the server's flight

class TlsClient13TraceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { trace_ = std::make_unique<TraceSection>(LoadTraceSection(3)); }
    static void TearDownTestSuite() { trace_.reset(); }

    static const TBytes& Field(const std::string& title, const std::string& name) {
        return trace_->Field(title, name);
    }
    static const TBytes& ClientHello() { return Field("{client}  construct a ClientHello", "ClientHello"); }
    // The n-th "send <kind> record" step of one side, as published.
    static const TBytes& Record(const std::string& side, const std::string& kind, int n = 0) {
        return trace_->Step(side + "  send " + kind + " record", n).Field("complete record");
    }
    static const TBytes& Payload(const std::string& side, const std::string& kind, int n = 0) {
        return trace_->Step(side + "  send " + kind + " record", n).Field("payload");
    }

    // The client right after it queued the trace's ClientHello (and took it out).
    void SetUp() override {
        client_ = std::make_unique<TWireloTlsClient>("server");
        TWireloTlsClient& c = *client_;
        const TBytes& hello = ClientHello();
        Access::state(c) = TWireloTlsState::tlsHandshaking;
        Access::step(c) = TWireloTlsStep::tsServerHello;
        Access::transcript(c).AddMessage(hello);
        Access::clientRandom(c) = TBytes(hello.begin() + 6, hello.begin() + 38);  // type, length, version
        ASSERT_EQ(hello[38], 0) << "the trace's ClientHello has an empty session id";
        Access::sessionId(c).clear();
        Access::keyShareGroup(c) = kX25519;
        Access::keySharePrivate(c) = Field("{client}  create an ephemeral x25519", "private key");
        Access::keySharePublic(c) = Field("{client}  create an ephemeral x25519", "public key");
        Access::sniSent(c) = true;  // server_name "server" is the ClientHello's first extension
    }

    TWireloTlsProcessResult Feed(const TBytes& bytes) {
        return testsupport::Feed(*client_, bytes);
    }

    // The published ServerHello record; the handshake secrets must be the trace's.
    void FeedServerHello() {
        ASSERT_EQ(Feed(Record("{server}", "handshake")), TWireloTlsProcessResult::prProgressed)
            << client_->ErrorText();
        ASSERT_EQ(client_->Step(), TWireloTlsStep::tsEncryptedExtensions);
        EXPECT_EQ(client_->Version(), TWireloTlsVersion::tvTls13);
        EXPECT_EQ(client_->CipherSuite(), 0x1301);
        EXPECT_EQ(ToHex(Access::serverRandom(*client_)),
                  ToHex(TBytes(Field("{server}  construct a ServerHello", "ServerHello").begin() + 6,
                               Field("{server}  construct a ServerHello", "ServerHello").begin() + 38)));
        EXPECT_EQ(ToHex(Access::clientHandshakeTrafficSecret(*client_)),
                  ToHex(Field("{server}  derive secret \"tls13 c hs traffic\"", "expanded")));
        EXPECT_EQ(ToHex(Access::serverHandshakeTrafficSecret(*client_)),
                  ToHex(Field("{server}  derive secret \"tls13 s hs traffic\"", "expanded")));
        EXPECT_EQ(ToHex(Access::masterSecret(*client_)), ToHex(Field("{server}  extract secret \"master\"", "secret")));
        EXPECT_TRUE(Access::keySharePrivate(*client_).empty()) << "the private key is wiped once used";
        EXPECT_EQ(client_->PendingOutput(), 0);
    }

    static inline std::unique_ptr<TraceSection> trace_;
    std::unique_ptr<TWireloTlsClient> client_;
};

TEST_F(TlsClient13TraceTest, PublishedFlightRecordStopsAtTheUnofferedRecordSizeLimit) {
    FeedServerHello();
    ASSERT_EQ(Feed(Record("{server}", "handshake", 1)), TWireloTlsProcessResult::prFailed);
    EXPECT_EQ(client_->ErrorText(), "Unsolicited encrypted extension");
    EXPECT_EQ(client_->AlertCode(), alert::kUnsupportedExtension);
    // The record did decrypt: the failure is the extension, found in the trace's message.
    const TBytes& ee = Field("{server}  construct a EncryptedExtensions", "EncryptedExtensions");
    ASSERT_EQ(ee.size(), kEncryptedExtensionsSize);
    EXPECT_NE(ToHex(ee).find("001c00024001"), std::string::npos);
}

TEST_F(TlsClient13TraceTest, HandshakeAndApplicationRecordsEqualTheTrace) {
    FeedServerHello();
    TWireloTlsClient& c = *client_;

    // The server's flight: EncryptedExtensions into the transcript by hand (see the file
    // comment), the other three messages as the record at its published place.
    const TBytes& flight = Payload("{server}", "handshake", 1);
    ASSERT_EQ(ToHex(TBytes(flight.begin(), flight.begin() + kEncryptedExtensionsSize)),
              ToHex(Field("{server}  construct a EncryptedExtensions", "EncryptedExtensions")));
    Access::transcript(c).AddMessage(TBytes(flight.begin(), flight.begin() + kEncryptedExtensionsSize));
    Access::step(c) = TWireloTlsStep::tsCertificateOrRequest;
    const auto server =
        CreateTls13Protection(c.SuiteParams(), Field("{server}  derive secret \"tls13 s hs traffic\"", "expanded"));
    TBytes rest;
    server->Protect(rest, content::kHandshake, TBytes(flight.begin() + kEncryptedExtensionsSize, flight.end()));
    ASSERT_EQ(Feed(rest), TWireloTlsProcessResult::prProgressed) << c.ErrorText();

    ASSERT_TRUE(c.HandshakeComplete());
    EXPECT_EQ(c.State(), TWireloTlsState::tlsEstablished);
    EXPECT_EQ(ToHex(DrainOutput(c)), ToHex(Record("{client}", "handshake", 1))) << "the client's Finished record";
    EXPECT_EQ(ToHex(Access::clientApplicationTrafficSecret(c)),
              ToHex(Field("{server}  derive secret \"tls13 c ap traffic\"", "expanded")));
    EXPECT_EQ(ToHex(Access::serverApplicationTrafficSecret(c)),
              ToHex(Field("{server}  derive secret \"tls13 s ap traffic\"", "expanded")));
    const TBytes& certificateMessage = Field("{server}  construct a Certificate", "Certificate");
    ASSERT_EQ(c.PeerCertificateCount(), 1);
    // Certificate: type and length (4), empty context (1), list length (3), entry length (3).
    const TBytes leaf = c.GetPeerCertificate(0);
    ASSERT_GT(certificateMessage.size(), 11 + leaf.size());
    const auto entry = certificateMessage.begin() + 11;
    EXPECT_EQ(ToHex(leaf), ToHex(TBytes(entry, entry + static_cast<long>(leaf.size()))));
    EXPECT_EQ(leaf.size(), (size_t{certificateMessage[8]} << 16) | (size_t{certificateMessage[9]} << 8) |
                               certificateMessage[10]);

    // The NewSessionTicket (server application sequence 0) is read and gives no data.
    ASSERT_EQ(Feed(Record("{server}", "handshake", 2)), TWireloTlsProcessResult::prProgressed) << c.ErrorText();
    EXPECT_EQ(c.PlaintextAvailable(), 0);
    EXPECT_EQ(c.PendingOutput(), 0);

    // The client's application data (client application sequence 0), then the server's
    // (server sequence 1).
    const TBytes& clientData = Payload("{client}", "application_data");
    ASSERT_EQ(c.WritePlaintext(clientData, 0, static_cast<int64_t>(clientData.size())),
              static_cast<int32_t>(clientData.size()));
    EXPECT_EQ(ToHex(DrainOutput(c)), ToHex(Record("{client}", "application_data")));
    ASSERT_EQ(Feed(Record("{server}", "application_data")), TWireloTlsProcessResult::prProgressed) << c.ErrorText();
    TBytes received(static_cast<size_t>(c.PlaintextAvailable()));
    received.resize(static_cast<size_t>(c.ReadPlaintext(received, 0, static_cast<int64_t>(received.size()))));
    EXPECT_EQ(ToHex(received), ToHex(Payload("{server}", "application_data")));

    // Both close_notify alerts, the client's first (its sequence 1, the server's 2).
    c.Close();
    EXPECT_EQ(ToHex(DrainOutput(c)), ToHex(Record("{client}", "alert")));
    ASSERT_EQ(Feed(Record("{server}", "alert")), TWireloTlsProcessResult::prProgressed) << c.ErrorText();
    EXPECT_TRUE(c.PeerClosed());
    EXPECT_EQ(c.State(), TWireloTlsState::tlsClosed);
}

}  // namespace
}  // namespace quenvail::crypto::tls
