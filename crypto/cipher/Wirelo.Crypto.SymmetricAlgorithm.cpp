#include "crypto/cipher/Wirelo.Crypto.SymmetricAlgorithm.h"

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/Wirelo.Crypto.Rng.h"
#include "crypto/Wirelo.Crypto.Support.h"

#include <cstring>

namespace quenvail::crypto {

namespace {

void XorInto(uint8_t* data, const uint8_t* keystream, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) data[i] ^= keystream[i];
}

void ZeroFill(TBytes& bytes) {
    if (!bytes.empty()) SecureZero(bytes.data(), bytes.size());
}

}  // namespace

TSymmetricAlgorithm::TSymmetricAlgorithm(const char* className, TDescribeSizes describeSizes)
    : className_(className) {
    describeSizes(BlockSize, KeyScheduleLength, keySizes_);
    keyLength_ = keySizes_.MaxBits / 8;
    BlockWords = BlockSize / 4;
    IvBlock.assign(std::size_t(BlockSize), 0);
    Feedback.assign(std::size_t(BlockSize), 0);
    Scratch.assign(std::size_t(BlockSize), 0);
    KeySchedule.assign(std::size_t(KeyScheduleLength), 0);
    Tag.assign(16, 0);
}

TSymmetricAlgorithm::~TSymmetricAlgorithm() { WipeState(); }

void TSymmetricAlgorithm::WipeState() {
    KeyIsSet = false;
    ZeroFill(IvBlock);
    ZeroFill(Feedback);
    ZeroFill(Scratch);
    ZeroFill(KeySchedule);
    ZeroFill(Tag);
    SecureWipe(Aad);
    SecureWipe(ExpectedTag);
}

void TSymmetricAlgorithm::RaiseNotInitialized() const {
    throw EWireloCryptoError(className_ + " is not initialized; set its key first");
}

bool TSymmetricAlgorithm::IsValidKeySize(int32_t bits) const {
    int64_t size = keySizes_.MinBits;
    while (bits >= size) {
        if (bits == size) return true;
        size += keySizes_.StepBits;
        if (size >= int64_t(keySizes_.MaxBits) + keySizes_.StepBits) return false;
    }
    return false;
}

void TSymmetricAlgorithm::CheckKeySize(std::size_t lengthInBytes) {
    WipeState();
    if (lengthInBytes <= std::size_t(INT32_MAX / 8) && IsValidKeySize(int32_t(lengthInBytes * 8))) return;
    std::string sizes;
    if (keySizes_.StepBits == 0) {
        sizes = std::to_string(keySizes_.MinBits);
    } else {
        for (int32_t s = keySizes_.MinBits; s <= keySizes_.MaxBits; s += keySizes_.StepBits) {
            if (!sizes.empty()) sizes += ", ";
            sizes += std::to_string(s);
        }
    }
    throw EWireloCryptoError("Invalid key size for " + className_ + ": expected " + sizes + " bits",
                             TWireloCryptoErrorCode::seInvalidInputArgs);
}

void TSymmetricAlgorithm::FinishKeySetup(const uint8_t* iv) {
    if (iv == nullptr)
        EncryptBlock(IvBlock.data());
    else if (iv != IvBlock.data())
        std::memcpy(IvBlock.data(), iv, IvBlock.size());
    Feedback = IvBlock;
    KeyIsSet = true;
    if (Mode == smGCM) GcmPrepare();
}

void TSymmetricAlgorithm::SetMode(TSymmetricMode mode) {
    if (mode == Mode) return;
    if (mode == smGCM && !Is128BitBlock()) throw EWireloCryptoError("GCM requires a 128-bit block cipher");
    Mode = mode;
    if (Mode == smGCM && KeyIsSet) GcmPrepare();
}

void TSymmetricAlgorithm::SetKeyBytes(const TBytes& key) {
    keyLength_ = int32_t(std::min<std::size_t>(key.size(), INT32_MAX));
    SetKey(key, IvBlock.data());
}

void TSymmetricAlgorithm::SetIVBytes(const TBytes& iv) {
    if (!iv.empty()) SetIV(iv.data(), 0, iv.size());
}

