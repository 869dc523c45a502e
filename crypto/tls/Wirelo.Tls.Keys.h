#pragma once
// The handshake transcript and the key derivations of TLS 1.0 to 1.3: HKDF-Expand-Label,
// Derive-Secret and Finished of TLS 1.3, the TLS 1.2 PRF and the TLS 1.0/1.1 MD5 ⊕ SHA-1
// PRF, and both key schedules as steps for the client to call. The server's public key
// and the signature checks are in Wirelo.Tls.Keys.PeerKey.h.
//
// Errors are EWireloTlsError: transcript faults alert 50, derivation faults alert 80.
// Crypto errors of hashing pass through unchanged. Secrets live in caller-owned arrays;
// the result records below zero-fill theirs when they go.

#include "crypto/tls/Wirelo.Tls.RecordLayer.h"
#include "crypto/tls/Wirelo.Tls.Types.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace quenvail::crypto::tls {

// The handshake messages of one handshake, each with its 4-byte header, at most 32 MiB.
class TWireloTlsTranscript {
public:
    static constexpr int32_t kMaxLength = 33554432;

    TWireloTlsTranscript() = default;
    TWireloTlsTranscript(const TWireloTlsTranscript&) = delete;
    TWireloTlsTranscript& operator=(const TWireloTlsTranscript&) = delete;
    virtual ~TWireloTlsTranscript();

    // A whole handshake message whose header length matches its body.
    void AddMessage(const TBytes& message);
    // Room for n more bytes: from 1024, doubling, exact above 16 MiB.
    void Reserve(int64_t n);
    // Digest of the bytes in use (of the empty string when there are none).
    TBytes Hash(TWireloCryptoHashAlgorithm algorithm) const;
    // MD5 of the transcript followed by its SHA-1, 36 bytes.
    TBytes HashMd5Sha1() const;
    // After a HelloRetryRequest: one message_hash message (type 254) holding the digest.
    void ReplaceWithMessageHash(TWireloCryptoHashAlgorithm algorithm);
    void Clear();

    int32_t Length() const { return length_; }
    int32_t Capacity() const { return static_cast<int32_t>(data_.size()); }
    // The bytes in use.
    TBytes Bytes() const;

private:
    TBytes data_;
    int32_t length_ = 0;
};

// 16, 20, 28, 32, 48 or 64.
int32_t HashLength(TWireloCryptoHashAlgorithm algorithm);
// The bytes of a label; a character at or above 128: "TLS label is not ASCII".
TBytes AsciiBytes(std::string_view text);
// a followed by b.
TBytes ConcatBytes(const TBytes& a, const TBytes& b);

// RFC 8446 section 7.1; the label is given without its "tls13 " prefix.
TBytes HkdfExpandLabel(TWireloCryptoHashAlgorithm algorithm, const TBytes& secret, std::string_view label,
                       const TBytes& context, int64_t length);
TBytes DeriveSecret(TWireloCryptoHashAlgorithm algorithm, const TBytes& secret, std::string_view label,
                    const TBytes& transcriptHash);
// RFC 8446 section 4.4.4.
TBytes ComputeFinishedVerifyData(TWireloCryptoHashAlgorithm algorithm, const TBytes& baseKey,
                                 const TBytes& transcriptHash);
// P_hash of RFC 5246 section 5.
TBytes TlsPrfHash(TWireloCryptoHashAlgorithm algorithm, const TBytes& secret, std::string_view label,
                  const TBytes& seed, int64_t length);
// RFC 2246 section 5: P_MD5 over the first half of the secret XOR P_SHA1 over the second.
TBytes TlsPrfLegacy(const TBytes& secret, std::string_view label, const TBytes& seed, int64_t length);

// The PRF of a TLS 1.0 to 1.2 connection: TlsPrfHash with the suite's hash under TLS 1.2,
// TlsPrfLegacy under 1.0 and 1.1; "Invalid legacy TLS PRF version" otherwise.
TBytes TlsPrf(TWireloTlsVersion version, TWireloCryptoHashAlgorithm prfHash, const TBytes& secret,
              std::string_view label, const TBytes& seed, int64_t length);
