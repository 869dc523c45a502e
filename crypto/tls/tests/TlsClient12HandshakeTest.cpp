// Whole TLS 1.0 to 1.2 handshakes of the client against the test server side: every key
// exchange (ECDHE on each group, DHE, RSA), CBC and AEAD suites, the three versions,
// extended master secret on and off, a CertificateRequest; then application data both
// ways, and the HelloRequest and ServerHello that may come after the handshake.

#include "crypto/tls/tests/TlsClientTestAccess.h"
#include "crypto/tls/tests/TlsTestServer12.h"

#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quenvail::crypto::tls::testsupport {
namespace {

using ::quenvail::crypto::testsupport::Concat;
using ::quenvail::crypto::testsupport::Text;
using V = TWireloTlsVersion;

struct HandshakeCase {
    const char* name;
    V version;
    uint16_t suite;
    uint16_t group;
    bool extendedMasterSecret;
    bool requestCertificate;
};

void PrintTo(const HandshakeCase& c, std::ostream* os) { *os << c.name; }

size_t PointLength(uint16_t group) { return group == 23 ? 65 : group == 24 ? 97 : 32; }

class TlsClient12HandshakeTest : public TlsClient12Fixture, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(TlsClient12HandshakeTest, CompletesAndCarriesApplicationData) {
    const HandshakeCase& c = GetParam();
    TlsServer12Options options;
    options.version = c.version;
    options.suite = c.suite;
    options.group = c.group;
    options.extendedMasterSecret = c.extendedMasterSecret;
    options.requestCertificate = c.requestCertificate;
    // The server checks the client Finished and the client the server's: a difference in
    // any key, hash or master-secret rule fails one of them.
    ASSERT_NO_FATAL_FAILURE(Establish(options));

    const TBytes& body = server_->ClientKeyExchangeBody();
    switch (server_->Params().KeyExchange) {
        case TWireloTlsKeyExchange::kxEcdhe:
            // The client answers on the server's group, with a point of that group.
            EXPECT_EQ(client_->KeyShareGroup(), c.group);
            ASSERT_EQ(body.size(), 1 + PointLength(c.group));
            EXPECT_EQ(body[0], PointLength(c.group));
            break;
        case TWireloTlsKeyExchange::kxDhe:
            EXPECT_LE(body.size(), 2 + Credentials().dhPrime2048.size());
            break;
        default:
            EXPECT_EQ(body.size(), 2 + Credentials().rsaModulus.size());
            break;
    }
    if (c.requestCertificate) {
        EXPECT_EQ(clientFlight_[0].payload, (TBytes{11, 0, 0, 3, 0, 0, 0})) << "empty client Certificate first";
    }

    // Secrets of the handshake are gone once it is over.
    EXPECT_TRUE(TWireloTlsClientTestAccess::masterSecret(*client_).empty());
    EXPECT_TRUE(TWireloTlsClientTestAccess::keySharePrivate(*client_).empty());
    EXPECT_TRUE(TWireloTlsClientTestAccess::pendingServerKey(*client_).empty());
    EXPECT_EQ(TWireloTlsClientTestAccess::transcript(*client_).Length(), 0);

    const TBytes request = Text("GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(client_->WritePlaintext(request, 0, static_cast<int64_t>(request.size())),
              static_cast<int32_t>(request.size()));
    TBytes received;
    for (const TestRecord& r : server_->OpenRecords(DrainOutput(*client_))) {
        EXPECT_EQ(r.type, content::kApplicationData);
        received.insert(received.end(), r.payload.begin(), r.payload.end());
    }
    EXPECT_EQ(received, request);

    const TBytes reply = Text("HTTP/1.0 200 OK\r\n\r\nhello");
    ASSERT_EQ(Feed(*client_, server_->ProtectedRecord(content::kApplicationData, reply)),
              TWireloTlsProcessResult::prProgressed);
    TBytes read(reply.size() + 8);
    read.resize(static_cast<size_t>(client_->ReadPlaintext(read, 0, static_cast<int64_t>(read.size()))));
    EXPECT_EQ(read, reply);
}

INSTANTIATE_TEST_SUITE_P(
    Suites, TlsClient12HandshakeTest,
    ::testing::Values(
        HandshakeCase{"Tls12EcdheRsaGcmX25519", V::tvTls12, 0xC02F, 29, false, false},
        HandshakeCase{"Tls12EcdheRsaGcmP256", V::tvTls12, 0xC02F, 23, true, false},
        HandshakeCase{"Tls12EcdheEcdsaGcmP384", V::tvTls12, 0xC02C, 24, false, false},
        HandshakeCase{"Tls12EcdheEcdsaChaChaX25519Ems", V::tvTls12, 0xCCA9, 29, true, false},
        HandshakeCase{"Tls12EcdheRsaCbcSha384P256CertificateRequest", V::tvTls12, 0xC028, 23, false, true},
        HandshakeCase{"Tls12DheRsaGcm", V::tvTls12, 0x009E, 0, false, false},
        HandshakeCase{"Tls12RsaGcm", V::tvTls12, 0x009C, 0, false, false},
        HandshakeCase{"Tls12RsaCbcEmsCertificateRequest", V::tvTls12, 0x003C, 0, true, true},
        HandshakeCase{"Tls11EcdheEcdsaCbc", V::tvTls11, 0xC009, 23, false, false},
        HandshakeCase{"Tls11RsaCbcEms", V::tvTls11, 0x002F, 0, true, false},
        HandshakeCase{"Tls10EcdheRsaCbc", V::tvTls10, 0xC013, 29, false, true},
        HandshakeCase{"Tls10DheRsaCbcEms", V::tvTls10, 0x0033, 0, true, false}),
    [](const ::testing::TestParamInfo<HandshakeCase>& info) { return std::string(info.param.name); });

class TlsClient12AfterHandshakeTest : public TlsClient12Fixture {};

// A HelloRequest is declined with a warning and the connection goes on; any other
// handshake message after the handshake ends it.
TEST_F(TlsClient12AfterHandshakeTest, HelloRequestIsDeclinedAndServerHelloFails) {
    ASSERT_NO_FATAL_FAILURE(Establish(TlsServer12Options{}));
    const TBytes helloRequest{0, 0, 0, 0};
    ASSERT_EQ(Feed(*client_, server_->ProtectedRecord(content::kHandshake, helloRequest)),
              TWireloTlsProcessResult::prProgressed);
    const std::vector<TestRecord> answer = server_->OpenRecords(DrainOutput(*client_));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].type, content::kAlert);
    EXPECT_EQ(answer[0].payload, (TBytes{1, 100}));
    EXPECT_EQ(client_->State(), TWireloTlsState::tlsEstablished);

    const TBytes data = Text("still here");
    ASSERT_EQ(Feed(*client_, server_->ProtectedRecord(content::kApplicationData, data)),
              TWireloTlsProcessResult::prProgressed);
    EXPECT_EQ(client_->PlaintextAvailable(), static_cast<int32_t>(data.size()));

    const TBytes serverHello = Concat({TBytes{2, 0, 0, 38, 3, 3}, TBytes(32, 7), TBytes{0, 0xC0, 0x2F, 0}});
    EXPECT_EQ(Feed(*client_, server_->ProtectedRecord(content::kHandshake, serverHello)),
              TWireloTlsProcessResult::prFailed);
    EXPECT_EQ(client_->ErrorText(), "TLS renegotiation is unsupported");
    EXPECT_EQ(client_->AlertCode(), alert::kUnexpectedMessage);
}

}  // namespace
}  // namespace quenvail::crypto::tls::testsupport
