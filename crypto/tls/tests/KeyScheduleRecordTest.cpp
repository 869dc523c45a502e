// The key schedule and the record protection together: the server's handshake record of
// the published 1-RTT trace (EncryptedExtensions through Finished, 679 octets) opens under
// the protection that CreateTls13Protection makes from the server handshake traffic secret
// this schedule derives, and gives back the trace's handshake messages.

#include "crypto/tls/Wirelo.Tls.Keys.h"
#include "crypto/tests/CryptoTestSupport.h"
#include "crypto/tls/tests/TlsTraceSupport.h"

#include <gtest/gtest.h>

namespace quenvail::crypto::tls {
namespace {

using crypto::testsupport::ToHex;

TEST(KeyScheduleRecordTest, ServerHandshakeRecordOpensUnderTheDerivedSecret) {
    const testsupport::TraceSection trace = testsupport::LoadTraceSection(3);
    TWireloTlsCipherSuiteParams params;
    ASSERT_TRUE(GetCipherSuiteParams(0x1301, TWireloTlsVersion::tvTls13, params));

    TWireloTlsTranscript transcript;
    transcript.AddMessage(trace.Field("{client}  construct a ClientHello", "ClientHello"));
    transcript.AddMessage(trace.Field("{server}  construct a ServerHello", "ServerHello"));
    const TBytes shared = X25519SharedSecret(trace.Field("{client}  create an ephemeral x25519", "private key"),
                                             trace.Field("{server}  create an ephemeral x25519", "public key"));
    const TBytes handshakeSecret = Tls13HandshakeSecret(params.PrfHash, shared);
    const TWireloTlsTrafficSecrets secrets =
        Tls13HandshakeTrafficSecrets(params.PrfHash, handshakeSecret, transcript.Hash(params.PrfHash));

    const std::unique_ptr<TWireloTlsRecordProtection> protection = CreateTls13Protection(params, secrets.Server);
    ASSERT_NE(protection, nullptr);
    EXPECT_EQ(protection->Version(), TWireloTlsVersion::tvTls13);
    EXPECT_EQ(protection->SequenceNumber(), 0u);

    const testsupport::TraceStep& sent = trace.Step("{server}  send handshake record", 1);
    const TBytes& record = sent.Field("complete record");
    ASSERT_EQ(record.size(), 679u);
    const TBytes fragment(record.begin() + 5, record.end());
    uint8_t innerType = 0;
    TBytes plaintext;
    protection->Unprotect(record[0], uint16_t(record[1] << 8 | record[2]), fragment, innerType, plaintext);
    EXPECT_EQ(innerType, content::kHandshake);
    EXPECT_EQ(ToHex(plaintext), ToHex(sent.Field("payload")));
}

}  // namespace
}  // namespace quenvail::crypto::tls
