/*
 * Runs the ECB, CBC, counter and authenticated data loops over a subclass's one-block transform,
 * and holds the key, IV and tag state they share. Data is transformed in place, after a copy when
 * input and output differ. ivBlock_ is the IV and also the running counter, while feedback_
 * carries the CBC chain from one call to the next. A key change wipes all of this state, so the
 * key comes first, then the IV, the associated data and the expected tag. In the authenticated
 * mode, nonceGuard_ must also hold an unspent nonce before an encryption may start.
 */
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

// Overwrites the contents but keeps the size, because the loops index these buffers at fixed block
// lengths after a wipe.
void ZeroFill(TBytes& bytes) {
    if (!bytes.empty()) SecureZero(bytes.data(), bytes.size());
}

// The counter block as the nonce set it, put back when an authenticated operation ends
// (however it ends), so that a message can be decrypted again under that nonce. Kept on
// the stack: this runs once per message.
class TSavedCounter {
public:
    static constexpr std::size_t kMaxBlock = 64;  // the largest block of an AEAD cipher here

    explicit TSavedCounter(TBytes& block) : block_(block) {
        if (block.size() > kMaxBlock) throw EWireloCryptoError("The counter block is too large");
        std::memcpy(saved_, block.data(), block.size());
    }
    // Copies back as many bytes as the block has now, so the block must not be resized while this
    // object lives.
    ~TSavedCounter() {
        std::memcpy(block_.data(), saved_, block_.size());
        SecureZero(saved_, sizeof saved_);
    }
    TSavedCounter(const TSavedCounter&) = delete;
    TSavedCounter& operator=(const TSavedCounter&) = delete;

private:
    TBytes& block_;
    uint8_t saved_[kMaxBlock];
};

}  // namespace

TSymmetricAlgorithm::TSymmetricAlgorithm(const char* className, TDescribeSizes describeSizes)
    : className_(className) {
    // Sizes come through a plain function pointer because a virtual call made in this constructor
    // would not reach the subclass.
    describeSizes(blockSize_, keyScheduleLength_, keySizes_);
    // Until a key is set, GenerateKey makes one of the largest size; afterwards it follows the
    // length last given to SetKeyBytes.
    keyLength_ = keySizes_.MaxBits / 8;
    blockWords_ = blockSize_ / 4;
    ivBlock_.assign(std::size_t(blockSize_), 0);
    feedback_.assign(std::size_t(blockSize_), 0);
    scratch_.assign(std::size_t(blockSize_), 0);
    keySchedule_.assign(std::size_t(keyScheduleLength_), 0);
    tag_.assign(16, 0);
}

// The subclass part is already destroyed here, so only the base's own buffers are wiped; key
// material held in subclass members is the subclass's to clear.
TSymmetricAlgorithm::~TSymmetricAlgorithm() { WipeState(); }

void TSymmetricAlgorithm::WipeState() {
    keyIsSet_ = false;
    nonceGuard_.Disarm();
    ZeroFill(ivBlock_);
    ZeroFill(feedback_);
    ZeroFill(scratch_);
    ZeroFill(keySchedule_);
    ZeroFill(tag_);
    SecureWipe(aad_);
    SecureWipe(expectedTag_);
}

void TSymmetricAlgorithm::RaiseNotInitialized() const {
    throw EWireloCryptoError(className_ + " is not initialized; set its key first");
}

// Steps from MinBits to MaxBits looking for an exact match. With 128 to 256 in steps of 64, 192
// matches on the second try, 160 ends the loop once size reaches 192, and 320 is refused when size
// reaches 256 + 64. The 64-bit sum cannot overflow, and with equal bounds and a step of 0 that
// same limit ends the loop after one try.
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
    // Wiping comes before the check, so a refused key leaves the object without any key rather
    // than with the former one.
    WipeState();
    // The length bound keeps the multiplication by 8 within int32_t: 268435455 bytes is the
    // largest that passes, giving 2147483640 bits.
    if (lengthInBytes <= std::size_t(INT32_MAX / 8) && IsValidKeySize(int32_t(lengthInBytes * 8))) return;
    std::string sizes;
    // A step of 0 would keep the listing loop below from ever advancing.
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

// Runs once the key schedule is built, since a null iv makes it encrypt ivBlock_ in place to
// derive the starting IV. SetKeyBytes passes ivBlock_ itself, which skips both the derivation and
// a copy of the block onto itself.
void TSymmetricAlgorithm::FinishKeySetup(const uint8_t* iv) {
    if (iv == nullptr)
        EncryptBlock(ivBlock_.data());
    else if (iv != ivBlock_.data())
        std::memcpy(ivBlock_.data(), iv, ivBlock_.size());
    feedback_ = ivBlock_;
    keyIsSet_ = true;
    // Covers the case where the mode was chosen before the key; SetMode does the same when the key
    // came first.
    if (mode_ == smGCM) GcmPrepare();
}

