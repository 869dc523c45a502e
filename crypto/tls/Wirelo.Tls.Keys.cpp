// The handshake transcript and the derivation functions under both key schedules.

#include "crypto/tls/Wirelo.Tls.Keys.h"

#include "crypto/tls/Wirelo.Tls.Keys.Wipe.h"
#include "crypto/tls/Wirelo.Tls.Messages.h"
#include "platform/rtl/Rtl.ByteReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace quenvail::crypto::tls {

namespace {

using HA = TWireloCryptoHashAlgorithm;

constexpr uint8_t kMessageHashType = 254;  // message_hash, RFC 8446 section 4.4.1
constexpr int64_t kTranscriptMinGrowth = 1024;
constexpr int64_t kTranscriptExactAbove = 16777216;  // growth past this is exact
constexpr int64_t kMaxHkdfOutput = 65535;            // the 16-bit length of HkdfLabel
// The longest label or context that a one-byte length prefix can describe.
constexpr std::size_t kMaxVector8 = 255;
constexpr int64_t kMaxByteString = std::numeric_limits<int32_t>::max();
// The trailing space is part of the prefix; without it every derived key would differ from the
// peer's.
constexpr const char* kHkdfLabelPrefix = "tls13 ";

// Runs before PHash, which does not check: a negative length cast to an unsigned size would ask
// for an enormous array.
void CheckPrfLength(int64_t length) {
    if (length < 0) throw EWireloTlsError("Negative TLS PRF output size", alert::kInternalError);
    // Byte arrays of this system hold at most 2^31 - 1 bytes.
    if (length > kMaxByteString) throw EWireloTlsError("TLS PRF output size is out of range", alert::kInternalError);
}

// P_hash (RFC 5246 section 5): HMAC(secret, A(i) + labelAndSeed) for i = 1, 2, ... cut to
// length, with A(1) = HMAC(secret, labelAndSeed) and A(i+1) = HMAC(secret, A(i)).
TBytes PHash(HA algorithm, const TBytes& secret, const TBytes& labelAndSeed, int64_t length) {
    TBytes output(static_cast<std::size_t>(length));
    TBytes a;
    TBytes block;
    TWipeBytesOnExit wipe(output, a, block);
    // The guard's destructor runs after the return value is formed and could clear an array
    // returned by name, so output leaves through ReleaseGuarded.
    if (length == 0) return ReleaseGuarded(output);
    // One keyed object serves every HMAC below, which relies on Final leaving it ready for a new
    // message under the same key.
    TWireloCryptoHmac hmac(algorithm, secret);
    hmac.Update(labelAndSeed);
    a = hmac.Final();
    int64_t produced = 0;
    for (;;) {
        hmac.Update(a);
        hmac.Update(labelAndSeed);
        WipeBytes(block);
        block = hmac.Final();
        // The last block is cut to what is still missing: 40 bytes from SHA-256 are 32 from the
        // first pass and 8 from the second.
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(block.size()), length - produced);
        std::memcpy(output.data() + produced, block.data(), static_cast<std::size_t>(n));
        produced += n;
        // Leaving here saves computing an A(i+1) that no further block would use.
        if (produced == length) return ReleaseGuarded(output);
        hmac.Update(a);
        TBytes next = hmac.Final();
        // The old A(i) is wiped before the move, which would otherwise free its storage with the
        // value still in it.
        WipeBytes(a);
        a = std::move(next);
    }
}

}  // namespace

// ---- transcript ----

TWireloTlsTranscript::~TWireloTlsTranscript() { Clear(); }

// Any message type is accepted, and only the framing is checked: 14 00 00 0C must be followed by
// exactly 12 bytes. The checks come before anything is stored, so a refused message leaves the
// transcript as it was.
void TWireloTlsTranscript::AddMessage(const TBytes& message) {
    rtl::TByteReader header(message);
    header.U8();
    const uint32_t bodyLength = header.U24BE();
    if (header.Failed()) throw EWireloTlsError("Truncated TLS handshake header", alert::kDecodeError);
    // Catches a cut-off message as well as two messages passed in one array. An empty body is
    // fine: 0E 00 00 00 is a whole message.
    if (bodyLength != header.Remaining())
        throw EWireloTlsError("Invalid TLS handshake message length", alert::kDecodeError);
    Reserve(static_cast<int64_t>(message.size()));
    // The copy writes into storage that already exists and does not grow it, so it must follow
    // Reserve.
    std::copy(message.begin(), message.end(), data_.begin() + length_);
    length_ += static_cast<int32_t>(message.size());
}

