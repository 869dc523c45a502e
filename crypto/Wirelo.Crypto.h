#pragma once
// The crypto facade: algorithms chosen by number, byte arrays in and out, every range
// and size checked before the library sees it, every fault an EWireloCryptoError.
// Digests, HMAC and HKDF; block ciphers and AEAD; random bytes and the public-key
// operations of the TLS client; ASN.1 documents.

#include "crypto/hash/Wirelo.Crypto.HashAlgorithm.h"
#include "crypto/hash/Wirelo.Crypto.Hmac.h"
#include "crypto/cipher/Wirelo.Crypto.SymmetricAlgorithm.h"
#include "crypto/pk/Wirelo.Crypto.Backend.Nist.h"
#include "crypto/asn1/Wirelo.Crypto.Asn1.Result.h"
#include "crypto/Wirelo.Crypto.Types.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quenvail::crypto {

enum class TWireloCryptoHashAlgorithm : uint8_t {
    haMD5 = 0,
    haSHA1 = 1,
    haSHA224 = 2,
    haSHA256 = 3,
    haSHA384 = 4,
    haSHA512 = 5,
};

// "Unsupported hash algorithm" for a value outside the enumeration.
THashClass HashClassOf(TWireloCryptoHashAlgorithm algorithm);
int32_t HashDigestSize(TWireloCryptoHashAlgorithm algorithm);

// Shared argument checks of the facade.
void CheckBufferRange(const TBytes& bytes, int64_t offset, int64_t count);
void CheckBuffer(const void* buffer, int64_t size);
void CheckSizeLimit(const TBytes& bytes, std::string_view what);

class TWireloCryptoHash {
public:
    explicit TWireloCryptoHash(TWireloCryptoHashAlgorithm algorithm);
    TWireloCryptoHash(const TWireloCryptoHash&) = delete;
    TWireloCryptoHash& operator=(const TWireloCryptoHash&) = delete;
    virtual ~TWireloCryptoHash();

    void Update(const TBytes& bytes);
    void UpdateRange(const TBytes& bytes, int64_t offset, int64_t count);
    void UpdateBuffer(const void* buffer, int64_t size);
    // The digest of everything fed since the last Final; the object starts a new message.
    TBytes Final();
    int32_t DigestSize() const;
    TWireloCryptoHashAlgorithm Algorithm() const { return algorithm_; }

private:
    std::unique_ptr<THashAlgorithm> hash_;
    TWireloCryptoHashAlgorithm algorithm_;
};

class TWireloCryptoHmac {
public:
    TWireloCryptoHmac(TWireloCryptoHashAlgorithm algorithm, const TBytes& key);
    TWireloCryptoHmac(const TWireloCryptoHmac&) = delete;
    TWireloCryptoHmac& operator=(const TWireloCryptoHmac&) = delete;
    virtual ~TWireloCryptoHmac();

    // Starts a new MAC under the same key.
    void Reset();
    void Update(const TBytes& bytes);
    void UpdateRange(const TBytes& bytes, int64_t offset, int64_t count);
    void UpdateBuffer(const void* buffer, int64_t size);
    TBytes Final();
    int32_t MacSize() const;
    TWireloCryptoHashAlgorithm Algorithm() const { return algorithm_; }

private:
    std::unique_ptr<THMAC> hmac_;
    TWireloCryptoHashAlgorithm algorithm_;
};

TBytes ComputeHash(TWireloCryptoHashAlgorithm algorithm, const TBytes& bytes);
// Size 0 with no buffer is the empty message.
TBytes ComputeHashBuffer(TWireloCryptoHashAlgorithm algorithm, const void* buffer, int64_t size);
TBytes ComputeHmac(TWireloCryptoHashAlgorithm algorithm, const TBytes& key, const TBytes& bytes);
// RFC 5869: the pseudo-random key of the salt and the input keying material.
TBytes HkdfExtract(TWireloCryptoHashAlgorithm algorithm, const TBytes& salt, const TBytes& inputKeyMaterial);
// RFC 5869: length bytes of output keying material (at most 255 MACs).
TBytes HkdfExpand(TWireloCryptoHashAlgorithm algorithm, const TBytes& pseudoRandomKey, const TBytes& info,
                  int64_t length);

