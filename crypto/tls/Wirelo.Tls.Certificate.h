#pragma once
// An X.509 certificate read for path validation: the signed part and its signature, the
// names, the validity period, the subject's key and the extensions the checks need. The
// extensions are read strictly: a malformed or repeated extension makes the whole
// certificate unreadable, an unknown one is kept only by its OID and criticality.

#include "crypto/tls/Wirelo.Tls.Keys.PeerKey.h"
#include "crypto/tls/Wirelo.Tls.Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quenvail::crypto::tls {

// How a certificate is signed.
enum class TWireloTlsCertificateSignatureKind : uint8_t {
    skUnknown = 0,  // an algorithm the client does not verify
    skRsaPkcs1 = 1,
    skRsaPss = 2,
    skEcdsa = 3,
};

struct TWireloTlsCertificateSignatureAlgorithm {
    TWireloTlsCertificateSignatureKind Kind = TWireloTlsCertificateSignatureKind::skUnknown;
    TWireloCryptoHashAlgorithm Hash = TWireloCryptoHashAlgorithm::haSHA256;  // PSS: the parameters' hash
    int32_t PssSaltLength = 0;                                               // PSS only
    bool WeakHash = false;  // MD5 or SHA-1
    std::string Oid;        // the algorithm's OID, for error texts
    TBytes Encoding;        // the whole AlgorithmIdentifier, to compare the inner and outer ones
};

// keyUsage bits (RFC 5280 section 4.2.1.3), bit 0 = digitalSignature.
namespace keyusage {
inline constexpr uint16_t kDigitalSignature = 1u << 0;
inline constexpr uint16_t kKeyEncipherment = 1u << 2;
inline constexpr uint16_t kKeyAgreement = 1u << 4;
inline constexpr uint16_t kKeyCertSign = 1u << 5;
}  // namespace keyusage

// One iPAddress name constraint: 4 or 16 address bytes and a mask of the same length.
struct TWireloTlsIpSubtree {
    TBytes Address;
    TBytes Mask;
};

struct TWireloTlsNameConstraints {
    bool Present = false;
    std::vector<std::string> PermittedDns;  // as written in the certificate (IA5)
    std::vector<std::string> ExcludedDns;
    std::vector<TWireloTlsIpSubtree> PermittedIp;
    std::vector<TWireloTlsIpSubtree> ExcludedIp;
    // A subtree of another name form (e-mail, directory name, URI, ...) or with a minimum or
    // maximum: the client cannot enforce it and refuses the certificate.
    bool HasUnsupportedForm = false;
};

struct TWireloTlsCertificate {
    TBytes Der;                // the whole certificate
    TBytes TbsEncoding;        // the signed part (TBSCertificate), header included
    int32_t Version = 1;       // 1, 2 or 3
    TBytes SerialNumber;       // magnitude
    TBytes IssuerName;         // the DER Name, compared byte for byte
    TBytes SubjectName;
    int64_t NotBefore = 0;     // seconds since 1970-01-01 UTC
    int64_t NotAfter = 0;
    TBytes SubjectPublicKeyInfo;  // the DER SubjectPublicKeyInfo (its SHA-256 is the pin)
    // The subject's key; null when its algorithm or size is one the client cannot use.
    std::shared_ptr<const TWireloTlsPeerKey> Key;
    int32_t KeyBits = 0;       // RSA modulus bits, or the curve's size
    TWireloTlsCertificateSignatureAlgorithm InnerSignature;  // in the signed part
    TWireloTlsCertificateSignatureAlgorithm OuterSignature;  // beside the signature
    TBytes SignatureValue;     // the BIT STRING's bits

    // Extensions; the Has... flags tell whether the extension is present.
    bool HasBasicConstraints = false;
    bool IsCa = false;
    int32_t PathLenConstraint = -1;  // -1: no limit
    bool HasKeyUsage = false;
    uint16_t KeyUsage = 0;           // keyusage:: bits
    bool HasExtendedKeyUsage = false;
    bool EkuServerAuth = false;
    bool EkuAny = false;
    TBytes SubjectKeyId;             // empty when absent
    TBytes AuthorityKeyId;           // the keyIdentifier field; empty when absent
    bool HasSubjectAltName = false;
    std::vector<std::string> DnsNames;  // dNSName entries as written
    std::vector<TBytes> IpAddresses;    // iPAddress entries, 4 or 16 bytes
    TWireloTlsNameConstraints NameConstraints;
    std::vector<std::string> UnknownCriticalExtensions;  // OIDs of critical extensions not understood

    bool IsSelfIssued() const { return IssuerName == SubjectName; }
};

// The outcome of reading one certificate: the certificate, or why it could not be read.
struct TWireloTlsCertificateParse {
    std::shared_ptr<const TWireloTlsCertificate> Certificate;  // null on failure
    std::string ErrorText;
};

// Reads a DER certificate. Never raises for any input (only an allocation failure passes).
[[nodiscard]] TWireloTlsCertificateParse ParseCertificate(const TBytes& der);

// True when the issuer's key verifies the subject's signature over its signed part with the
// subject's outer algorithm (RSA PKCS #1 v1.5, RSA-PSS, ECDSA with SHA-256/384/512). False
// for every bad, malformed or unsupported signature, and for MD5 and SHA-1.
[[nodiscard]] bool VerifyCertificateSignature(const TWireloTlsCertificate& subject, const TWireloTlsPeerKey& issuerKey);

// The SHA-256 of the certificate's DER SubjectPublicKeyInfo: the key's pin.
TBytes SubjectKeyFingerprint(const TWireloTlsCertificate& certificate);

}  // namespace quenvail::crypto::tls
