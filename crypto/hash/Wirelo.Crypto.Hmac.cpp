/*
 * Computes the outer hash over the outer pad and the inner hash of the inner pad and message,
 * using one digest object for both passes. The constructor turns the key into two block-long pads,
 * and the first Absorb after a reset feeds the inner one. Finish relies on that Absorb having
 * happened, even with no bytes; FinalUpdate and ComputeDigest see to it.
 */
#include "crypto/hash/Wirelo.Crypto.Hmac.h"

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/Wirelo.Crypto.Support.h"

#include <algorithm>

namespace quenvail::crypto {

THMAC::THMAC(THashClass hashClass, const TBytes& key) {
    if (hashClass == nullptr) throw EWireloCryptoError(TWireloCryptoErrorCode::seInvalidInputArgs);
    innerHash_ = hashClass();
    // Output lengths of 48 and 64 bytes select the 128-byte block, 16 to 32 the 64-byte one.
    blockLength_ = innerHash_->OutputLength() > 32 ? 128 : 64;
    keyValue_ = key;
    innerPad_.assign(std::size_t(blockLength_), 0);
    outerPad_.assign(std::size_t(blockLength_), 0);

    // The prepared key: the key itself, or its digest when longer than a block,
    // zero-extended to the block length.
    TBytes prepared(std::size_t(blockLength_), 0);
    // With SHA-256, a 64-byte key is used as it is; a 65-byte key becomes 32 digest bytes and 32
    // zeros.
    if (key.size() <= std::size_t(blockLength_)) {
        std::copy(key.begin(), key.end(), prepared.begin());
    } else {
        innerHash_->Reset();
        TBytes digest = innerHash_->ComputeDigest(key);
        std::copy(digest.begin(), digest.end(), prepared.begin());
        SecureWipe(digest);
    }
    for (std::size_t i = 0; i < prepared.size(); ++i) {
        innerPad_[i] = uint8_t(prepared[i] ^ 0x36);
        outerPad_[i] = uint8_t(prepared[i] ^ 0x5C);
    }
    SecureWipe(prepared);
    Reset();
}

THMAC::~THMAC() {
    SecureWipe(keyValue_);
    SecureWipe(innerPad_);
    SecureWipe(outerPad_);
    innerHash_->Reset();
}

int32_t THMAC::OutputLength() const { return innerHash_->OutputLength(); }

void THMAC::Reset() {
    innerHash_->Reset();
    innerStarted_ = false;
    pending_ = 0;
}

void THMAC::Absorb(const uint8_t* buffer, int32_t offset, int32_t count) {
    if (!innerStarted_) {
        innerHash_->Update(innerPad_.data(), 0, blockLength_);
        innerStarted_ = true;
    }
    // Input and output positions are equal, so nothing is copied and the const_cast leads to no
    // write.
    innerHash_->UpdateAndCopy(buffer, offset, count, const_cast<uint8_t*>(buffer), offset);
}

TBytes THMAC::Finish() {
    innerHash_->FinalUpdate(nullptr, 0, 0);
    // A copy, because DigestValue refers to storage that the outer pass replaces.
    TBytes inner = innerHash_->DigestValue();
    innerHash_->Reset();
    innerHash_->Update(outerPad_.data(), 0, blockLength_);
    innerHash_->FinalUpdate(inner.data(), 0, int32_t(inner.size()));
    SecureWipe(inner);
    innerStarted_ = false;
    return innerHash_->DigestValue();
}

}  // namespace quenvail::crypto