void TSymmetricAlgorithm::CheckMode(TSymmetricMode mode) const {
    if (mode == smGCM && !Is128BitBlock()) throw EWireloCryptoError("GCM requires a 128-bit block cipher");
}

void TSymmetricAlgorithm::SetMode(TSymmetricMode mode) {
    if (mode == mode_) return;
    // Checked before the assignment, so a refused mode leaves the former mode and its nonce in
    // force.
    CheckMode(mode);
    mode_ = mode;
    nonceGuard_.Disarm();  // an IV set for the former mode is no nonce of this one
    if (mode_ == smGCM && keyIsSet_) GcmPrepare();
}

void TSymmetricAlgorithm::SetKeyBytes(const TBytes& key) {
    keyLength_ = int32_t(std::min<std::size_t>(key.size(), INT32_MAX));
    SetKey(key, ivBlock_.data());
    // Reached only if SetKey did not throw. The guard is given the key so that setting the same
    // key again does not reopen a nonce already spent under it.
    nonceGuard_.KeySet(key);
}

// Outside the authenticated mode, an empty IV is ignored and the current IV and chain stay as they
// are.
void TSymmetricAlgorithm::SetIVBytes(const TBytes& iv) {
    if (!iv.empty())
        SetIV(iv.data(), 0, iv.size());
    else if (mode_ == smGCM)  // keeping the previous nonce would reuse it
        throw EWireloCryptoError("The initialization vector is invalid");
}

void TSymmetricAlgorithm::SetAad(const TBytes& aad) { SetAad(aad.data(), 0, aad.size()); }

void TSymmetricAlgorithm::SetAad(const uint8_t* buffer, std::size_t offset, std::size_t count) {
    // The old bytes go first, so buffer must not point into aad_; a count of 0 just clears the
    // data.
    SecureWipe(aad_);
    if (count > 0) aad_.assign(buffer + offset, buffer + offset + count);
}

void TSymmetricAlgorithm::SetExpectedTag(const uint8_t* buffer, std::size_t offset, std::size_t count) {
    SecureWipe(expectedTag_);
    if (count > 0) expectedTag_.assign(buffer + offset, buffer + offset + count);
}

TBytes TSymmetricAlgorithm::GetTag() const {
    if (mode_ != smGCM) throw EWireloCryptoError("This operation requires GCM mode");
    return tag_;
}

// CBC never changes ivBlock_, so it still holds the IV to restart from. In counter mode ivBlock_
// has moved on with the data.
void TSymmetricAlgorithm::ResetFeedback() {
    scratch_ = feedback_;
    feedback_ = ivBlock_;
}

bool TSymmetricAlgorithm::Is128BitBlock() const { return blockSize_ == 16; }
int32_t TSymmetricAlgorithm::GetBlockSize() const { return blockSize_; }