enum class TWireloCryptoCipherAlgorithm : uint8_t {
    caAES = 0,
    caDES = 1,
    ca3DES = 2,
    caChaCha20Poly1305 = 3,
};

enum class TWireloCryptoCipherMode : uint8_t {
    cmECB = 0,
    cmCBC = 1,
    cmCTR = 2,
    cmCFB128 = 3,  // AES only
    cmAEAD = 4,    // AES-GCM or ChaCha20-Poly1305: 12-byte nonce, 16-byte tag
};

// A cipher keyed once; every operation brings its own IV or nonce, so no chaining state
// survives between calls. ECB and CBC take whole blocks only (no padding is done here).
class TWireloCryptoCipher {
public:
    TWireloCryptoCipher(TWireloCryptoCipherAlgorithm algorithm, TWireloCryptoCipherMode mode, const TBytes& key);
    TWireloCryptoCipher(const TWireloCryptoCipher&) = delete;
    TWireloCryptoCipher& operator=(const TWireloCryptoCipher&) = delete;
    virtual ~TWireloCryptoCipher();

    int32_t BlockSize() const;
    TBytes Encrypt(const TBytes& input, const TBytes& iv);
    TBytes Decrypt(const TBytes& input, const TBytes& iv);
    void Seal(const TBytes& plaintext, const TBytes& nonce, const TBytes& additionalData, TBytes& ciphertext,
              TBytes& tag);
    // False, with an empty plaintext, when the tag does not match.
    bool Open(const TBytes& ciphertext, const TBytes& nonce, const TBytes& additionalData, const TBytes& tag,
              TBytes& plaintext);
    TWireloCryptoCipherAlgorithm Algorithm() const { return algorithm_; }
    TWireloCryptoCipherMode Mode() const { return mode_; }

private:
    void CheckIv(const TBytes& iv) const;
    TBytes Crypt(const TBytes& input, const TBytes& iv, bool encrypt);
    TBytes Cfb128(const TBytes& input, const TBytes& iv, bool encrypt);

    std::unique_ptr<TSymmetricAlgorithm> cipher_;
    TWireloCryptoCipherAlgorithm algorithm_;
    TWireloCryptoCipherMode mode_;
};

// Random bytes from the system source; a negative count raises, 0 gives an empty array.
TBytes GenerateRandomBytes(int64_t count);

// X25519 (RFC 7748): keys and results are 32 bytes; an all-zero shared secret is refused.
TBytes X25519PublicKey(const TBytes& privateKey);
TBytes X25519SharedSecret(const TBytes& privateKey, const TBytes& peerPublicKey);

// NIST curves: uncompressed public points, ECDH results as the X coordinate, ECDSA
// signatures in DER. A curve value outside the enumeration raises "Unsupported elliptic curve".
TBytes EcPublicKey(TWireloCryptoCurve curve, const TBytes& privateKey);
TBytes EcdhSharedSecret(TWireloCryptoCurve curve, const TBytes& privateKey, const TBytes& peerPoint);
// False for every malformed signature or point.
bool EcdsaVerify(TWireloCryptoCurve curve, const TBytes& digest, const TBytes& signature, const TBytes& publicPoint);

enum class TWireloCryptoRsaPadding : uint8_t {
    rpPkcs1v15 = 0,
    rpPss = 1,
};

// RSA signature check on unsigned big-endian numbers; PSS uses MGF1 with the same hash
// and saltLength -1 for the hash length. False for every malformed signature or key.
bool RsaVerify(TWireloCryptoHashAlgorithm hash, TWireloCryptoRsaPadding padding, const TBytes& digest,
               const TBytes& signature, const TBytes& modulus, const TBytes& exponent, int32_t saltLength);
// base^exponent mod modulus for public exponents, exactly as long as the modulus array.
TBytes RsaPublicOperation(const TBytes& base, const TBytes& exponent, const TBytes& modulus);
// base^secretExponent mod an odd modulus with a fixed sequence of operations
// (finite-field Diffie-Hellman), exactly as long as the modulus array.
TBytes ModPowSecret(const TBytes& base, const TBytes& secretExponent, const TBytes& modulus);

class TWireloCryptoASN1Compiler;
class TWireloCryptoLexemInfo;

