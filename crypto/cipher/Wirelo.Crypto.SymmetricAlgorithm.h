#pragma once
// The base of every block and stream cipher: key, IV and work buffers, key and IV size
// checks, and the ECB, CBC, CTR and authenticated (GCM-style) data loops built on a
// subclass's one-block transform and its authenticator hooks.

#include "crypto/Wirelo.Crypto.Types.h"
#include "crypto/cipher/Wirelo.Crypto.AeadNonceGuard.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quenvail::crypto {

struct TKeySizes {
    int32_t MaxBits = 0;
    int32_t MinBits = 0;
    int32_t StepBits = 0;  // 0: MinBits is the only size
};

enum TSymmetricMode : uint8_t { smECB = 0, smCBC = 1, smCTR = 2, smGCM = 3 };

class TSymmetricAlgorithm {
public:
    TSymmetricAlgorithm(const TSymmetricAlgorithm&) = delete;
    TSymmetricAlgorithm& operator=(const TSymmetricAlgorithm&) = delete;
    virtual ~TSymmetricAlgorithm();

    TSymmetricMode GetMode() const { return mode_; }
    void SetMode(TSymmetricMode mode);
    void SetKeyBytes(const TBytes& key);
    void SetIVBytes(const TBytes& iv);
    void SetAad(const TBytes& aad);
    void SetAad(const uint8_t* buffer, std::size_t offset, std::size_t count);
    void SetExpectedTag(const uint8_t* buffer, std::size_t offset, std::size_t count);
    // The tag of the last authenticated operation (16 bytes); only in smGCM.
    TBytes GetTag() const;
    // Copies count bytes when the positions differ, then transforms the output in place.
    // A refused call (no key; in smGCM no nonce it may use) leaves the output untouched.
    void Encrypt(const uint8_t* input, std::size_t inputOffset, std::size_t count, uint8_t* output,
                 std::size_t outputOffset);
    void Decrypt(const uint8_t* input, std::size_t inputOffset, std::size_t count, uint8_t* output,
                 std::size_t outputOffset);
    bool IsValidKeySize(int32_t bits) const;
    const TKeySizes& KeySizes() const { return keySizes_; }
    int32_t KeyLength() const { return keyLength_; }
    const std::string& ClassName() const { return className_; }

    // CBC: the chain starts again from the IV.
    virtual void ResetFeedback();
    virtual bool Is128BitBlock() const;
    virtual int32_t GetBlockSize() const;
    virtual void GenerateIV();
    virtual void GenerateKey();
    virtual void SetIV(const uint8_t* buffer, std::size_t offset, std::size_t count);
    virtual void IncrementCounter();

protected:
    using TDescribeSizes = void (*)(int32_t& blockSize, int32_t& keyScheduleLength, TKeySizes& sizes);
    TSymmetricAlgorithm(const char* className, TDescribeSizes describeSizes);

    // Hooks of the authenticated mode; the base does nothing.
    virtual void GcmPrepare() {}
    virtual void AeadStart() {}
    virtual void AeadHash(const uint8_t* data, std::size_t count);
    virtual void AeadFinish(uint64_t totalBytes);
    // Block transforms in place at block.
    virtual void EncryptBlock(uint8_t* block) = 0;
    virtual void DecryptBlock(uint8_t* block) = 0;
    // How many of the available whole blocks the bulk path takes (0: none).
    virtual std::size_t BulkBlockCount(std::size_t blocks);
    // XORs the keystream of that many blocks into data and advances the counter; in the
    // authenticated mode the counter is incremented before each use, otherwise after.
    virtual void BulkKeystream(uint8_t* data, std::size_t blocks, bool authenticated);
    // The subclass's key set-up: CheckKeySize, build the schedule, FinishKeySetup.
    virtual void SetKey(const TBytes& key, const uint8_t* iv) = 0;

    // SetMode's check of a new mode; the base refuses the authenticated mode without
    // 128-bit blocks.
    virtual void CheckMode(TSymmetricMode mode) const;
    // Every SetIV calls this with the caller's IV or nonce once it is in place: the next
    // authenticated encryption may run under it.
    void NonceSet(const uint8_t* nonce, std::size_t count) { nonceGuard_.NonceSet(nonce, count); }

    void CheckKeySize(std::size_t lengthInBytes);
    void FinishKeySetup(const uint8_t* iv);
    void WipeState();
    [[noreturn]] void RaiseNotInitialized() const;

    void EncryptInPlace(uint8_t* buffer, std::size_t count);
    void DecryptInPlace(uint8_t* buffer, std::size_t count);

    TBytes feedback_;
    bool keyIsSet_ = false;
    TSymmetricMode mode_ = smCBC;
    TBytes keySchedule_;
    int32_t keyScheduleLength_ = 0;
    int32_t blockSize_ = 0;
    int32_t blockWords_ = 0;
    TBytes scratch_;
    TBytes ivBlock_;
    TBytes tag_;
    TBytes aad_;
    TBytes expectedTag_;

private:
    void CounterStream(uint8_t* buffer, std::size_t count);
    void AeadEncrypt(uint8_t* buffer, std::size_t count);
    void AeadDecrypt(uint8_t* buffer, std::size_t count);
    // XORs the keystream block of the current counter into n bytes of data.
    void XorCounterBlock(uint8_t* data, std::size_t n);

    std::string className_;
    // Whether an authenticated encryption may run under the current key and nonce.
    TAeadNonceGuard nonceGuard_;
    TKeySizes keySizes_;
    int32_t keyLength_ = 0;
};

}  // namespace quenvail::crypto
