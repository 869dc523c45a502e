// CBC records with HMAC, MAC then encrypt (RFC 5246 section 6.2.3.2): TLS 1.0 chains the
// IV from the last ciphertext block of the previous record, TLS 1.1 and 1.2 send a fresh
// random IV in front of every record.
//
// Opening a record treats its padding as secret: the padding check always runs 256 steps
// with masks, the MAC is always computed, and bad padding and a bad MAC end in the same
// failure. What remains visible is the length of the content: the MAC runs over it, and
// the received MAC is read from where it ends, so the time of the MAC computation depends
// on the padding length by a few blocks of the digest.

#include "crypto/tls/Wirelo.Tls.RecordLayer.h"

#include "crypto/Wirelo.Crypto.Declassify.h"
#include "crypto/tls/Wirelo.Tls.RecordLayer.Support.h"
#include "platform/rtl/Rtl.ByteReader.h"

#include <cstring>

namespace quenvail::crypto::tls {

using namespace recordlayer;

namespace {

bool IsCbcVersion(TWireloTlsVersion version) {
    return version == TWireloTlsVersion::tvTls12 || version == TWireloTlsVersion::tvTls11 ||
           version == TWireloTlsVersion::tvTls10;
}

// All ones when a < b, else 0 (both below 2^63).
uint64_t LessMask(uint64_t a, uint64_t b) { return 0 - ((a - b) >> 63); }
// All ones when x is not 0 (x below 2^63).
uint64_t NonZeroMask(uint64_t x) { return 0 - ((0 - x) >> 63); }

}  // namespace

namespace recordlayer {

TCbcPadding CheckCbcPadding(const TBytes& block, std::size_t macLength) {
    // 256 steps whatever the padding length byte says; every verdict is a mask.
    const std::size_t length = block.size();
    const uint64_t padLength = block[length - 1];
    uint64_t difference = 0;
    for (uint64_t i = 0; i < 256; ++i) {
        const uint64_t b = i < length ? block[length - 1 - i] : 0;
        difference |= (b ^ padLength) & LessMask(i, padLength + 1);
    }
    uint64_t bad = LessMask(length, padLength + 1) | NonZeroMask(difference);
    const uint64_t content = uint64_t(length) - macLength - padLength - 1;
    const uint64_t negative = 0 - (content >> 63);
    bad |= negative;
    return {bad, std::size_t(content & ~negative)};
}

}  // namespace recordlayer

TBytes TWireloTlsRecordProtection::ComputeMac(uint8_t contentType, uint16_t version, const TBytes& data) {
    if (data.size() > 0xFFFF) throw EWireloTlsError("TLS MAC input is too large", alert::kRecordOverflow);
    TBytes header = SequenceHeader(contentType, version, data.size());
    const TWipeBytesOnExit wipe(header);
    mac_->Reset();
    mac_->Update(header);
    mac_->Update(data);
    return mac_->Final();
}

TBytes TWireloTlsRecordProtection::ProtectCbc(uint8_t contentType, const TBytes& plaintext) {
    if (!IsCbcVersion(version_)) throw EWireloTlsError("TLS CBC has an invalid version", alert::kInternalError);
    const uint16_t wireVersion = TlsVersionToWire(version_);
    TBytes mac, block, iv, ciphertext;
    const TWipeBytesOnExit wipe(mac, block, iv, ciphertext);
    mac = ComputeMac(contentType, wireVersion, plaintext);
    if (int64_t(mac.size()) != params_.MacKeyLength)
        throw EWireloTlsError("TLS HMAC returned an invalid size", alert::kInternalError);

    // Plaintext, MAC, then pad + 1 bytes of value pad: the shortest padding to a whole block.
    const std::size_t blockSize = std::size_t(params_.BlockSize);
    const std::size_t macked = plaintext.size() + mac.size();
    const std::size_t pad = blockSize - macked % blockSize - 1;
    block.resize(macked + pad + 1);
    if (!plaintext.empty()) std::memcpy(block.data(), plaintext.data(), plaintext.size());
    std::memcpy(block.data() + plaintext.size(), mac.data(), mac.size());
    std::memset(block.data() + macked, int(pad), pad + 1);

    if (version_ == TWireloTlsVersion::tvTls10) {
        ciphertext = cipher_->Encrypt(block, staticIv_);
        // The next record's IV: this record's last ciphertext block (same size, replaced in place).
        std::memcpy(staticIv_.data(), ciphertext.data() + ciphertext.size() - blockSize, blockSize);
        return FrameRecord(contentType, wireVersion, {ciphertext});
    }
    iv = GenerateRandomBytes(int64_t(blockSize));
    ciphertext = cipher_->Encrypt(block, iv);
    return FrameRecord(contentType, wireVersion, {iv, ciphertext});
}

void TWireloTlsRecordProtection::UnprotectCbc(uint8_t contentType, uint16_t recordVersion, const TBytes& fragment,
                                              TBytes& plaintext) {
    if (!IsCbcVersion(version_)) throw EWireloTlsError("TLS CBC has an invalid version", alert::kInternalError);
    if (!IsProtectedContentType(contentType))
        throw EWireloTlsError("Invalid protected TLS content type", alert::kUnexpectedMessage);
    if (fragment.size() > kMaxCiphertext) throw EWireloTlsError("TLS CBC record overflow", alert::kRecordOverflow);
    const std::size_t blockSize = std::size_t(params_.BlockSize);
    const std::size_t macLength = std::size_t(params_.MacKeyLength);
    TBytes iv, body, receivedMac, expectedMac;
    const TWipeBytesOnExit wipe(iv, body, receivedMac, expectedMac);
    // The block is decrypted straight into the caller's result, which the caller wipes on failure.
    TBytes& block = plaintext;
    rtl::TByteReader reader(fragment);
    if (version_ == TWireloTlsVersion::tvTls10) {
        if (fragment.size() < blockSize || fragment.size() % blockSize != 0)
            throw EWireloTlsError("Malformed TLS CBC record", alert::kBadRecordMac);
        block = cipher_->Decrypt(fragment, staticIv_);
        reader.Skip(fragment.size() - blockSize);
        const auto lastBlock = reader.Bytes(blockSize);
        std::memcpy(staticIv_.data(), lastBlock.data(), blockSize);
    } else {
        if (fragment.size() < 2 * blockSize || (fragment.size() - blockSize) % blockSize != 0)
            throw EWireloTlsError("Malformed TLS CBC record", alert::kBadRecordMac);
        const auto ivPart = reader.Bytes(blockSize);
        const auto bodyPart = reader.Rest();
        iv.assign(ivPart.begin(), ivPart.end());
        body.assign(bodyPart.begin(), bodyPart.end());
        block = cipher_->Decrypt(body, iv);
    }

    const std::size_t length = block.size();  // at least one block
    const TCbcPadding padding = CheckCbcPadding(block, macLength);
    const uint64_t bad = padding.BadMask;
    const std::size_t contentLength = padding.ContentLength;

    // The received MAC, zeros for a bad record. A block shorter than a MAC and the padding
    // length byte is bad whatever it holds; otherwise the read stays inside the block both
    // for a good record and for a bad one (contentLength is then 0 or short of the padding).
    receivedMac.assign(macLength, 0);
    if (length >= macLength + 1) {
        const uint8_t keep = uint8_t(~bad);
        for (std::size_t i = 0; i < macLength; ++i) receivedMac[i] = block[contentLength + i] & keep;
    }
    TruncateWiped(block, contentLength);
    expectedMac = ComputeMac(contentType, recordVersion, block);
    const bool macMatches = ConstantTimeEqual(expectedMac, receivedMac);
    // The verdict is public from here on: one failure for bad padding and a bad MAC.
    if (Declassify(bad) != 0 || !macMatches)
        throw EWireloTlsError("TLS record authentication failed", alert::kBadRecordMac);
    if (block.size() > kMaxPlaintext) throw EWireloTlsError("TLS CBC plaintext overflow", alert::kRecordOverflow);
}

}  // namespace quenvail::crypto::tls