// The handshake hash of a TLS 1.0 to 1.2 connection; "Invalid legacy transcript version"
// for other versions.
TBytes TlsHandshakeHash(TWireloTlsVersion version, TWireloCryptoHashAlgorithm prfHash,
                        const TWireloTlsTranscript& transcript);

// ---- TLS 1.3 key schedule (no pre-shared keys, no early data) ----

// A traffic key and IV; zero-filled when the record goes.
struct TWireloTlsTrafficKeys {
    TBytes Key;
    TBytes Iv;
    TWireloTlsTrafficKeys() = default;
    TWireloTlsTrafficKeys(const TWireloTlsTrafficKeys&) = delete;
    TWireloTlsTrafficKeys& operator=(const TWireloTlsTrafficKeys&) = delete;
    TWireloTlsTrafficKeys(TWireloTlsTrafficKeys&&) noexcept = default;
    // Wipes this record's own arrays before it takes the other's.
    TWireloTlsTrafficKeys& operator=(TWireloTlsTrafficKeys&&) noexcept;
    ~TWireloTlsTrafficKeys();
};

// The client's and the server's traffic secret of one stage.
struct TWireloTlsTrafficSecrets {
    TBytes Client;
    TBytes Server;
    TWireloTlsTrafficSecrets() = default;
    TWireloTlsTrafficSecrets(const TWireloTlsTrafficSecrets&) = delete;
    TWireloTlsTrafficSecrets& operator=(const TWireloTlsTrafficSecrets&) = delete;
    TWireloTlsTrafficSecrets(TWireloTlsTrafficSecrets&&) noexcept = default;
    // Wipes this record's own arrays before it takes the other's.
    TWireloTlsTrafficSecrets& operator=(TWireloTlsTrafficSecrets&&) noexcept;
    ~TWireloTlsTrafficSecrets();
};

// Early secret from zeros, then the handshake secret from the (EC)DHE shared secret.
TBytes Tls13HandshakeSecret(TWireloCryptoHashAlgorithm algorithm, const TBytes& sharedSecret);
// "c hs traffic" and "s hs traffic" over the transcript hash through ServerHello.
TWireloTlsTrafficSecrets Tls13HandshakeTrafficSecrets(TWireloCryptoHashAlgorithm algorithm,
                                                      const TBytes& handshakeSecret,
                                                      const TBytes& transcriptHash);
// The master secret; the caller wipes the handshake secret afterwards.
TBytes Tls13MasterSecret(TWireloCryptoHashAlgorithm algorithm, const TBytes& handshakeSecret);
// "c ap traffic" and "s ap traffic" over the transcript hash through the server Finished.
TWireloTlsTrafficSecrets Tls13ApplicationTrafficSecrets(TWireloCryptoHashAlgorithm algorithm,
                                                        const TBytes& masterSecret,
                                                        const TBytes& transcriptHash);
// "key" and "iv" of a traffic secret, at the suite's lengths.
TWireloTlsTrafficKeys Tls13TrafficKeys(const TWireloTlsCipherSuiteParams& params, const TBytes& trafficSecret);
// The record protection keyed by a traffic secret (sequence number 0).
std::unique_ptr<TWireloTlsRecordProtection> CreateTls13Protection(const TWireloTlsCipherSuiteParams& params,
                                                                  const TBytes& trafficSecret);
// Key update (RFC 8446 section 7.2): "traffic upd" of the old secret.
TBytes Tls13NextTrafficSecret(TWireloCryptoHashAlgorithm algorithm, const TBytes& trafficSecret);

// The value without its leading zero bytes, counted in constant time (secret values too).
TBytes WithoutLeadingZeros(const TBytes& value);

// The (EC)DHE result of our private key and the peer's value for an offered group:
// X25519, or the X coordinate of ECDH on P-256 or P-384. Another group: "Unsupported TLS
// ECDHE group" (47); invalid values raise the crypto library's errors.
TBytes GroupSharedSecret(uint16_t group, const TBytes& privateKey, const TBytes& peerPublic);

// ---- TLS 1.0 to 1.2 key schedule ----