// The built-in ASN.1 schemas a document can be read against.
enum class TWireloCryptoAsn1Format : uint8_t {
    afCertificate = 0,      // X.509 certificate
    afEcSignature = 1,      // ECDSA signature: "R", "S"
    afRsaPublicKey = 2,     // PKCS #1 RSAPublicKey: "PubMod", "PubExp"
    afRsaPrivateKey = 3,    // PKCS #1 RSAPrivateKey
    afRsassaPssParams = 4,  // RSASSA-PSS parameters
};

struct TWireloCryptoAsn1DocumentRead;

// One DER value parsed against one schema; named elements are read out as bytes or text.
// Immutable once made; its byte copy and values are zero-filled when it is destroyed.
// Bytes from outside go through Read and the Read... getters, which raise for no input;
// the constructor and the Get... getters raise, for callers whose bytes are known good.
class TWireloCryptoAsn1Document {
public:
    // "Unsupported ASN.1 format" for a value outside the enumeration (before any parsing);
    // "The ASN.1 document is malformed" when the bytes do not match the schema; encoding
    // errors of the reader pass on unchanged.
    TWireloCryptoAsn1Document(TWireloCryptoAsn1Format format, const TBytes& der);
    TWireloCryptoAsn1Document(const TWireloCryptoAsn1Document&) = delete;
    TWireloCryptoAsn1Document& operator=(const TWireloCryptoAsn1Document&) = delete;
    virtual ~TWireloCryptoAsn1Document();

    // The document, or why the bytes do not read; raises only for a format outside the
    // enumeration.
    [[nodiscard]] static TWireloCryptoAsn1DocumentRead Read(TWireloCryptoAsn1Format format,
                                                            std::span<const uint8_t> der);

    // The element of that schema name (ASCII case ignored; a chosen alternative stands for
    // its CHOICE). Raises for an empty name and for a name the document does not hold.
    TWireloCryptoLexemInfo& FindElement(std::string_view name) const;
    // The bits of a BIT STRING without the unused-bits octet.
    TBytes GetBitString(std::string_view name) const;
    // The unsigned big-endian magnitude of a non-negative INTEGER, leading zeros dropped.
    TBytes GetInteger(std::string_view name) const;
    // Dotted decimal text, such as "1.2.840.113549.1.1.1".
    std::string GetOid(std::string_view name) const;
    // Whether the document holds the element (an OPTIONAL one may be left out).
    bool HasElement(std::string_view name) const;
    // The element's whole encoding as it stands in the document: identifier, length and
    // content octets; for an explicit tag, the outer ones.
    TBytes GetEncoded(std::string_view name) const;
    // A UTCTime or GeneralizedTime as seconds since 1970-01-01 UTC.
    int64_t GetUnixTime(std::string_view name) const;

    // The Get... values without raising: false when the document does not hold the element
    // or its value is not of the kind asked for (another type, a negative INTEGER).
    [[nodiscard]] bool ReadBitString(std::string_view name, TBytes& bits) const;
    [[nodiscard]] bool ReadInteger(std::string_view name, TBytes& magnitude) const;
    [[nodiscard]] bool ReadOid(std::string_view name, std::string& oid) const;
    [[nodiscard]] bool ReadEncoded(std::string_view name, TBytes& encoding) const;
    [[nodiscard]] bool ReadUnixTime(std::string_view name, int64_t& seconds) const;

private:
    TWireloCryptoAsn1Document() = default;
    // The element when the document holds it; nullptr otherwise.
    const TWireloCryptoLexemInfo* Present(std::string_view name) const;

    std::unique_ptr<TWireloCryptoASN1Compiler> compiler_;
};

// A document read from outside bytes: the document, or nullptr and the reason.
struct TWireloCryptoAsn1DocumentRead {
    std::unique_ptr<TWireloCryptoAsn1Document> Document;
    TWireloCryptoAsn1ReadResult Result;
};

// The error the document's constructor raises for a failed read: "The ASN.1 document is
// malformed" for a mismatch, else the reader's own (Asn1ReadError).
EWireloCryptoError Asn1DocumentError(const TWireloCryptoAsn1ReadResult& result);

}  // namespace quenvail::crypto
