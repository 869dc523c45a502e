#pragma once
// The server's public key, taken from its leaf certificate, and the public-key operations of
// the client handshake: TLS 1.3 CertificateVerify and TLS 1.2 ServerKeyExchange signatures
// by SignatureScheme, the TLS 1.0/1.1 ServerKeyExchange signature, and RSA encryption of
// the premaster secret.
//
// Only the key is read from the certificate here; whether the certificate deserves trust is
// a separate check. Signature checks answer false for every bad or malformed signature;
// the key readers answer a typed result, and CreateFromCertificate raises EWireloTlsError
// with alert 42 for a key of a kind the client does not use.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/tls/Wirelo.Tls.Types.h"
#include "platform/rtl/Rtl.ParseResult.h"

#include <cstdint>
#include <memory>
#include <span>

namespace quenvail::crypto::tls {

enum class TWireloTlsPeerKeyType : uint8_t {
    pkNone = 0,
    pkRsa = 1,
    pkEc = 2,
};

// One SignatureScheme (RFC 8446 section 4.2.3); unfilled fields are 0.
struct TWireloTlsSignatureScheme {
    uint8_t KeyType = 0;  // 1 RSA, 2 ECDSA
    TWireloCryptoHashAlgorithm Hash = TWireloCryptoHashAlgorithm::haMD5;
    TWireloCryptoCurve Curve = TWireloCryptoCurve::ecP256;  // TLS 1.3 ECDSA schemes
    bool UsesPss = false;
    bool AllowedInTls13 = false;
};

// False for a code outside the eleven schemes the client offers.
bool GetSignatureSchemeInfo(uint16_t scheme, TWireloTlsSignatureScheme& info);

// Why a certificate's key was not taken; the handshake reports either with alert 42.
enum class TWireloTlsPeerKeyReadKind : uint8_t {
    Ok = 0,
    Malformed = 1,    // the certificate, or the RSA key inside it, does not read as DER
    Unsupported = 2,  // a key of a kind or size the client does not use
};
using TWireloTlsPeerKeyReadResult = rtl::TParseResultOf<TWireloTlsPeerKeyReadKind>;

class TWireloTlsPeerKey;

// A certificate's key, or nullptr and why not.
struct TWireloTlsPeerKeyRead {
    std::unique_ptr<TWireloTlsPeerKey> Key;
    TWireloTlsPeerKeyReadResult Result;
    // For Malformed, the document's own failure (what the raising reader passes on).
    TWireloCryptoAsn1ReadResult Document;
};

class TWireloTlsPeerKey {
public:
    // The key of an X.509 certificate in DER, without raising. RSA keys of 505 to 8192 bits
    // with an odd exponent of 1 to 8 bytes (at least 3); P-256, P-384 and P-521
    // uncompressed points.
    [[nodiscard]] static TWireloTlsPeerKeyRead ReadFromCertificate(std::span<const uint8_t> certificateDer);
    // The same from a certificate already read against the certificate schema.
    [[nodiscard]] static TWireloTlsPeerKeyRead ReadFromDocument(const TWireloCryptoAsn1Document& certificate);
    // ReadFromCertificate raising: the document's error (Asn1DocumentError) for bytes that do
    // not read, EWireloTlsError with alert 42 for a key of a kind the client does not use.
    static std::unique_ptr<TWireloTlsPeerKey> CreateFromCertificate(const TBytes& certificateDer);
    // The text a refused read gives, as the raising reader's error says it.
    static std::string ReadFailureText(const TWireloTlsPeerKeyRead& read);

    TWireloTlsPeerKey(const TWireloTlsPeerKey&) = delete;
    TWireloTlsPeerKey& operator=(const TWireloTlsPeerKey&) = delete;
    virtual ~TWireloTlsPeerKey();

    // isTls13: the TLS 1.3 CertificateVerify (RSA-PSS only; ECDSA only on the key's curve);
    // otherwise the TLS 1.2 ServerKeyExchange.
    bool VerifySignature(uint16_t scheme, const TBytes& data, const TBytes& signature, bool isTls13) const;
    // TLS 1.0/1.1: RSA over MD5 followed by SHA-1 without DigestInfo, or ECDSA over SHA-1.
    bool VerifyLegacySignature(const TBytes& data, const TBytes& signature) const;
    // RSAES-PKCS1-v1_5 encryption, as long as the modulus.
    TBytes EncryptPremaster(const TBytes& premaster) const;

    TWireloTlsPeerKeyType KeyType() const { return keyType_; }
    TWireloCryptoCurve Curve() const { return curve_; }
    const TBytes& Modulus() const { return modulus_; }
    const TBytes& Exponent() const { return exponent_; }
    const TBytes& EcPoint() const { return ecPoint_; }

private:
    TWireloTlsPeerKey() = default;

    TWireloTlsPeerKeyType keyType_ = TWireloTlsPeerKeyType::pkNone;
    TWireloCryptoCurve curve_ = TWireloCryptoCurve::ecP256;
    TBytes modulus_;
    TBytes exponent_;
    TBytes ecPoint_;
};

}  // namespace quenvail::crypto::tls