// What the server sent for its key exchange, and the client's own ephemeral key.
struct TWireloTlsKeyExchangeInput {
    uint16_t Group = 0;          // ECDHE: 29 X25519, 23 P-256, 24 P-384
    TBytes ClientPrivateKey;     // ECDHE: the client's ephemeral private key
    TBytes ServerPublic;         // ECDHE: the server's point; DHE: Ys
    TBytes DhPrime;              // DHE: p
    TBytes DhGenerator;          // DHE: g
    TWireloTlsKeyExchangeInput() = default;
    TWireloTlsKeyExchangeInput(const TWireloTlsKeyExchangeInput&) = delete;
    TWireloTlsKeyExchangeInput& operator=(const TWireloTlsKeyExchangeInput&) = delete;
    TWireloTlsKeyExchangeInput(TWireloTlsKeyExchangeInput&&) noexcept = default;
    // Wipes this record's private key before it takes the other's.
    TWireloTlsKeyExchangeInput& operator=(TWireloTlsKeyExchangeInput&&) noexcept;
    // Wipes the client's private key.
    ~TWireloTlsKeyExchangeInput();
};

struct TWireloTlsPremaster {
    TBytes Secret;        // the premaster secret
    TBytes ClientPublic;  // DHE: g^x mod p without leading zeros; empty otherwise
    TWireloTlsPremaster() = default;
    TWireloTlsPremaster(const TWireloTlsPremaster&) = delete;
    TWireloTlsPremaster& operator=(const TWireloTlsPremaster&) = delete;
    TWireloTlsPremaster(TWireloTlsPremaster&&) noexcept = default;
    // Wipes this record's own arrays before it takes the other's.
    TWireloTlsPremaster& operator=(TWireloTlsPremaster&&) noexcept;
    ~TWireloTlsPremaster();
};

// The premaster secret for the suite's key exchange: ECDHE or DHE from the input, RSA as
// 48 random bytes starting 03 03 (the caller encrypts it with the peer key).
// Any other exchange: "Unsupported TLS key exchange" (40).
TWireloTlsPremaster ComputePremaster(const TWireloTlsCipherSuiteParams& params,
                                     const TWireloTlsKeyExchangeInput& input);
// 48 bytes: "extended master secret" over the session hash when that extension was
// negotiated (RFC 7627), else "master secret" over client random then server random.
TBytes ComputeMasterSecret(TWireloTlsVersion version, TWireloCryptoHashAlgorithm prfHash, const TBytes& premaster,
                           bool extendedMasterSecret, const TBytes& sessionHash, const TBytes& clientRandom,
                           const TBytes& serverRandom);

// The key block cut into its parts; zero-filled when the record goes.
struct TWireloTlsKeyBlock {
    TBytes ClientMacKey;
    TBytes ServerMacKey;
    TBytes ClientKey;
    TBytes ServerKey;
    TBytes ClientIv;
    TBytes ServerIv;
    TWireloTlsKeyBlock() = default;
    TWireloTlsKeyBlock(const TWireloTlsKeyBlock&) = delete;
    TWireloTlsKeyBlock& operator=(const TWireloTlsKeyBlock&) = delete;
    TWireloTlsKeyBlock(TWireloTlsKeyBlock&&) noexcept = default;
    // Wipes this record's own arrays before it takes the other's.
    TWireloTlsKeyBlock& operator=(TWireloTlsKeyBlock&&) noexcept;
    ~TWireloTlsKeyBlock();
};

// "key expansion" over server random then client random, cut as client MAC key, server
// MAC key, client key, server key, client IV, server IV.
TWireloTlsKeyBlock ComputeKeyBlock(const TWireloTlsCipherSuiteParams& params, const TBytes& masterSecret,
                                   const TBytes& clientRandom, const TBytes& serverRandom);
// 12 bytes of "client finished" or "server finished" over the handshake hash.
TBytes ComputeLegacyFinished(TWireloTlsVersion version, TWireloCryptoHashAlgorithm prfHash,
                             const TBytes& masterSecret, std::string_view label, const TBytes& handshakeHash);

}  // namespace quenvail::crypto::tls
