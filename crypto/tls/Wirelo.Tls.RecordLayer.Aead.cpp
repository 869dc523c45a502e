// AEAD records. TLS 1.3 (RFC 8446 section 5.2): the real content type travels at the end of
// the encrypted inner plaintext, the header always says application data and 0x0303.
// TLS 1.2: AES-GCM sends the sequence number as an 8-byte explicit nonce (RFC 5288);
// ChaCha20-Poly1305 derives its nonce as TLS 1.3 does and sends none (RFC 7905). The
// additional data of TLS 1.2 records holds our own sequence number, never a received one.

#include "crypto/tls/Wirelo.Tls.RecordLayer.h"

#include "crypto/tls/Wirelo.Tls.RecordLayer.Support.h"
#include "platform/rtl/Rtl.ByteReader.h"

#include <algorithm>

namespace quenvail::crypto::tls {

using namespace recordlayer;

namespace {

void SealRecord(TWireloCryptoCipher& cipher, const TBytes& plaintext, const TBytes& nonce, const TBytes& additionalData,
                TBytes& ciphertext, TBytes& tag) {
    cipher.Seal(plaintext, nonce, additionalData, ciphertext, tag);
    if (tag.size() != kTagLength) throw EWireloTlsError("TLS AEAD returned an invalid tag size", alert::kInternalError);
    if (ciphertext.size() != plaintext.size())
        throw EWireloTlsError("TLS AEAD returned an invalid ciphertext size", alert::kInternalError);
}

void OpenRecord(TWireloCryptoCipher& cipher, const TBytes& ciphertext, const TBytes& nonce,
                const TBytes& additionalData, const TBytes& tag, TBytes& plaintext) {
    if (!cipher.Open(ciphertext, nonce, additionalData, tag, plaintext))
        throw EWireloTlsError("TLS record authentication failed", alert::kBadRecordMac);
}

TBytes CopyOf(std::span<const uint8_t> bytes) { return TBytes(bytes.begin(), bytes.end()); }

// Content type, version and fragment length: the additional data of a TLS 1.3 record.
TBytes Tls13AdditionalData(uint8_t contentType, uint16_t recordVersion, std::size_t fragmentLength) {
    return {contentType, uint8_t(recordVersion >> 8), uint8_t(recordVersion), uint8_t(fragmentLength >> 8),
            uint8_t(fragmentLength)};
}

// The fragment's length checks shared by both versions, in their order.
void CheckAeadFragment(const TBytes& fragment, bool contentTypeValid, const char* contentTypeMessage,
                       std::size_t maxLength, const char* overflowMessage) {
    if (fragment.size() < kTagLength) throw EWireloTlsError("Truncated protected TLS record", alert::kBadRecordMac);
    if (!contentTypeValid) throw EWireloTlsError(contentTypeMessage, alert::kUnexpectedMessage);
    if (fragment.size() > maxLength) throw EWireloTlsError(overflowMessage, alert::kRecordOverflow);
}

}  // namespace

TBytes TWireloTlsRecordProtection::GcmNonce(std::span<const uint8_t> explicitPart) const {
    // Built at its full size at once: growing it would leave a copy of the salt behind.
    TBytes nonce(staticIv_.size() + explicitPart.size());
    std::copy(staticIv_.begin(), staticIv_.end(), nonce.begin());
    std::copy(explicitPart.begin(), explicitPart.end(), nonce.begin() + staticIv_.size());
    return nonce;
}

TBytes TWireloTlsRecordProtection::ProtectTls13(uint8_t contentType, const TBytes& plaintext) {
    TBytes inner, nonce, additionalData, ciphertext, tag;
    const TWipeBytesOnExit wipe(inner, nonce, additionalData, ciphertext, tag);
    // The inner plaintext: the content and its real type; no padding zeros are added.
    inner.reserve(plaintext.size() + 1);
    inner.assign(plaintext.begin(), plaintext.end());
    inner.push_back(contentType);
    nonce = BuildNonce();
    additionalData = Tls13AdditionalData(content::kApplicationData, kRecordVersion12, inner.size() + kTagLength);
    SealRecord(*cipher_, inner, nonce, additionalData, ciphertext, tag);
    return FrameRecord(content::kApplicationData, kRecordVersion12, {ciphertext, tag});
}

TBytes TWireloTlsRecordProtection::ProtectTls12Aead(uint8_t contentType, const TBytes& plaintext) {
    TBytes sequence, nonce, additionalData, ciphertext, tag;
    const TWipeBytesOnExit wipe(sequence, nonce, additionalData, ciphertext, tag);
    additionalData = SequenceHeader(contentType, kRecordVersion12, plaintext.size());
    sequence.assign(additionalData.begin(), additionalData.begin() + kExplicitNonceLength);
    const bool isGcm = params_.Cipher == TWireloCryptoCipherAlgorithm::caAES;
    if (isGcm) {
        // The salt from the key block, then the sequence number, which is also sent.
        nonce = GcmNonce(sequence);
    } else {
        nonce = BuildNonce();
    }
    SealRecord(*cipher_, plaintext, nonce, additionalData, ciphertext, tag);
    const uint16_t wireVersion = TlsVersionToWire(version_);
    if (isGcm) return FrameRecord(contentType, wireVersion, {sequence, ciphertext, tag});
    return FrameRecord(contentType, wireVersion, {ciphertext, tag});
}

void TWireloTlsRecordProtection::UnprotectTls13(uint8_t contentType, uint16_t recordVersion, const TBytes& fragment,
                                                uint8_t& innerType, TBytes& plaintext) {
    CheckAeadFragment(fragment, contentType == content::kApplicationData, "Invalid TLS 1.3 outer content type",
                      kMaxTls13Ciphertext, "TLS 1.3 record overflow");
    TBytes ciphertext, tag, nonce, additionalData;
    const TWipeBytesOnExit wipe(ciphertext, tag, nonce, additionalData);
    rtl::TByteReader reader(fragment);
    ciphertext = CopyOf(reader.Bytes(fragment.size() - kTagLength));
    tag = CopyOf(reader.Bytes(kTagLength));
    nonce = BuildNonce();
    additionalData = Tls13AdditionalData(contentType, recordVersion, fragment.size());
    OpenRecord(*cipher_, ciphertext, nonce, additionalData, tag, plaintext);

    // The real content type is the last byte that is not padding.
    std::size_t end = plaintext.size();
    while (end > 0 && plaintext[end - 1] == 0) --end;
    if (end == 0) throw EWireloTlsError("TLS 1.3 inner plaintext has no content type", alert::kUnexpectedMessage);
    innerType = plaintext[end - 1];
    if (!IsProtectedContentType(innerType))
        throw EWireloTlsError("Invalid TLS 1.3 inner content type", alert::kUnexpectedMessage);
    TruncateWiped(plaintext, end - 1);
    if (plaintext.size() > kMaxPlaintext) throw EWireloTlsError("TLS 1.3 plaintext overflow", alert::kRecordOverflow);
}

void TWireloTlsRecordProtection::UnprotectTls12Aead(uint8_t contentType, uint16_t recordVersion, const TBytes& fragment,
                                                    TBytes& plaintext) {
    CheckAeadFragment(fragment, IsProtectedContentType(contentType), "Invalid protected TLS content type",
                      kMaxCiphertext, "TLS 1.2 record overflow");
    TBytes ciphertext, tag, nonce, additionalData;
    const TWipeBytesOnExit wipe(ciphertext, tag, nonce, additionalData);
    rtl::TByteReader reader(fragment);
    if (params_.Cipher != TWireloCryptoCipherAlgorithm::caAES) {
        nonce = BuildNonce();
    } else {
        if (fragment.size() < kExplicitNonceLength + kTagLength)
            throw EWireloTlsError("Truncated TLS 1.2 GCM record", alert::kBadRecordMac);
        nonce = GcmNonce(reader.Bytes(kExplicitNonceLength));
    }
    ciphertext = CopyOf(reader.Bytes(reader.Remaining() - kTagLength));
    tag = CopyOf(reader.Bytes(kTagLength));
    // Our own sequence number: a record replayed or reordered with its explicit nonce fails.
    additionalData = SequenceHeader(contentType, recordVersion, ciphertext.size());
    OpenRecord(*cipher_, ciphertext, nonce, additionalData, tag, plaintext);
    if (plaintext.size() > kMaxPlaintext) throw EWireloTlsError("TLS 1.2 plaintext overflow", alert::kRecordOverflow);
}

}  // namespace quenvail::crypto::tls