void TSymmetricAlgorithm::GenerateIV() {
    TBytes iv(static_cast<std::size_t>(blockSize_));
    RandomFill(iv.data(), int64_t(iv.size()));
    try {
        SetIVBytes(iv);
    } catch (...) {
        // The local copy is wiped on the failure path too, as SetIVBytes may throw.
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
    // A cipher with one-byte blocks accepts an empty IV as nothing to do: no state changes and no
    // nonce is armed.
    if (GetBlockSize() == 1 && count == 0) return;
    if (count == 0 || count > std::size_t(blockSize_)) throw EWireloCryptoError("The initialization vector is invalid");
    std::memcpy(ivBlock_.data(), buffer + offset, count);
    feedback_ = ivBlock_;
    // Comes last, so an IV refused above never arms the guard.
    NonceSet(buffer + offset, count);
}

// Counts the whole block as one big-endian number: an ending of 01 FF FF becomes 02 00 00, and a
// block of all FF wraps to zeros.
void TSymmetricAlgorithm::IncrementCounter() {
    // The counter is public (it starts from the IV), so the carry may branch.
    for (std::size_t i = ivBlock_.size(); i-- > 0;)
        if (++ivBlock_[i] != 0) break;
}

void TSymmetricAlgorithm::AeadHash(const uint8_t*, std::size_t) {}
void TSymmetricAlgorithm::AeadFinish(uint64_t) {}
// Returning 0 sends all data through the block-by-block loops. A subclass that returns more must
// override BulkKeystream as well, because the loops skip the blocks claimed here and they would
// stay untransformed.
std::size_t TSymmetricAlgorithm::BulkBlockCount(std::size_t) { return 0; }
void TSymmetricAlgorithm::BulkKeystream(uint8_t*, std::size_t, bool) {}

void TSymmetricAlgorithm::Encrypt(const uint8_t* input, std::size_t inputOffset, std::size_t count, uint8_t* output,
                                  std::size_t outputOffset) {
    // Refusals come before the output is written.
    if (!keyIsSet_) RaiseNotInitialized();
    // Only tests the nonce, ahead of the copy; AeadEncrypt is what spends it.
    if (mode_ == smGCM) nonceGuard_.Check();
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

// Encrypts a copy, so the counter itself survives. n must not exceed the block size, and the
// keystream stays in scratch_ until the caller wipes it.
void TSymmetricAlgorithm::XorCounterBlock(uint8_t* data, std::size_t n) {
    std::memcpy(scratch_.data(), ivBlock_.data(), scratch_.size());
    EncryptBlock(scratch_.data());
    XorInto(data, scratch_.data(), n);
}

// Serves both directions, as XOR undoes itself. With 16-byte blocks and no bulk path, 40 bytes go
// as 16, 16 and 8 and advance the counter by 3. The unused 8 keystream bytes are dropped, so a
// stream split over several calls matches a single call only if each part but the last is a whole
// number of blocks.
void TSymmetricAlgorithm::CounterStream(uint8_t* buffer, std::size_t count) {
    const std::size_t bs = std::size_t(blockSize_);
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
    SecureZero(scratch_.data(), scratch_.size());
}

void TSymmetricAlgorithm::AeadEncrypt(uint8_t* buffer, std::size_t count) {
    // A second message under one nonce would repeat the keystream and expose the
    // authenticator's key.
    nonceGuard_.Consume();
    const TSavedCounter nonceState(ivBlock_);
    const std::size_t total = count;
    const std::size_t bs = std::size_t(blockSize_);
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
        // Incrementing before use keeps the counter value left by AeadStart from being spent on
        // message data.
        IncrementCounter();
        XorCounterBlock(buffer, n);
        // Hashes after the XOR, so the authenticator covers ciphertext.
        AeadHash(buffer, n);
        buffer += n;
        count -= n;
    }
    SecureZero(scratch_.data(), scratch_.size());
    AeadFinish(total);
}

// Does not ask nonceGuard_, so a message can be opened under a nonce already spent on encryption.
void TSymmetricAlgorithm::AeadDecrypt(uint8_t* buffer, std::size_t count) {
    uint8_t* const start = buffer;
    const TSavedCounter nonceState(ivBlock_);
    const std::size_t total = count;
    const std::size_t bs = std::size_t(blockSize_);
    AeadStart();
    const std::size_t bulk = BulkBlockCount(count / bs);
    if (bulk > 0) {
        // The hash must come first: the next call overwrites the ciphertext in place.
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
    SecureZero(scratch_.data(), scratch_.size());
    AeadFinish(total);
    // A missing expected tag, or one of another length, counts as a mismatch, and the size test
    // also keeps the comparison within the buffer.
    const bool matches = expectedTag_.size() == 16 && DiffBytes(expectedTag_.data(), tag_.data(), 16) == 0;
    if (!matches) {
        // Unauthenticated plaintext never reaches the caller.
        if (total > 0) SecureZero(start, total);
        throw EWireloCryptoAuthenticationError("Ciphertext authentication failed");
    }
}

void TSymmetricAlgorithm::EncryptInPlace(uint8_t* buffer, std::size_t count) {
    if (!keyIsSet_) RaiseNotInitialized();
    const std::size_t bs = std::size_t(blockSize_);
    switch (mode_) {
        case smECB:
            for (; count >= bs; count -= bs, buffer += bs) EncryptBlock(buffer);
            break;
        case smCBC:
            // Leaves the chain untouched when there is no whole block. In ECB and CBC, bytes after
            // the last whole block are not transformed.
            if (count < bs) break;
            for (const uint8_t* previous = feedback_.data(); count >= bs; count -= bs, buffer += bs) {
                XorInto(buffer, previous, bs);
                EncryptBlock(buffer);
                previous = buffer;
                // Only the last ciphertext block is saved, for the next call to chain from; in
                // between, previous points into the buffer. With 16-byte blocks and 40 bytes, this
                // holds at count 24, since 24 - 16 = 8 is below 16.
                if (count - bs < bs) std::memcpy(feedback_.data(), buffer, bs);
            }
            break;
        case smCTR:
            // CounterStream divides by the block size.
            if (bs != 0) CounterStream(buffer, count);
            break;
        case smGCM:
            AeadEncrypt(buffer, count);
            break;
    }
}

void TSymmetricAlgorithm::DecryptInPlace(uint8_t* buffer, std::size_t count) {
    if (!keyIsSet_) RaiseNotInitialized();
    const std::size_t bs = std::size_t(blockSize_);
    switch (mode_) {
        case smECB:
            for (; count >= bs; count -= bs, buffer += bs) DecryptBlock(buffer);
            break;
        case smCBC: {
            TBytes kept(bs);
            for (; count >= bs; count -= bs, buffer += bs) {
                // DecryptBlock destroys the ciphertext block that the next block's XOR needs, so
                // it is kept aside and becomes the feedback only after the current XOR has used
                // the old one.
                std::memcpy(kept.data(), buffer, bs);
                DecryptBlock(buffer);
                XorInto(buffer, feedback_.data(), bs);
                std::memcpy(feedback_.data(), kept.data(), bs);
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
