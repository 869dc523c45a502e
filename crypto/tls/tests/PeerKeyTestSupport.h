#pragma once
// Helpers of the peer-key tests: shell scripts of openssl commands run in a temporary
// folder, certificates written by hand around a chosen public key (the certificate's own
// signature is never checked, so any bytes do there), the signed contents of the TLS
// handshake, and the text and alert of a TLS error.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/asn1/tests/Asn1CertSupport.h"
#include "crypto/asn1/tests/Asn1TestCertificate.h"
#include "crypto/tests/CryptoTestSupport.h"
#include "crypto/tls/Wirelo.Tls.Keys.PeerKey.h"
#include "crypto/tls/tests/TlsErrorSupport.h"
#include "tests/netns/Process.h"
#include "tests/support/WireBuilder.h"

#include <chrono>
#include <functional>
#include <string>
#include <utility>

namespace quenvail::crypto::tls::testsupport {

// The signature scheme ecdsa_secp256r1_sha256, which the test servers sign with.
inline constexpr uint16_t kEcdsaP256Sha256 = 0x0403;

using ::quenvail::crypto::asn1test::TCertificateParts;
// The crypto tests' helpers, under the names the peer-key tests use.
using ::quenvail::crypto::testsupport::Concat;
using ::quenvail::crypto::testsupport::CryptoErrorOf;
using ::quenvail::crypto::testsupport::PythonOutputLines;
using ::quenvail::crypto::testsupport::ReadFileBytes;
using ::quenvail::crypto::testsupport::TempDir;
using ::quenvail::crypto::testsupport::Text;
using ::quenvail::crypto::testsupport::ToHex;
using ::quenvail::crypto::testsupport::WriteFile;

// OBJECT IDENTIFIER content octets.
inline const TBytes kRsaEncryption = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
inline const TBytes kEcPublicKey = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
inline const TBytes kP256 = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
inline const TBytes kP384 = {0x2B, 0x81, 0x04, 0x00, 0x22};
inline const TBytes kP521 = {0x2B, 0x81, 0x04, 0x00, 0x23};
inline const TBytes kSecp256k1 = {0x2B, 0x81, 0x04, 0x00, 0x0A};

// sh running the script with the folder as $1 (a minute at most).
inline ::quenvail::testsupport::ExecResult RunShell(const std::string& script, const std::string& dir) {
    return ::quenvail::testsupport::RunProcess({"sh", "-c", script, "sh", dir}, std::chrono::seconds(60));
}

// A DER INTEGER of a non-negative magnitude (a sign octet in front of a high top bit).
inline TBytes DerUnsigned(const TBytes& magnitude) {
    TBytes content = magnitude;
    if (content.empty() || content.front() >= 0x80) content.insert(content.begin(), 0x00);
    return ::quenvail::testsupport::WireBuilder().Tlv(0x02, content).Data();
}

inline TCertificateParts RsaCertificateParts(const TBytes& modulus, const TBytes& exponent) {
    using ::quenvail::testsupport::WireBuilder;
    TCertificateParts parts;
    parts.keyAlgorithm = kRsaEncryption;
    parts.keyParameters = {0x05, 0x00};
    parts.publicKey =
        WireBuilder().U8(0x00).Tlv(0x30, WireBuilder().Raw(DerUnsigned(modulus)).Raw(DerUnsigned(exponent))).Data();
    return parts;
}

// curve: the OID's content octets; empty leaves the parameters out.
inline TCertificateParts EcCertificateParts(const TBytes& curve, const TBytes& point) {
    TCertificateParts parts;
    parts.keyAlgorithm = kEcPublicKey;
    parts.keyParameters =
        curve.empty() ? TBytes{} : ::quenvail::testsupport::WireBuilder().Tlv(0x06, curve).Data();
    parts.publicKey = point;
    parts.publicKey.insert(parts.publicKey.begin(), 0x00);  // no unused bits
    return parts;
}

inline std::unique_ptr<TWireloTlsPeerKey> KeyOf(const TCertificateParts& parts) {
    return TWireloTlsPeerKey::CreateFromCertificate(asn1test::BuildCertificate(parts));
}

// What a TLS 1.3 server signs in its CertificateVerify (RFC 8446 section 4.4.3).
inline TBytes ServerCertificateVerifyContent(const TBytes& transcriptHash) {
    const std::string context = "TLS 1.3, server CertificateVerify";
    TBytes content(64, 0x20);
    content.insert(content.end(), context.begin(), context.end());
    content.push_back(0x00);
    content.insert(content.end(), transcriptHash.begin(), transcriptHash.end());
    return content;
}

}  // namespace quenvail::crypto::tls::testsupport
