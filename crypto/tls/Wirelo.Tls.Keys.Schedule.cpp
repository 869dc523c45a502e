// The key schedules of TLS 1.3 (RFC 8446 section 7.1) and TLS 1.0 to 1.2 (RFC 5246
// sections 6.3 and 8.1, RFC 7627), as steps the client calls, and the records that carry
// their results.

#include "crypto/tls/Wirelo.Tls.Keys.h"

#include "crypto/Wirelo.Crypto.Declassify.h"
#include "crypto/tls/Wirelo.Tls.Keys.Wipe.h"

#include <utility>

namespace quenvail::crypto::tls {

namespace {

using HA = TWireloCryptoHashAlgorithm;

// The client's private exponent has this size whatever the length of DhPrime: 256 random bits even
// for a 2048-bit p.
constexpr int64_t kDheExponentLength = 32;
constexpr int64_t kRsaPremasterLength = 48;
constexpr int64_t kMasterSecretLength = 48;
constexpr int64_t kLegacyFinishedLength = 12;

// One hash length of zero bytes, 32 for SHA-256 and 48 for SHA-384. The schedule feeds it in
// wherever it has no real input: both arguments of the first extraction and the key material of
// the master secret.
TBytes Zeros(HA algorithm) { return TBytes(static_cast<std::size_t>(HashLength(algorithm))); }

// The transcript hash of no messages. An empty array would not do in its place, because
// DeriveSecret refuses a hash that is not exactly one digest long.
TBytes EmptyHash(HA algorithm) { return ComputeHash(algorithm, TBytes()); }

// The "derived" secret that salts the next extraction of the schedule.
TBytes DerivedSalt(HA algorithm, const TBytes& secret) {
    return DeriveSecret(algorithm, secret, "derived", EmptyHash(algorithm));
}

// The two secrets differ only by label, so swapping the labels would leave each side reading with
// the key it should write with. A secret or hash of the wrong size raises alert 80 in
// DeriveSecret.
TWireloTlsTrafficSecrets TrafficSecretPair(HA algorithm, const TBytes& secret, std::string_view clientLabel,
                                           std::string_view serverLabel, const TBytes& transcriptHash) {
    TWireloTlsTrafficSecrets secrets;
    secrets.Client = DeriveSecret(algorithm, secret, clientLabel, transcriptHash);
    secrets.Server = DeriveSecret(algorithm, secret, serverLabel, transcriptHash);
    return secrets;
}

// Whether every byte is zero, read in full; only the verdict is made public.
bool IsAllZero(const TBytes& bytes) {
    // The OR collects every bit without an early exit, so the time taken does not show where the
    // first nonzero byte stands. An empty array counts as all zero.
    uint8_t any = 0;
    for (uint8_t b : bytes) any = static_cast<uint8_t>(any | b);
    return Declassify(any) == 0;
}


// ClientPublic stays empty, since the ephemeral key was made before this call. Unlike the DHE
// value, the shared secret keeps any leading zero bytes, as TLS requires for ECDHE.
TWireloTlsPremaster EcdhePremaster(const TWireloTlsKeyExchangeInput& input) {
    TWireloTlsPremaster premaster;
    premaster.Secret = GroupSharedSecret(input.Group, input.ClientPrivateKey, input.ServerPublic);
    return premaster;
}

// x random (never zero), the client's public value g^x mod p and the shared value
// Ys^x mod p, both without leading zeros.
TWireloTlsPremaster DhePremaster(const TWireloTlsKeyExchangeInput& input) {
    TWireloTlsPremaster premaster;
    TBytes exponent;
    TBytes shared;
    // The guard is set up while both arrays are still empty, so a throw from any later step also
    // wipes whatever they hold by then.
    TWipeBytesOnExit wipe(exponent, shared);
    // A zero exponent would make both powers equal to 1 and the premaster secret known to
    // everyone, so the draw is repeated. The previous draw is wiped first, because the assignment
    // would otherwise release it as it stands.
    do {
        WipeBytes(exponent);
        exponent = GenerateRandomBytes(kDheExponentLength);
    } while (IsAllZero(exponent));
    premaster.ClientPublic = WithoutLeadingZeros(ModPowSecret(input.DhGenerator, exponent, input.DhPrime));
    shared = ModPowSecret(input.ServerPublic, exponent, input.DhPrime);
    // TLS up to 1.2 strips the leading zeros of a DHE secret before using it as premaster. The
    // untrimmed value stays in the guarded array and is wiped on return.
    premaster.Secret = WithoutLeadingZeros(shared);
    // Nothing is left after trimming only when the shared value is 0, as for a server value that
    // is a multiple of p.
    if (premaster.Secret.empty()) throw EWireloTlsError("Invalid TLS DHE shared secret", alert::kIllegalParameter);
    return premaster;
}

// 48 random bytes behind the version the ClientHello offered.
TWireloTlsPremaster RsaPremaster() {
    TWireloTlsPremaster premaster;
    premaster.Secret = GenerateRandomBytes(kRsaPremasterLength);
    // The version is fixed and not taken from the negotiated one: a TLS 1.0 connection also sends
    // 03 03. Servers compare these two bytes with the version in the ClientHello to notice a
    // downgrade, so writing the negotiated version here could make them refuse the handshake. The
    // other 46 bytes stay random.
    const uint16_t offered = TlsVersionToWire(TWireloTlsVersion::tvTls12);
    premaster.Secret[0] = static_cast<uint8_t>(offered >> 8);
    premaster.Secret[1] = static_cast<uint8_t>(offered);
    return premaster;
}

}  // namespace

// The value without its leading zero bytes. They are counted over the whole array with
// masks; only the count, which the result's length shows anyway, is made public.
TBytes WithoutLeadingZeros(const TBytes& value) {
    uint32_t leading = 0;
    uint32_t stillZero = 1;
    for (uint8_t b : value) {
        // For b = 0 the subtraction wraps to FFFFFFFF, whose top bit gives 1; for b = 5 it gives
        // 4, whose top bit is 0. Once stillZero has dropped to 0 the AND keeps it there, so later
        // zeros do not count: 00 00 07 00 gives 2 and the result 07 00. An all-zero value gives an
        // empty array.
        stillZero &= (static_cast<uint32_t>(b) - 1u) >> 31;  // 1 for a zero byte
        leading += stillZero;
    }
    const auto count = static_cast<std::ptrdiff_t>(Declassify(leading));
    return TBytes(value.begin() + count, value.end());
}

// Each group the client offers needs a case here; one that is missing would fail only when a
// server picks it.
TBytes GroupSharedSecret(uint16_t code, const TBytes& privateKey, const TBytes& peerPublic) {
    switch (code) {
        case group::kX25519: return X25519SharedSecret(privateKey, peerPublic);
        case group::kSecp256r1:
        case group::kSecp384r1: return EcdhSharedSecret(GroupCurve(code), privateKey, peerPublic);
        default: throw EWireloTlsError("Unsupported TLS ECDHE group", alert::kIllegalParameter);
    }
}

// ---- result records ----

using TTrafficKeysMembers = TSecretMembers<&TWireloTlsTrafficKeys::Key, &TWireloTlsTrafficKeys::Iv>;
using TTrafficSecretsMembers = TSecretMembers<&TWireloTlsTrafficSecrets::Client, &TWireloTlsTrafficSecrets::Server>;
using TPremasterMembers = TSecretMembers<&TWireloTlsPremaster::Secret, &TWireloTlsPremaster::ClientPublic>;
using TKeyBlockMembers =
    TSecretMembers<&TWireloTlsKeyBlock::ClientMacKey, &TWireloTlsKeyBlock::ServerMacKey, &TWireloTlsKeyBlock::ClientKey,
                   &TWireloTlsKeyBlock::ServerKey, &TWireloTlsKeyBlock::ClientIv, &TWireloTlsKeyBlock::ServerIv>;

// The member list above drives both the wipe and the move-assignment, so a field added to this
// record must be added there too, or it would be neither wiped nor carried over.
TWireloTlsTrafficKeys::~TWireloTlsTrafficKeys() { TTrafficKeysMembers::Wipe(*this); }
// Assigning a record to itself changes nothing; without that test the wipe would destroy the keys
// about to be moved.
TWireloTlsTrafficKeys& TWireloTlsTrafficKeys::operator=(TWireloTlsTrafficKeys&& other) noexcept {
    return TTrafficKeysMembers::MoveAssign(*this, other);
}

TWireloTlsTrafficSecrets::~TWireloTlsTrafficSecrets() { TTrafficSecretsMembers::Wipe(*this); }
TWireloTlsTrafficSecrets& TWireloTlsTrafficSecrets::operator=(TWireloTlsTrafficSecrets&& other) noexcept {
    return TTrafficSecretsMembers::MoveAssign(*this, other);
}

// ClientPublic is no secret but is on the list as well, because move-assignment carries over only
// what is listed.
TWireloTlsPremaster::~TWireloTlsPremaster() { TPremasterMembers::Wipe(*this); }
TWireloTlsPremaster& TWireloTlsPremaster::operator=(TWireloTlsPremaster&& other) noexcept {
    return TPremasterMembers::MoveAssign(*this, other);
}

using TKeyExchangeInputMembers = TSecretMembers<&TWireloTlsKeyExchangeInput::ClientPrivateKey>;

TWireloTlsKeyExchangeInput::~TWireloTlsKeyExchangeInput() { TKeyExchangeInputMembers::Wipe(*this); }
TWireloTlsKeyExchangeInput& TWireloTlsKeyExchangeInput::operator=(TWireloTlsKeyExchangeInput&& other) noexcept {
    return TKeyExchangeInputMembers::MoveAssign(*this, other);
}

TWireloTlsKeyBlock::~TWireloTlsKeyBlock() { TKeyBlockMembers::Wipe(*this); }
TWireloTlsKeyBlock& TWireloTlsKeyBlock::operator=(TWireloTlsKeyBlock&& other) noexcept {
    return TKeyBlockMembers::MoveAssign(*this, other);
}

// ---- TLS 1.3 ----

TBytes Tls13HandshakeSecret(TWireloCryptoHashAlgorithm algorithm, const TBytes& sharedSecret) {
    // Without a pre-shared key both the salt and the key material are zeros, so the early secret
    // is a constant for each hash. The connection's own secrecy enters only with sharedSecret in
    // the last extraction.
    const TBytes zeros = Zeros(algorithm);
    TBytes earlySecret = HkdfExtract(algorithm, zeros, zeros);
    TBytes derived;
    TWipeBytesOnExit wipe(earlySecret, derived);
    derived = DerivedSalt(algorithm, earlySecret);
    // The salt comes first and the key material second; swapping them gives a different secret.
    // The caller owns the result and still has to wipe sharedSecret.
    return HkdfExtract(algorithm, derived, sharedSecret);
}

// These secrets serve twice: Tls13TrafficKeys turns them into record keys, and
// ComputeFinishedVerifyData takes them as the base key of the Finished messages.
TWireloTlsTrafficSecrets Tls13HandshakeTrafficSecrets(TWireloCryptoHashAlgorithm algorithm,
                                                      const TBytes& handshakeSecret, const TBytes& transcriptHash) {
    return TrafficSecretPair(algorithm, handshakeSecret, "c hs traffic", "s hs traffic", transcriptHash);
}

TBytes Tls13MasterSecret(TWireloCryptoHashAlgorithm algorithm, const TBytes& handshakeSecret) {
    // This has the shape of the handshake step, but with zeros as key material: nothing new
    // enters, and the master secret depends on the handshake secret alone.
    TBytes derived = DerivedSalt(algorithm, handshakeSecret);
    TWipeBytesOnExit wipe(derived);
    return HkdfExtract(algorithm, derived, Zeros(algorithm));
}

// The hash must be taken before the client's own Finished is added to the transcript, or the keys
// will not match the server's.
TWireloTlsTrafficSecrets Tls13ApplicationTrafficSecrets(TWireloCryptoHashAlgorithm algorithm,
                                                        const TBytes& masterSecret, const TBytes& transcriptHash) {
    return TrafficSecretPair(algorithm, masterSecret, "c ap traffic", "s ap traffic", transcriptHash);
}

namespace {
// A traffic secret is one hash long; an empty (already wiped) one must not give keys.
void CheckTrafficSecret(TWireloCryptoHashAlgorithm algorithm, const TBytes& trafficSecret) {
    // HkdfExpandLabel does not look at the size of its secret, so the callers that bypass
    // DeriveSecret need this test.
    if (static_cast<int64_t>(trafficSecret.size()) != HashLength(algorithm))
        throw EWireloTlsError("TLS 1.3 traffic secret has the wrong size", alert::kInternalError);
}
}  // namespace

// Key and IV come from the same secret and are kept apart by their labels. A suite with KeyLength
// 16 and FixedIvLength 12 gets arrays of 16 and 12 bytes.
TWireloTlsTrafficKeys Tls13TrafficKeys(const TWireloTlsCipherSuiteParams& params, const TBytes& trafficSecret) {
    CheckTrafficSecret(params.PrfHash, trafficSecret);
    TWireloTlsTrafficKeys keys;
    keys.Key = HkdfExpandLabel(params.PrfHash, trafficSecret, "key", TBytes(), params.KeyLength);
    keys.Iv = HkdfExpandLabel(params.PrfHash, trafficSecret, "iv", TBytes(), params.FixedIvLength);
    return keys;
}

std::unique_ptr<TWireloTlsRecordProtection> CreateTls13Protection(const TWireloTlsCipherSuiteParams& params,
                                                                  const TBytes& trafficSecret) {
    // The local record wipes its arrays when this function returns. TLS 1.3 derives only a key and
    // an IV, hence the empty last argument.
    const TWireloTlsTrafficKeys keys = Tls13TrafficKeys(params, trafficSecret);
    return std::make_unique<TWireloTlsRecordProtection>(TWireloTlsVersion::tvTls13, params, keys.Key, keys.Iv,
                                                        TBytes());
}

// The result is again one hash long, so it can feed CreateTls13Protection and the next update. The
// step cannot be run backwards, so wiping the old secret protects the earlier traffic.
TBytes Tls13NextTrafficSecret(TWireloCryptoHashAlgorithm algorithm, const TBytes& trafficSecret) {
    CheckTrafficSecret(algorithm, trafficSecret);
    return HkdfExpandLabel(algorithm, trafficSecret, "traffic upd", TBytes(), HashLength(algorithm));
}

// ---- TLS 1.0 to 1.2 ----

TWireloTlsPremaster ComputePremaster(const TWireloTlsCipherSuiteParams& params,
                                     const TWireloTlsKeyExchangeInput& input) {
    // RSA does not read the input at all, while the other two depend on the fields for their
    // exchange being filled in.
    switch (params.KeyExchange) {
        case TWireloTlsKeyExchange::kxEcdhe: return EcdhePremaster(input);
        case TWireloTlsKeyExchange::kxDhe: return DhePremaster(input);
        case TWireloTlsKeyExchange::kxRsa: return RsaPremaster();
        default: throw EWireloTlsError("Unsupported TLS key exchange", alert::kHandshakeFailure);
    }
}

TBytes ComputeMasterSecret(TWireloTlsVersion version, TWireloCryptoHashAlgorithm prfHash, const TBytes& premaster,
                           bool extendedMasterSecret, const TBytes& sessionHash, const TBytes& clientRandom,
                           const TBytes& serverRandom) {
    // The randoms are not used on this path: the session hash already covers them through the
    // hello messages.
    if (extendedMasterSecret)
        return TlsPrf(version, prfHash, premaster, "extended master secret", sessionHash, kMasterSecretLength);
    // Client random comes first here, while ComputeKeyBlock puts the server's first. Mixing up the
    // two orders gives keys the server does not share.
    TBytes randoms = ConcatBytes(clientRandom, serverRandom);
    TWipeBytesOnExit wipe(randoms);
    return TlsPrf(version, prfHash, premaster, "master secret", randoms, kMasterSecretLength);
}

TWireloTlsKeyBlock ComputeKeyBlock(const TWireloTlsCipherSuiteParams& params, const TBytes& masterSecret,
                                   const TBytes& clientRandom, const TBytes& serverRandom) {
    // A negative size would move the offset in take backwards. Zero is allowed and gives empty
    // arrays, as for the MAC keys of an AEAD suite.
    if (params.MacKeyLength < 0 || params.KeyLength < 0 || params.FixedIvLength < 0)
        throw EWireloTlsError("TLS key block sizes are invalid", alert::kInternalError);
    // Widening before the addition keeps the sum from overflowing 32 bits. Sizes of 20, 16 and 16
    // give 52 bytes a side and a block of 104.
    const int64_t perSide = int64_t(params.MacKeyLength) + params.KeyLength + params.FixedIvLength;
    TBytes randoms;
    TBytes block;
    TWipeBytesOnExit wipe(randoms, block);
    randoms = ConcatBytes(serverRandom, clientRandom);
    block = TlsPrf(params.Version, params.PrfHash, masterSecret, "key expansion", randoms, 2 * perSide);
    std::ptrdiff_t offset = 0;
    // Each call continues where the last one stopped, so the order of the calls below is the
    // layout of the block. With sizes 0, 16 and 4 the client key is bytes 0 to 15, the server key
    // 16 to 31, and the IVs 32 to 35 and 36 to 39. The six parts use up the 2 * perSide bytes
    // exactly.
    const auto take = [&](int32_t count) {
        TBytes part(block.begin() + offset, block.begin() + offset + count);
        offset += count;
        return part;
    };
    TWireloTlsKeyBlock keys;
    keys.ClientMacKey = take(params.MacKeyLength);
    keys.ServerMacKey = take(params.MacKeyLength);
    keys.ClientKey = take(params.KeyLength);
    keys.ServerKey = take(params.KeyLength);
    keys.ClientIv = take(params.FixedIvLength);
    keys.ServerIv = take(params.FixedIvLength);
    return keys;
}

// handshakeHash comes from TlsHandshakeHash for the same version and hash, taken before the
// Finished message in question joins the transcript. The server's Finished therefore covers the
// client's when the client sends first.
TBytes ComputeLegacyFinished(TWireloTlsVersion version, TWireloCryptoHashAlgorithm prfHash, const TBytes& masterSecret,
                             std::string_view label, const TBytes& handshakeHash) {
    return TlsPrf(version, prfHash, masterSecret, label, handshakeHash, kLegacyFinishedLength);
}

}  // namespace quenvail::crypto::tls