void TWireloTlsTranscript::Reserve(int64_t n) {
    // Since length_ never exceeds kMaxLength, the subtraction cannot go negative, whereas adding n
    // first could overflow for a huge n.
    if (n < 0 || n > kMaxLength - length_)
        throw EWireloTlsError("TLS handshake transcript is too large", alert::kDecodeError);
    const int64_t required = length_ + n;
    int64_t capacity = Capacity();
    if (capacity >= required) return;
    capacity = std::max(capacity, kTranscriptMinGrowth);
    // From 1024, a need of 5000 goes through 2048 and 4096 to 8192. A need of 20000000 doubles up
    // to 16777216, and the next step would pass the limit, so the capacity becomes exactly
    // 20000000.
    while (capacity < required) {
        capacity *= 2;
        if (capacity > kTranscriptExactAbove) capacity = required;
    }
    // Fresh storage of the new size, so that the old copy can be wiped.
    TBytes grown(static_cast<std::size_t>(capacity));
    // Only the bytes in use are copied; the rest of the new storage is already zero.
    std::copy_n(data_.begin(), length_, grown.begin());
    WipeBytes(data_);
    data_ = std::move(grown);
}

// The spare capacity past length_ is left out. The whole buffer is hashed on each call and nothing
// is changed, so the algorithm need not be known while messages are being added.
TBytes TWireloTlsTranscript::Hash(TWireloCryptoHashAlgorithm algorithm) const {
    return ComputeHashBuffer(algorithm, data_.data(), length_);
}

TBytes TWireloTlsTranscript::HashMd5Sha1() const { return ConcatBytes(Hash(HA::haMD5), Hash(HA::haSHA1)); }

void TWireloTlsTranscript::ReplaceWithMessageHash(TWireloCryptoHashAlgorithm algorithm) {
    // Built before the old messages go, so that a failure leaves them in place.
    const TBytes message = BuildHandshakeMessage(kMessageHashType, Hash(algorithm));
    // At this point the transcript should hold just the first ClientHello; the HelloRetryRequest
    // is added afterwards like any other message. With SHA-256 the replacement is FE 00 00 20 and
    // the 32-byte digest, 36 bytes in all.
    Clear();
    AddMessage(message);
}

void TWireloTlsTranscript::Clear() {
    WipeBytes(data_);  // the whole capacity: data_ is as long as its storage
    length_ = 0;
}

// A separate copy, which this class does not wipe.
TBytes TWireloTlsTranscript::Bytes() const { return TBytes(data_.begin(), data_.begin() + length_); }

// ---- byte strings ----

int32_t HashLength(TWireloCryptoHashAlgorithm algorithm) { return HashDigestSize(algorithm); }

TBytes AsciiBytes(std::string_view text) {
    TBytes bytes(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast must come before the comparison: where char is signed, the byte C3 is negative
        // and would never reach 128.
        const auto c = static_cast<uint8_t>(text[i]);
        if (c >= 128) throw EWireloTlsError("TLS label is not ASCII", alert::kInternalError);
        bytes[i] = c;
    }
    return bytes;
}

TBytes ConcatBytes(const TBytes& a, const TBytes& b) {
    // Subtracting on the right keeps the test itself from overflowing.
    if (static_cast<int64_t>(a.size()) > kMaxByteString - static_cast<int64_t>(b.size()))
        throw EWireloTlsError("TLS byte string size overflow", alert::kInternalError);
    // Sized once: a grown vector would leave an unwiped copy of a secret behind.
    TBytes joined(a.size() + b.size());
    std::copy(a.begin(), a.end(), joined.begin());
    std::copy(b.begin(), b.end(), joined.begin() + static_cast<std::ptrdiff_t>(a.size()));
    return joined;
}

// ---- TLS 1.3 ----

TBytes HkdfExpandLabel(TWireloCryptoHashAlgorithm algorithm, const TBytes& secret, std::string_view label,
                       const TBytes& context, int64_t length) {
    if (length < 0 || length > kMaxHkdfOutput)
        throw EWireloTlsError("TLS 1.3 HKDF output size is out of range", alert::kInternalError);
    // HKDF can expand to at most 255 blocks, which is 8160 bytes for SHA-256 and 16320 for
    // SHA-512, so this limit bites before the 16-bit one.
    if (length > 255 * static_cast<int64_t>(HashLength(algorithm)))
        throw EWireloTlsError("TLS 1.3 HKDF output is too long", alert::kInternalError);
    if (context.size() > kMaxVector8) throw EWireloTlsError("TLS 1.3 HKDF context is too long", alert::kInternalError);
    const TBytes fullLabel = ConcatBytes(AsciiBytes(kHkdfLabelPrefix), AsciiBytes(label));
    // The prefix takes 6 bytes, which leaves 249 for the label.
    if (fullLabel.size() > kMaxVector8) throw EWireloTlsError("TLS 1.3 HKDF label is too long", alert::kInternalError);
    // For the label "key", 16 bytes and no context, the result is 00 10, then 09 and the nine
    // characters of "tls13 key", then 00. An empty context still writes its length byte.
    TWireloTlsWriter hkdfLabel;
    hkdfLabel.WriteUInt16(static_cast<uint16_t>(length));
    hkdfLabel.WriteVector8(fullLabel);
    hkdfLabel.WriteVector8(context);
    return HkdfExpand(algorithm, secret, hkdfLabel.TakeBytes(), length);
}

