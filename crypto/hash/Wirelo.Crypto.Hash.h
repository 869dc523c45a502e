#pragma once
// The message digests MD5, SHA-1, SHA-224, SHA-256, SHA-384 and SHA-512. SHA-1 and the
// SHA-2 digests hand their compressions to a processor kernel, chosen at each reset,
// when the processor has one; the bytes are the same either way.

#include "crypto/Wirelo.Crypto.Backend.h"
#include "crypto/hash/Wirelo.Crypto.HashAlgorithm.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quenvail::crypto {

// The 64-byte-block digests: MD5 and, through THashSHABase, SHA-1 and SHA-224/256.
class THashMDBase : public THashAlgorithm {
public:
    // Wipes the block and the chaining state.
    ~THashMDBase() override;

    static constexpr int32_t ClassOutputLength() { return 16; }
    int32_t OutputLength() const override { return ClassOutputLength(); }
    // The MD5 initial words plus SHA-1's fifth; clears the count and the block.
    void Reset() override;

protected:
    static constexpr std::size_t BlockSize = 64;

    void Absorb(const uint8_t* buffer, int32_t offset, int32_t count) override;
    TBytes Finish() override;
    virtual void CompressBlock(const uint8_t* block) = 0;
    virtual void CompressBlocks(const uint8_t* blocks, std::size_t count);
    // Little-endian bit length (the MD5 form).
    virtual void PadFinal();

    // 0x80, zeros and the bit length in the last eight bytes, over one or two blocks.
    void Pad(bool bigEndianLength);
    void ClearCountAndBlock();

    int64_t byteCount_ = 0;
    uint8_t block_[BlockSize] = {};
    uint32_t chain_[8] = {};
    TSha32Kernel kernel_ = nullptr;
};

class THashMD5 : public THashMDBase {
public:
    THashMD5();
    static std::unique_ptr<THashAlgorithm> Create();

protected:
    void CompressBlock(const uint8_t* block) override;
};

// SHA padding and big-endian output; parent of SHA-1 and SHA-256.
class THashSHABase : public THashMDBase {
protected:
    void PadFinal() override;
};

class THashSHA1 : public THashSHABase {
public:
    THashSHA1();
    static std::unique_ptr<THashAlgorithm> Create();
    static constexpr int32_t ClassOutputLength() { return 20; }
    int32_t OutputLength() const override { return ClassOutputLength(); }
    void Reset() override;

protected:
    void CompressBlock(const uint8_t* block) override;
    void CompressBlocks(const uint8_t* blocks, std::size_t count) override;
};

class THashSHA256 : public THashSHABase {
public:
    THashSHA256();
    static std::unique_ptr<THashAlgorithm> Create();
    static constexpr int32_t ClassOutputLength() { return 32; }
    int32_t OutputLength() const override { return ClassOutputLength(); }
    void Reset() override;

protected:
    void CompressBlock(const uint8_t* block) override;
    void CompressBlocks(const uint8_t* blocks, std::size_t count) override;
    void SelectKernelAndClear();
};

class THashSHA224 : public THashSHA256 {
public:
    THashSHA224();
    static std::unique_ptr<THashAlgorithm> Create();
    static constexpr int32_t ClassOutputLength() { return 28; }
    int32_t OutputLength() const override { return ClassOutputLength(); }
    void Reset() override;
};

// The 128-byte-block digests SHA-512 and SHA-384, with 64-bit chaining words.
class THashSHA512 : public THashAlgorithm {
public:
    THashSHA512();
    // Wipes the block and the chaining state.
    ~THashSHA512() override;
    static std::unique_ptr<THashAlgorithm> Create();
    static constexpr int32_t ClassOutputLength() { return 64; }
    int32_t OutputLength() const override { return ClassOutputLength(); }
    void Reset() override;

protected:
    static constexpr std::size_t BlockSize = 128;

    void Absorb(const uint8_t* buffer, int32_t offset, int32_t count) override;
    TBytes Finish() override;
    void Compress(const uint8_t* blocks, std::size_t count);
    void SelectKernelAndClear();

    int64_t byteCount_ = 0;
    uint8_t block_[BlockSize] = {};
    uint64_t chain_[8] = {};
    TSha64Kernel kernel_ = nullptr;
};

class THashSHA384 : public THashSHA512 {
public:
    THashSHA384();
    static std::unique_ptr<THashAlgorithm> Create();
    static constexpr int32_t ClassOutputLength() { return 48; }
    int32_t OutputLength() const override { return ClassOutputLength(); }
    void Reset() override;
};

}  // namespace quenvail::crypto
