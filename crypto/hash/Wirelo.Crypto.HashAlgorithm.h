#pragma once
// The base of every message digest: streaming (Update, then FinalUpdate and Reset) and
// one-shot (ComputeDigest). These calls check no ranges; the facade does.

#include "crypto/Wirelo.Crypto.Types.h"

#include <cstdint>
#include <memory>

namespace quenvail::crypto {

class THashAlgorithm {
public:
    THashAlgorithm() = default;
    THashAlgorithm(const THashAlgorithm&) = delete;
    THashAlgorithm& operator=(const THashAlgorithm&) = delete;
    // Wipes DigestValue.
    virtual ~THashAlgorithm();

    // Pending := 1, then absorbs count bytes from buffer + offset.
    void Update(const void* buffer, int32_t offset, int32_t count);
    // As Update; when the output position differs from the input's, the bytes are also
    // copied there. Returns count.
    int32_t UpdateAndCopy(const void* input, int32_t inputOffset, int32_t count, void* output,
                          int32_t outputOffset);
    // Absorbs the piece (also an empty one), finishes into DigestValue and sets Pending
    // to 0. The object must be reset before it absorbs again.
    void FinalUpdate(const void* buffer, int32_t offset, int32_t count);
    // Absorbs, finishes into DigestValue, resets and returns a copy of the digest.
    TBytes ComputeDigest(const TBytes& bytes);
    TBytes ComputeDigest(const void* buffer, int32_t offset, int32_t count);

    virtual int32_t OutputLength() const = 0;
    // Ready for a new message.
    virtual void Reset() = 0;

    const TBytes& DigestValue() const { return digestValue_; }
    int32_t Pending() const { return pending_; }

protected:
    // Nothing happens for an absent buffer or a count below 1.
    virtual void Absorb(const uint8_t* buffer, int32_t offset, int32_t count) = 0;
    virtual TBytes Finish() = 0;

    int32_t pending_ = 0;

private:
    void FinishIntoDigestValue();

    TBytes digestValue_;
};

// A digest class: makes a new, reset instance (the virtual constructor).
using THashClass = std::unique_ptr<THashAlgorithm> (*)();

}  // namespace quenvail::crypto
