#pragma once
// Keyed message authentication (RFC 2104) over any digest.

#include "crypto/hash/Wirelo.Crypto.HashAlgorithm.h"

#include <memory>

namespace quenvail::crypto {

class TKeyedHashAlgorithm : public THashAlgorithm {
public:
    const TBytes& KeyValue() const { return keyValue_; }

protected:
    TKeyedHashAlgorithm() = default;
    TBytes keyValue_;
};

class THMAC : public TKeyedHashAlgorithm {
public:
    // A null digest class raises EWireloCryptoError (seInvalidInputArgs). Keys longer than
    // the block are hashed first; any length, including empty, is accepted.
    THMAC(THashClass hashClass, const TBytes& key);
    // Wipes the key and both pads.
    ~THMAC() override;

    int32_t OutputLength() const override;
    void Reset() override;

protected:
    void Absorb(const uint8_t* buffer, int32_t offset, int32_t count) override;
    TBytes Finish() override;

private:
    std::unique_ptr<THashAlgorithm> innerHash_;
    bool innerStarted_ = false;
    TBytes innerPad_;
    TBytes outerPad_;
    int32_t blockLength_ = 64;
};

}  // namespace quenvail::crypto
