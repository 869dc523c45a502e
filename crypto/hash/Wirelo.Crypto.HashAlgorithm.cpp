/*
 * Runs a digest through the derived class's Absorb, Finish and Reset. Streaming calls hand bytes
 * to Absorb, and every finishing path goes through FinishIntoDigestValue, which keeps the result
 * in digestValue_. ComputeDigest resets after it finishes, not before it absorbs, so it needs a
 * freshly reset object to give the digest of its argument alone.
 */
#include "crypto/hash/Wirelo.Crypto.HashAlgorithm.h"

#include "crypto/Wirelo.Crypto.Functions.h"

#include <cstring>
#include <algorithm>

namespace quenvail::crypto {

THashAlgorithm::~THashAlgorithm() { SecureWipe(digestValue_); }

void THashAlgorithm::Update(const void* buffer, int32_t offset, int32_t count) {
    pending_ = 1;
    Absorb(static_cast<const uint8_t*>(buffer), offset, count);
}

int32_t THashAlgorithm::UpdateAndCopy(const void* input, int32_t inputOffset, int32_t count,
                                      void* output, int32_t outputOffset) {
    pending_ = 1;
    Absorb(static_cast<const uint8_t*>(input), inputOffset, count);
    // Absorbing comes first because the copy may overwrite the input; memmove allows the two
    // ranges to overlap.
    if (count > 0 && input != nullptr && output != nullptr && (output != input || outputOffset != inputOffset))
        std::memmove(static_cast<uint8_t*>(output) + outputOffset,
                     static_cast<const uint8_t*>(input) + inputOffset, std::size_t(count));
    return count;
}

void THashAlgorithm::FinishIntoDigestValue() {
    TBytes digest = Finish();
    // Wiped before the move, which could otherwise free the old digest's storage with its bytes
    // intact.
    SecureWipe(digestValue_);
    digestValue_ = std::move(digest);
}

void THashAlgorithm::FinalUpdate(const void* buffer, int32_t offset, int32_t count) {
    Absorb(static_cast<const uint8_t*>(buffer), offset, count);
    FinishIntoDigestValue();
    pending_ = 0;
}

TBytes THashAlgorithm::ComputeDigest(const TBytes& bytes) {
    // Arrays past the 32-bit count are absorbed in pieces.
    constexpr std::size_t piece = std::size_t(1) << 30;
    for (std::size_t done = 0; done < bytes.size(); done += piece) {
        const std::size_t n = std::min(piece, bytes.size() - done);
        Absorb(bytes.data() + done, 0, int32_t(n));
    }
    // The loop makes no call for an empty array, yet THMAC feeds its inner pad inside Absorb, so
    // one empty call is needed.
    if (bytes.empty()) Absorb(bytes.data(), 0, 0);
    FinishIntoDigestValue();
    Reset();
    return digestValue_;
}

TBytes THashAlgorithm::ComputeDigest(const void* buffer, int32_t offset, int32_t count) {
    Absorb(static_cast<const uint8_t*>(buffer), offset, count);
    FinishIntoDigestValue();
    Reset();
    return digestValue_;
}

}  // namespace quenvail::crypto