void TSymmetricAlgorithm::SetAad(const TBytes& aad) { SetAad(aad.data(), 0, aad.size()); }

void TSymmetricAlgorithm::SetAad(const uint8_t* buffer, std::size_t offset, std::size_t count) {
    SecureWipe(Aad);
    if (count > 0) Aad.assign(buffer + offset, buffer + offset + count);
}

void TSymmetricAlgorithm::SetExpectedTag(const uint8_t* buffer, std::size_t offset, std::size_t count) {
    SecureWipe(ExpectedTag);
    if (count > 0) ExpectedTag.assign(buffer + offset, buffer + offset + count);
}

TBytes TSymmetricAlgorithm::GetTag() const {
    if (Mode != smGCM) throw EWireloCryptoError("This operation requires GCM mode");
    return Tag;
}

void TSymmetricAlgorithm::ResetFeedback() {
    Scratch = Feedback;
    Feedback = IvBlock;
}

bool TSymmetricAlgorithm::Is128BitBlock() const { return BlockSize == 16; }
int32_t TSymmetricAlgorithm::GetBlockSize() const { return BlockSize; }

void TSymmetricAlgorithm::GenerateIV() {
    TBytes iv(static_cast<std::size_t>(BlockSize));
    RandomFill(iv.data(), int64_t(iv.size()));
    try {
        SetIVBytes(iv);
    } catch (...) {
        SecureWipe(iv);
        throw;
    }
    SecureWipe(iv);
}

void TSymmetricAlgorithm::GenerateKey() {
    TBytes key(static_cast<std::size_t>(keyLength_));
    RandomFill(key.data(), int64_t(key.size()));
    try {
        SetKeyBytes(key);
    } catch (...) {
        SecureWipe(key);
        throw;
    }
    SecureWipe(key);
}

void TSymmetricAlgorithm::SetIV(const uint8_t* buffer, std::size_t offset, std::size_t count) {
    if (GetBlockSize() == 1 && count == 0) return;
    if (count == 0 || count > std::size_t(BlockSize)) throw EWireloCryptoError("The initialization vector is invalid");
    std::memcpy(IvBlock.data(), buffer + offset, count);
    Feedback = IvBlock;
}

void TSymmetricAlgorithm::IncrementCounter() {
    // The counter is public (it starts from the IV), so the carry may branch.
    for (std::size_t i = IvBlock.size(); i-- > 0;)
        if (++IvBlock[i] != 0) break;
}

void TSymmetricAlgorithm::AeadHash(const uint8_t*, std::size_t) {}
void TSymmetricAlgorithm::AeadFinish(uint64_t) {}
std::size_t TSymmetricAlgorithm::BulkBlockCount(std::size_t) { return 0; }
void TSymmetricAlgorithm::BulkKeystream(uint8_t*, std::size_t, bool) {}

void TSymmetricAlgorithm::Encrypt(const uint8_t* input, std::size_t inputOffset, std::size_t count, uint8_t* output,
                                  std::size_t outputOffset) {
    if (count > 0 && input + inputOffset != output + outputOffset)
        std::memmove(output + outputOffset, input + inputOffset, count);
    EncryptInPlace(output + outputOffset, count);
}

void TSymmetricAlgorithm::Decrypt(const uint8_t* input, std::size_t inputOffset, std::size_t count, uint8_t* output,
                                  std::size_t outputOffset) {
    if (count > 0 && input + inputOffset != output + outputOffset)
        std::memmove(output + outputOffset, input + inputOffset, count);
    DecryptInPlace(output + outputOffset, count);
}

void TSymmetricAlgorithm::XorCounterBlock(uint8_t* data, std::size_t n) {
    std::memcpy(Scratch.data(), IvBlock.data(), Scratch.size());
    EncryptBlock(Scratch.data());
    XorInto(data, Scratch.data(), n);
}

