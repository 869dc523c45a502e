// Record protection: creation, the checks shared by every suite, the dispatch to the CBC
// and AEAD halves (Wirelo.Tls.RecordLayer.Cbc.cpp, Wirelo.Tls.RecordLayer.Aead.cpp), the
// per-record nonce and the sequence number.

#include "crypto/tls/Wirelo.Tls.RecordLayer.h"

#include "crypto/tls/Wirelo.Tls.RecordLayer.Support.h"

#include <cstring>
#include <limits>

namespace quenvail::crypto::tls {

using namespace recordlayer;

namespace recordlayer {

void TruncateWiped(TBytes& bytes, std::size_t count) {
    // A count at or beyond the current size leaves the array as it is, so this never grows it.
    // UnprotectCbc relies on it to cut the MAC and padding off a decrypted block.
    if (count >= bytes.size()) return;
    // The wipe has to come before the resize: afterwards the dropped bytes lie beyond size() but
    // may still sit in the array's storage.
    SecureZero(bytes.data() + count, bytes.size() - count);
    bytes.resize(count);
}

TBytes FrameRecord(uint8_t contentType, uint16_t recordVersion, std::initializer_list<std::span<const uint8_t>> parts) {
    std::size_t length = 0;
    for (const auto& part : parts) length += part.size();
    // The header has two bytes for the length; 65536 would go out as 00 00 and the receiver would
    // lose the record boundary.
    if (length > 0xFFFF) throw EWireloTlsError("TLS record fragment is too large", alert::kRecordOverflow);
    TBytes record(kHeaderLength + length);
    record[0] = contentType;
    record[1] = uint8_t(recordVersion >> 8);
    record[2] = uint8_t(recordVersion);
    record[3] = uint8_t(length >> 8);
    record[4] = uint8_t(length);
    // For a 16-byte IV and 32 bytes of ciphertext the length is 48 and the record 53 bytes; at
    // moves from 5 to 21 to 53.
    std::size_t at = kHeaderLength;
    for (const auto& part : parts) {
        // An empty part may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (!part.empty()) std::memcpy(record.data() + at, part.data(), part.size());
        at += part.size();
    }
    return record;
}

}  // namespace recordlayer

TWireloTlsRecordProtection::TWireloTlsRecordProtection(TWireloTlsVersion version,
                                                       const TWireloTlsCipherSuiteParams& params, const TBytes& key,
                                                       const TBytes& iv, const TBytes& macKey)
    : version_(version), params_(params) {
    // Every size is checked before any cipher is made.
    if (version != params.Version) throw EWireloTlsError("TLS cipher version mismatch", alert::kInternalError);
    if (int64_t(key.size()) != params.KeyLength)
        throw EWireloTlsError("TLS traffic key has the wrong size", alert::kInternalError);
    if (int64_t(iv.size()) != params.FixedIvLength)
        throw EWireloTlsError("TLS traffic IV has the wrong size", alert::kInternalError);
    if (params.IsCbc) {
        if (int64_t(macKey.size()) != params.MacKeyLength)
            throw EWireloTlsError("TLS traffic MAC key has the wrong size", alert::kInternalError);
    } else if (!macKey.empty()) {
        throw EWireloTlsError("TLS AEAD traffic has an unexpected MAC key", alert::kInternalError);
    }
    // The copies stay in locals until nothing can fail, so that a failure wipes them.
    TBytes ivCopy = iv, macKeyCopy = macKey;
    // When a constructor throws, the destructor of its object does not run, so keys already stored
    // in the members would miss the wipe there.
    const TWipeBytesOnExit wipe(ivCopy, macKeyCopy);
    cipher_ = std::make_unique<TWireloCryptoCipher>(
        params.Cipher, params.IsCbc ? TWireloCryptoCipherMode::cmCBC : TWireloCryptoCipherMode::cmAEAD, key);
    if (params.IsCbc) {
        // ProtectCbc and UnprotectCbc take remainders by this size and copy whole blocks of it, so
        // zero or a size other than the cipher's must not get past here.
        if (params.BlockSize < 1 || params.BlockSize != cipher_->BlockSize())
            throw EWireloTlsError("TLS CBC block size mismatch", alert::kInternalError);
        mac_ = std::make_unique<TWireloCryptoHmac>(params.MacHash, macKeyCopy);
    }
    staticIv_ = std::move(ivCopy);
    macKey_ = std::move(macKeyCopy);
}

TWireloTlsRecordProtection::~TWireloTlsRecordProtection() {
    WipeBytes(staticIv_);
    WipeBytes(macKey_);
}

TBytes TWireloTlsRecordProtection::BuildNonce() const {
    // Keeps the tail pointer below from landing in front of the buffer.
    if (staticIv_.size() < 8) throw EWireloTlsError("TLS traffic IV is too short", alert::kInternalError);
    TBytes nonce = staticIv_;
    uint8_t sequence[8];
    PutUInt64BE(sequenceNumber_, sequence, 0);
    uint8_t* tail = nonce.data() + nonce.size() - 8;
    // With a 12-byte IV, bytes 0 to 3 stay as they are and bytes 4 to 11 take the number; for
    // record 1 only the last byte changes. The nonce is unique only as long as the number moves on
    // after each record.
    for (std::size_t i = 0; i < 8; ++i) tail[i] ^= sequence[i];
    return nonce;
}

// Only the low 16 bits of length are written, so ComputeMac refuses longer data before calling
// this. Record 1 with type 23, version 0x0303 and 5 bytes gives seven zero bytes, then 01 17 03 03
// 00 05.
TBytes TWireloTlsRecordProtection::SequenceHeader(uint8_t contentType, uint16_t version, std::size_t length) const {
    TBytes header(13);
    PutUInt64BE(sequenceNumber_, header.data(), 0);
    header[8] = contentType;
    header[9] = uint8_t(version >> 8);
    header[10] = uint8_t(version);
    header[11] = uint8_t(length >> 8);
    header[12] = uint8_t(length);
    return header;
}

namespace testhooks {
// Leaves sequenceExhausted_ alone, so a direction that has run out stays closed whatever number is
// set.
void SetRecordSequenceNumber(TWireloTlsRecordProtection& protection, uint64_t value) {
    protection.sequenceNumber_ = value;
}
}  // namespace testhooks

// The flag is needed because the counter stays at its maximum instead of wrapping to 0, and the
// number alone could not tell whether that last value has been used.
void TWireloTlsRecordProtection::AdvanceSequence() {
    // The last number is used once; after it the direction refuses every record.
    if (sequenceNumber_ == std::numeric_limits<uint64_t>::max())
        sequenceExhausted_ = true;
    else
        ++sequenceNumber_;
}

void TWireloTlsRecordProtection::Protect(TBytes& record, uint8_t contentType, const TBytes& plaintext) {
    if (sequenceExhausted_) throw EWireloTlsError("TLS record sequence exhausted", alert::kInternalError);
    if (!IsProtectedContentType(contentType))
        throw EWireloTlsError("Invalid protected TLS content type", alert::kInternalError);
    if (plaintext.size() > kMaxPlaintext)
        throw EWireloTlsError("TLS plaintext record is too large", alert::kRecordOverflow);
    // Built apart from record, which may be the same array as plaintext and is still being read; a
    // failure leaves the caller's array untouched.
    TBytes result;
    if (params_.IsCbc)
        result = ProtectCbc(contentType, plaintext);
    else if (version_ == TWireloTlsVersion::tvTls13)
        result = ProtectTls13(contentType, plaintext);
    else if (version_ != TWireloTlsVersion::tvTls12)
        throw EWireloTlsError("TLS record protection has no version", alert::kInternalError);
    else
        result = ProtectTls12Aead(contentType, plaintext);
    // Moves on only once the record is complete, since its MAC or nonce is computed from the
    // current number. The first record uses 0.
    AdvanceSequence();
    // The caller may have passed its plaintext as the record too: those bytes go wiped.
    WipeBytes(record);
    record = std::move(result);
}

void TWireloTlsRecordProtection::Unprotect(uint8_t contentType, uint16_t recordVersion, const TBytes& fragment,
                                           uint8_t& innerType, TBytes& plaintext) {
    TBytes result;
    // UnprotectCbc decrypts into this array before it checks the MAC, so on a failure it can hold
    // unauthenticated plaintext that must be wiped.
    const TWipeBytesOnExit wipe(result);
    // Only the TLS 1.3 path receives this by reference and can replace it; for the other suites
    // the outer type is the real one.
    uint8_t type = contentType;
    try {
        UnprotectInto(contentType, recordVersion, fragment, type, result);
    } catch (...) {
        // A failed record leaves no plaintext behind, not even the caller's old bytes.
        WipeBytes(plaintext);
        innerType = 0;
        throw;
    }
    // The old bytes go only now: the caller may have passed the fragment itself.
    WipeBytes(plaintext);
    plaintext = std::move(result);
    innerType = type;
}

void TWireloTlsRecordProtection::UnprotectInto(uint8_t contentType, uint16_t recordVersion, const TBytes& fragment,
                                               uint8_t& innerType, TBytes& plaintext) {
    if (sequenceExhausted_) throw EWireloTlsError("TLS record sequence exhausted", alert::kInternalError);
    const uint16_t expectedVersion =
        version_ == TWireloTlsVersion::tvTls13 ? kRecordVersion12 : TlsVersionToWire(version_);
    // Past this check the version that UnprotectCbc puts into its MAC input is the one ProtectCbc
    // uses for the same version_.
    if (recordVersion != expectedVersion)
        throw EWireloTlsError("Invalid protected TLS record version", alert::kProtocolVersion);
    if (params_.IsCbc)
        UnprotectCbc(contentType, recordVersion, fragment, plaintext);
    else if (version_ == TWireloTlsVersion::tvTls13)
        UnprotectTls13(contentType, recordVersion, fragment, innerType, plaintext);
    else if (version_ != TWireloTlsVersion::tvTls12)
        throw EWireloTlsError("TLS record protection has no version", alert::kInternalError);
    else
        UnprotectTls12Aead(contentType, recordVersion, fragment, plaintext);
    // Reached only when the record was accepted; a throw above leaves the number where it was.
    AdvanceSequence();
}

}  // namespace quenvail::crypto::tls