TBytes DeriveSecret(TWireloCryptoHashAlgorithm algorithm, const TBytes& secret, std::string_view label,
                    const TBytes& transcriptHash) {
    const int32_t hashLength = HashLength(algorithm);
    // Both size checks catch a secret or digest made with another hash, such as SHA-256 values
    // under a SHA-384 suite. HkdfExpandLabel alone would accept them and give wrong keys.
    if (static_cast<int64_t>(secret.size()) != hashLength)
        throw EWireloTlsError("TLS 1.3 secret has the wrong size", alert::kInternalError);
    if (static_cast<int64_t>(transcriptHash.size()) != hashLength)
        throw EWireloTlsError("TLS 1.3 transcript hash has the wrong size", alert::kInternalError);
    return HkdfExpandLabel(algorithm, secret, label, transcriptHash, hashLength);
}

// baseKey is the handshake traffic secret of the side that sends the Finished, so the same
// function makes the client's value and the one expected from the server.
TBytes ComputeFinishedVerifyData(TWireloCryptoHashAlgorithm algorithm, const TBytes& baseKey,
                                 const TBytes& transcriptHash) {
    const int32_t hashLength = HashLength(algorithm);
    if (static_cast<int64_t>(baseKey.size()) != hashLength)
        throw EWireloTlsError("TLS 1.3 traffic secret has the wrong size", alert::kInternalError);
    if (static_cast<int64_t>(transcriptHash.size()) != hashLength)
        throw EWireloTlsError("TLS 1.3 transcript hash has the wrong size", alert::kInternalError);
    TBytes finishedKey = HkdfExpandLabel(algorithm, baseKey, "finished", TBytes(), hashLength);
    TWipeBytesOnExit wipe(finishedKey);
    return ComputeHmac(algorithm, finishedKey, transcriptHash);
}

// ---- TLS 1.0 to 1.2 ----

TBytes TlsPrfHash(TWireloCryptoHashAlgorithm algorithm, const TBytes& secret, std::string_view label,
                  const TBytes& seed, int64_t length) {
    CheckPrfLength(length);
    TBytes labelAndSeed = ConcatBytes(AsciiBytes(label), seed);  // the seed may hold the randoms
    TWipeBytesOnExit wipe(labelAndSeed);
    return PHash(algorithm, secret, labelAndSeed, length);
}

TBytes TlsPrfLegacy(const TBytes& secret, std::string_view label, const TBytes& seed, int64_t length) {
    CheckPrfLength(length);
    TBytes labelAndSeed;
    TBytes first;
    TBytes second;
    TBytes md5;
    TBytes sha1;
    TWipeBytesOnExit wipe(labelAndSeed, first, second, md5, sha1);
    labelAndSeed = ConcatBytes(AsciiBytes(label), seed);
    // Halves of (length + 1) / 2 bytes: of an odd-length secret both take the middle byte.
    const auto half = static_cast<std::ptrdiff_t>((secret.size() + 1) / 2);
    // A secret of 5 bytes gives half = 3: first takes bytes 0 to 2 and second bytes 2 to 4. The
    // usual 48 bytes split into 24 and 24 without overlap.
    first.assign(secret.begin(), secret.begin() + half);
    second.assign(secret.end() - half, secret.end());
    // Both streams run to the full length, whatever their block sizes, so that the XOR below finds
    // a partner for each byte.
    md5 = PHash(HA::haMD5, first, labelAndSeed, length);
    sha1 = PHash(HA::haSHA1, second, labelAndSeed, length);
    // The result goes back in the MD5 half, so that no further array holds it.
    for (std::size_t i = 0; i < md5.size(); ++i) md5[i] = static_cast<uint8_t>(md5[i] ^ sha1[i]);
    return ReleaseGuarded(md5);
}

TBytes TlsPrf(TWireloTlsVersion version, TWireloCryptoHashAlgorithm prfHash, const TBytes& secret,
              std::string_view label, const TBytes& seed, int64_t length) {
    // prfHash counts only under TLS 1.2; the older versions always use the MD5 and SHA-1 pair. TLS
    // 1.3 ends in the error, as it derives through HKDF.
    switch (version) {
        case TWireloTlsVersion::tvTls12: return TlsPrfHash(prfHash, secret, label, seed, length);
        case TWireloTlsVersion::tvTls11:
        case TWireloTlsVersion::tvTls10: return TlsPrfLegacy(secret, label, seed, length);
        default: throw EWireloTlsError("Invalid legacy TLS PRF version", alert::kInternalError);
    }
}

TBytes TlsHandshakeHash(TWireloTlsVersion version, TWireloCryptoHashAlgorithm prfHash,
                        const TWireloTlsTranscript& transcript) {
    // The cases must stay in step with TlsPrf, since a Finished value needs both for the same
    // version. The hash is 36 bytes long under TLS 1.0 and 1.1, and one digest of prfHash under
    // 1.2.
    switch (version) {
        case TWireloTlsVersion::tvTls12: return transcript.Hash(prfHash);
        case TWireloTlsVersion::tvTls11:
        case TWireloTlsVersion::tvTls10: return transcript.HashMd5Sha1();
        default: throw EWireloTlsError("Invalid legacy transcript version", alert::kInternalError);
    }
}

}  // namespace quenvail::crypto::tls
