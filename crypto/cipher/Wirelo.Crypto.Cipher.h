/*
 * Declares ciphers that plug into a shared symmetric base by overriding its key setup, block
 * transform and authentication hooks. SetKey checks the key size, fills the key material and ends
 * in FinishKeySetup. For authenticated use, SetIV then places the nonce and registers it,
 * AeadStart derives the per-message values and absorbs the additional data, AeadHash absorbs
 * further input, and AeadFinish adds the lengths and leaves the result in tag_. These steps share
 * the base's ivBlock_, so the counter must not move between SetIV and AES's AeadStart.
 */
#pragma once
// The ciphers on the symmetric base: AES (with GCM's counter and GHASH), DES, triple DES
// in encrypt-decrypt-encrypt form, and ChaCha20 with Poly1305 run by the base's
// authenticated mode. Portable code is constant time; processor kernels, chosen when a
// key is set, give the same bytes faster.

#include "crypto/Wirelo.Crypto.Backend.h"
#include "crypto/cipher/Wirelo.Crypto.SymmetricAlgorithm.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace quenvail::crypto {

class TCipherAES : public TSymmetricAlgorithm {
public:
    TCipherAES();
    ~TCipherAES() override;

    static void DescribeSizes(int32_t& blockSize, int32_t& keyScheduleLength, TKeySizes& sizes);
    void SetIV(const uint8_t* buffer, std::size_t offset, std::size_t count) override;
    void IncrementCounter() override;
    int32_t Rounds() const { return rounds_; }

protected:
    void GcmPrepare() override;
    void AeadStart() override;
    // Any number of bytes: whole 16-byte pieces, then a zero-padded short one.
    void AeadHash(const uint8_t* data, std::size_t count) override;
    void AeadFinish(uint64_t totalBytes) override;
    void EncryptBlock(uint8_t* block) override;
    void DecryptBlock(uint8_t* block) override;
    std::size_t BulkBlockCount(std::size_t blocks) override;
    void BulkKeystream(uint8_t* data, std::size_t blocks, bool authenticated) override;
    void SetKey(const TBytes& key, const uint8_t* iv) override;

private:
    int32_t rounds_ = 0;
    // Null until GcmPrepare allocates it; AeadStart takes null as the sign that preparation is
    // still due.
    std::unique_ptr<std::array<uint8_t, 16>> ghashAccumulator_;
    std::array<uint8_t, 16> ghashKey_{};
    // Filled only when a decryption kernel was selected, in the order that kernel consumes them.
    std::array<uint8_t, 240> decryptRoundKeys_{};
    std::array<uint8_t, GhashTableSize> ghashTable_{};
    TAesBlockKernel encryptKernel_ = nullptr;
    TAesBlockKernel decryptKernel_ = nullptr;
    TAesCtrKernel ctrKernel_ = nullptr;
    // Not owned; GcmPrepare resets it to null when the kernel cannot build ghashTable_.
    const TGhashKernel* ghashKernel_ = nullptr;
};

class TCipherDES : public TSymmetricAlgorithm {
public:
    TCipherDES();
    static void DescribeSizes(int32_t& blockSize, int32_t& keyScheduleLength, TKeySizes& sizes);

protected:
    // Lets a derived cipher pass its own name and sizes to the base while reusing the schedule and
    // pass code.
    TCipherDES(const char* className, TDescribeSizes describeSizes);
    void EncryptBlock(uint8_t* block) override;
    void DecryptBlock(uint8_t* block) override;
    void SetKey(const TBytes& key, const uint8_t* iv) override;

    // One schedule is 32 words (128 bytes) of keySchedule_.
    void BuildSchedule(const uint8_t* key8, std::size_t position, bool decrypt);
    // Runs all 16 rounds in place. The direction lies solely in the schedule at position, which
    // holds the subkeys in forward or reverse order.
    void Pass(uint8_t* block, std::size_t position);
};

// Uses six schedules: positions 0 to 2 encrypt, 3 to 5 decrypt. A 16-byte key serves its first
// half again as the third key.
class TCipherTripleDES : public TCipherDES {
public:
    TCipherTripleDES();
    static void DescribeSizes(int32_t& blockSize, int32_t& keyScheduleLength, TKeySizes& sizes);

protected:
    void EncryptBlock(uint8_t* block) override;
    void DecryptBlock(uint8_t* block) override;
    void SetKey(const TBytes& key, const uint8_t* iv) override;
};

// Keeps its whole 64-byte input state, key included, in ivBlock_.
class TCipherChaCha20Poly1305 : public TSymmetricAlgorithm {
public:
    TCipherChaCha20Poly1305();
    ~TCipherChaCha20Poly1305() override;

    static void DescribeSizes(int32_t& blockSize, int32_t& keyScheduleLength, TKeySizes& sizes);
    bool Is128BitBlock() const override { return true; }
    void SetIV(const uint8_t* buffer, std::size_t offset, std::size_t count) override;
    void IncrementCounter() override;

protected:
    void CheckMode(TSymmetricMode mode) const override;
    void AeadStart() override;
    void AeadHash(const uint8_t* data, std::size_t count) override;
    void AeadFinish(uint64_t totalBytes) override;
    void EncryptBlock(uint8_t* block) override;
    void DecryptBlock(uint8_t* block) override;
    std::size_t BulkBlockCount(std::size_t blocks) override;
    void BulkKeystream(uint8_t* data, std::size_t blocks, bool authenticated) override;
    void SetKey(const TBytes& key, const uint8_t* iv) override;

private:
    uint32_t Counter() const;
    void SetCounter(uint32_t value);
    void PolyBlocks(const uint8_t* data, std::size_t count);  // portable, count a multiple of 16

    // Accumulator in 32-bit words; the fifth holds the few bits from 2^128 up.
    std::array<uint32_t, 5> polyH_{};
    std::array<uint32_t, 4> polyR_{};
    std::array<uint32_t, 4> polyS_{};
    TChachaBlockKernel blockKernel_ = nullptr;
    TChachaMultiBlockKernel multiBlockKernel_ = nullptr;
    // Blocks per kernel call unit, set by SetKey; bulk counts are rounded down to a multiple of
    // it.
    std::size_t kernelBatch_ = 0;
    int polyKernelLevel_ = 0;
    std::array<uint64_t, Poly1305PowerWords> polyKernelPowers_{};
};

}  // namespace quenvail::crypto
