// The published TLS 1.3 handshake (simple 1-RTT): the key of the server's certificate, as
// the Certificate message carries it, verifies the server's CertificateVerify over the
// transcript hash of ClientHello to Certificate.

#include "crypto/tls/tests/TlsTraceSupport.h"
#include "crypto/tls/Wirelo.Tls.Messages.h"
#include "crypto/tls/tests/PeerKeyTestSupport.h"

#include <gtest/gtest.h>

namespace quenvail::crypto::tls {
namespace {

using namespace testsupport;

// The body of a handshake message of that type.
TBytes HandshakeBody(const TBytes& message, uint8_t type) {
    TWireloTlsReader reader(message);
    EXPECT_EQ(reader.ReadUInt8(), type);
    TBytes body = reader.ReadVector24();
    reader.ExpectEnd();
    return body;
}

TEST(PeerKeyTrace, ServerCertificateVerifyOfTheSimpleHandshakeVerifies) {
    const TraceSection trace = LoadTraceSection(3);
    const TBytes& certificateMessage = trace.Field("construct a Certificate handshake message", "Certificate");

    // Certificate: request context, certificate_list, its first entry's cert_data.
    TWireloTlsReader certificate(HandshakeBody(certificateMessage, 11));
    EXPECT_TRUE(certificate.ReadVector8().empty());
    TWireloTlsReader list(certificate.ReadVector24());
    certificate.ExpectEnd();
    const TBytes certData = list.ReadVector24();
    EXPECT_TRUE(list.ReadVector16().empty());  // the entry's extensions
    list.ExpectEnd();

    const std::unique_ptr<TWireloTlsPeerKey> key = TWireloTlsPeerKey::CreateFromCertificate(certData);
    ASSERT_EQ(key->KeyType(), TWireloTlsPeerKeyType::pkRsa);
    EXPECT_EQ(key->Modulus().size(), 128u);
    EXPECT_EQ(ToHex(key->Exponent()), "010001");

    TWireloTlsReader verify(HandshakeBody(trace.Field("construct a CertificateVerify handshake message", "CertificateVerify"), 15));
    const uint16_t scheme = verify.ReadUInt16();
    const TBytes signature = verify.ReadVector16();
    verify.ExpectEnd();
    EXPECT_EQ(scheme, 0x0804);  // rsa_pss_rsae_sha256

    const TBytes hellos = Concat({trace.Field("construct a ClientHello handshake message", "ClientHello"),
                                  trace.Field("construct a ServerHello handshake message", "ServerHello"),
                                  trace.Field("construct a EncryptedExtensions handshake message", "EncryptedExtensions")});
    const TBytes transcriptHash = ComputeHash(TWireloCryptoHashAlgorithm::haSHA256, Concat({hellos, certificateMessage}));
    EXPECT_TRUE(key->VerifySignature(scheme, ServerCertificateVerifyContent(transcriptHash), signature, true));

    // The transcript without the Certificate message, and the client's context string.
    const TBytes withoutCertificate = ComputeHash(TWireloCryptoHashAlgorithm::haSHA256, hellos);
    EXPECT_FALSE(key->VerifySignature(scheme, ServerCertificateVerifyContent(withoutCertificate), signature, true));
    TBytes clientContent = ServerCertificateVerifyContent(transcriptHash);
    const std::string client = "client";
    std::copy(client.begin(), client.end(), clientContent.begin() + 64 + 9);
    EXPECT_FALSE(key->VerifySignature(scheme, clientContent, signature, true));
}

}  // namespace
}  // namespace quenvail::crypto::tls