void TSymmetricAlgorithm::CounterStream(uint8_t* buffer, std::size_t count) {
    const std::size_t bs = std::size_t(BlockSize);
    const std::size_t bulk = BulkBlockCount(count / bs);
    if (bulk > 0) {
        BulkKeystream(buffer, bulk, false);
        buffer += bulk * bs;
        count -= bulk * bs;
    }
    while (count > 0) {
        const std::size_t n = std::min(count, bs);
        XorCounterBlock(buffer, n);
        IncrementCounter();
        buffer += n;
        count -= n;
    }
    SecureZero(Scratch.data(), Scratch.size());
}

void TSymmetricAlgorithm::AeadEncrypt(uint8_t* buffer, std::size_t count) {
    const std::size_t total = count;
    const std::size_t bs = std::size_t(BlockSize);
    AeadStart();
    const std::size_t bulk = BulkBlockCount(count / bs);
    if (bulk > 0) {
        BulkKeystream(buffer, bulk, true);
        AeadHash(buffer, bulk * bs);
        buffer += bulk * bs;
        count -= bulk * bs;
    }
    while (count > 0) {
        const std::size_t n = std::min(count, bs);
        IncrementCounter();
        XorCounterBlock(buffer, n);
        AeadHash(buffer, n);
        buffer += n;
        count -= n;
    }
    SecureZero(Scratch.data(), Scratch.size());
    AeadFinish(total);
}

void TSymmetricAlgorithm::AeadDecrypt(uint8_t* buffer, std::size_t count) {
    const std::size_t total = count;
    const std::size_t bs = std::size_t(BlockSize);
    AeadStart();
    const std::size_t bulk = BulkBlockCount(count / bs);
    if (bulk > 0) {
        AeadHash(buffer, bulk * bs);
        BulkKeystream(buffer, bulk, true);
        buffer += bulk * bs;
        count -= bulk * bs;
    }
    while (count > 0) {
        const std::size_t n = std::min(count, bs);
        AeadHash(buffer, n);
        IncrementCounter();
        XorCounterBlock(buffer, n);
        buffer += n;
        count -= n;
    }
    SecureZero(Scratch.data(), Scratch.size());
    AeadFinish(total);
    const bool matches = ExpectedTag.size() == 16 && DiffBytes(ExpectedTag.data(), Tag.data(), 16) == 0;
    if (!matches) throw EWireloCryptoAuthenticationError("Ciphertext authentication failed");
}

void TSymmetricAlgorithm::EncryptInPlace(uint8_t* buffer, std::size_t count) {
    if (!KeyIsSet) RaiseNotInitialized();
    const std::size_t bs = std::size_t(BlockSize);
    switch (Mode) {
        case smECB:
            for (; count >= bs; count -= bs, buffer += bs) EncryptBlock(buffer);
            break;
        case smCBC:
            if (count < bs) break;
            for (const uint8_t* previous = Feedback.data(); count >= bs; count -= bs, buffer += bs) {
                XorInto(buffer, previous, bs);
                EncryptBlock(buffer);
                previous = buffer;
                if (count - bs < bs) std::memcpy(Feedback.data(), buffer, bs);
            }
            break;
        case smCTR:
            if (bs != 0) CounterStream(buffer, count);
            break;
        case smGCM:
            AeadEncrypt(buffer, count);
            break;
    }
}

void TSymmetricAlgorithm::DecryptInPlace(uint8_t* buffer, std::size_t count) {
    if (!KeyIsSet) RaiseNotInitialized();
    const std::size_t bs = std::size_t(BlockSize);
    switch (Mode) {
        case smECB:
            for (; count >= bs; count -= bs, buffer += bs) DecryptBlock(buffer);
            break;
        case smCBC: {
            TBytes kept(bs);
            for (; count >= bs; count -= bs, buffer += bs) {
                std::memcpy(kept.data(), buffer, bs);
                DecryptBlock(buffer);
                XorInto(buffer, Feedback.data(), bs);
                std::memcpy(Feedback.data(), kept.data(), bs);
            }
            SecureWipe(kept);
            break;
        }
        case smCTR:
            if (bs != 0) CounterStream(buffer, count);
            break;
        case smGCM:
            AeadDecrypt(buffer, count);
            break;
    }
}

}  // namespace quenvail::crypto
