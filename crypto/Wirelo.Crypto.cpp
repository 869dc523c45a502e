/*
 * Offers hashing, HMAC, HKDF and symmetric encryption through small wrapper classes that check
 * arguments before the algorithm objects see them. The hash and HMAC wrappers share FeedRange,
 * FeedBuffer and FinalAndReset, and the one-shot functions and HKDF are built on those wrappers.
 * The cipher wrapper fixes algorithm, mode and key at construction and takes the IV with each
 * call. Encrypt and Decrypt both go through Crypt, while AEAD mode is served only by Seal and
 * Open. Outside CFB128, the algorithm works in place on a copy of the input, which is wiped if the
 * algorithm raises an error.
 */
#include "crypto/Wirelo.Crypto.h"

#include "crypto/cipher/Wirelo.Crypto.Cipher.h"

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/hash/Wirelo.Crypto.Hash.h"
#include "crypto/Wirelo.Crypto.Support.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace quenvail::crypto {

namespace {

constexpr int64_t MaxBufferSize = 2147483647;
// Arrays may be longer than the digests' 32-bit counts: such ranges go in pieces.
constexpr int64_t FeedPiece = int64_t(1) << 30;

// Checks the whole range before feeding any of it, so a bad range leaves the digest untouched. A
// count of 2.5 * 2^30 goes in as pieces of 2^30, 2^30 and 2^29 bytes; a count of 0 feeds nothing.
void FeedRange(THashAlgorithm& hash, const TBytes& bytes, int64_t offset, int64_t count) {
    CheckBufferRange(bytes, offset, count);
    for (int64_t done = 0; done < count; done += FeedPiece) {
        const int64_t n = std::min(FeedPiece, count - done);
        hash.Update(bytes.data() + offset + done, 0, int32_t(n));
    }
}

void FeedBuffer(THashAlgorithm& hash, const void* buffer, int64_t size) {
    CheckBuffer(buffer, size);
    // The buffer is passed as source and destination at once, which is why const is cast away.
    // CheckBuffer has limited size to 2147483647, so the narrowing to int32_t loses nothing.
    if (size > 0) hash.UpdateAndCopy(buffer, 0, int32_t(size), const_cast<void*>(buffer), 0);
}

TBytes FinalAndReset(THashAlgorithm& hash) {
    hash.FinalUpdate(nullptr, 0, 0);
    // The digest must be taken before Reset, which prepares the object for the next message; the
    // wrappers can therefore be used again after Final.
    TBytes result = hash.DigestValue();
    hash.Reset();
    return result;
}

}  // namespace

// Returns the factory rather than an object, because THMAC takes the factory, while
// TWireloCryptoHash calls it at once.
THashClass HashClassOf(TWireloCryptoHashAlgorithm algorithm) {
    switch (algorithm) {
        case TWireloCryptoHashAlgorithm::haMD5: return &THashMD5::Create;
        case TWireloCryptoHashAlgorithm::haSHA1: return &THashSHA1::Create;
        case TWireloCryptoHashAlgorithm::haSHA224: return &THashSHA224::Create;
        case TWireloCryptoHashAlgorithm::haSHA256: return &THashSHA256::Create;
        case TWireloCryptoHashAlgorithm::haSHA384: return &THashSHA384::Create;
        case TWireloCryptoHashAlgorithm::haSHA512: return &THashSHA512::Create;
    }
    throw EWireloCryptoError("Unsupported hash algorithm");
}

int32_t HashDigestSize(TWireloCryptoHashAlgorithm algorithm) {
    switch (algorithm) {
        case TWireloCryptoHashAlgorithm::haMD5: return THashMD5::ClassOutputLength();
        case TWireloCryptoHashAlgorithm::haSHA1: return THashSHA1::ClassOutputLength();
        case TWireloCryptoHashAlgorithm::haSHA224: return THashSHA224::ClassOutputLength();
        case TWireloCryptoHashAlgorithm::haSHA256: return THashSHA256::ClassOutputLength();
        case TWireloCryptoHashAlgorithm::haSHA384: return THashSHA384::ClassOutputLength();
        case TWireloCryptoHashAlgorithm::haSHA512: return THashSHA512::ClassOutputLength();
    }
    throw EWireloCryptoError("Unsupported hash algorithm");
}

void CheckBufferRange(const TBytes& bytes, int64_t offset, int64_t count) {
    const auto length = int64_t(bytes.size());
    // Written as length - offset so that a large offset plus count cannot overflow: length 10 and
    // offset 4 allow a count up to 6. An offset equal to length is valid with a count of 0.
    if (offset < 0 || count < 0 || offset > length || count > length - offset)
        throw EWireloCryptoError("Buffer range is out of bounds");
}

void CheckBuffer(const void* buffer, int64_t size) {
    if (size < 0) throw EWireloCryptoError("Buffer size must not be negative");
    if (size > 0 && buffer == nullptr) throw EWireloCryptoError("Buffer must not be nil");
    if (size > MaxBufferSize) throw EWireloCryptoError("Buffer size exceeds the supported limit");
}

void CheckSizeLimit(const TBytes& bytes, std::string_view what) {
    if (bytes.size() > std::size_t(MaxBufferSize))
        throw EWireloCryptoError(std::string(what) + " size exceeds the supported limit");
}

// --- TWireloCryptoHash ---

TWireloCryptoHash::TWireloCryptoHash(TWireloCryptoHashAlgorithm algorithm)
    : hash_(HashClassOf(algorithm)()), algorithm_(algorithm) {}

TWireloCryptoHash::~TWireloCryptoHash() = default;

void TWireloCryptoHash::Update(const TBytes& bytes) { UpdateRange(bytes, 0, int64_t(bytes.size())); }

void TWireloCryptoHash::UpdateRange(const TBytes& bytes, int64_t offset, int64_t count) {
    FeedRange(*hash_, bytes, offset, count);
}

void TWireloCryptoHash::UpdateBuffer(const void* buffer, int64_t size) { FeedBuffer(*hash_, buffer, size); }

TBytes TWireloCryptoHash::Final() { return FinalAndReset(*hash_); }

int32_t TWireloCryptoHash::DigestSize() const { return hash_->OutputLength(); }

// --- TWireloCryptoHmac ---

TWireloCryptoHmac::TWireloCryptoHmac(TWireloCryptoHashAlgorithm algorithm, const TBytes& key)
    : hmac_(std::make_unique<THMAC>(HashClassOf(algorithm), key)), algorithm_(algorithm) {}

TWireloCryptoHmac::~TWireloCryptoHmac() = default;

void TWireloCryptoHmac::Reset() { hmac_->Reset(); }

void TWireloCryptoHmac::Update(const TBytes& bytes) { UpdateRange(bytes, 0, int64_t(bytes.size())); }

void TWireloCryptoHmac::UpdateRange(const TBytes& bytes, int64_t offset, int64_t count) {
    FeedRange(*hmac_, bytes, offset, count);
}

void TWireloCryptoHmac::UpdateBuffer(const void* buffer, int64_t size) { FeedBuffer(*hmac_, buffer, size); }

TBytes TWireloCryptoHmac::Final() { return FinalAndReset(*hmac_); }

int32_t TWireloCryptoHmac::MacSize() const { return hmac_->OutputLength(); }

// --- One-shot functions and HKDF ---

TBytes ComputeHash(TWireloCryptoHashAlgorithm algorithm, const TBytes& bytes) {
    TWireloCryptoHash hash(algorithm);
    hash.Update(bytes);
    return hash.Final();
}

TBytes ComputeHashBuffer(TWireloCryptoHashAlgorithm algorithm, const void* buffer, int64_t size) {
    TWireloCryptoHash hash(algorithm);
    hash.UpdateBuffer(buffer, size);
    return hash.Final();
}

TBytes ComputeHmac(TWireloCryptoHashAlgorithm algorithm, const TBytes& key, const TBytes& bytes) {
    TWireloCryptoHmac hmac(algorithm, key);
    hmac.Update(bytes);
    return hmac.Final();
}

TBytes HkdfExtract(TWireloCryptoHashAlgorithm algorithm, const TBytes& salt, const TBytes& inputKeyMaterial) {
    // The salt is the HMAC key and the key material is the message, not the other way round.
    return ComputeHmac(algorithm, salt, inputKeyMaterial);
}

// Chains blocks T(i) = HMAC(key, T(i-1) | info | i), with T(0) empty, and joins them until length
// bytes are there. A length of 0 returns an empty array.
TBytes HkdfExpand(TWireloCryptoHashAlgorithm algorithm, const TBytes& pseudoRandomKey, const TBytes& info,
                  int64_t length) {
    if (length < 0) throw EWireloCryptoError("HKDF output length must not be negative");
    TWireloCryptoHmac hmac(algorithm, pseudoRandomKey);
    // The block number is one byte and starts at 1, so at most 255 blocks exist: with SHA-256 that
    // is 255 * 32 = 8160 bytes.
    if (length > 255 * int64_t(hmac.MacSize())) throw EWireloCryptoError("HKDF output is too long");

    TBytes okm(static_cast<std::size_t>(length));
    TBytes t;
    struct WipeOnExit {
        TBytes& bytes;
        ~WipeOnExit() { SecureWipe(bytes); }
    } wipeT{t};
    uint8_t counter = 1;
    int64_t produced = 0;
    while (produced < length) {
        hmac.Reset();
        hmac.Update(t);
        hmac.Update(info);
        hmac.UpdateBuffer(&counter, 1);
        TBytes next = hmac.Final();
        // The last block may be cut: 42 bytes with SHA-256 take 32 from the first block and 10
        // from the second.
        const int64_t n = std::min<int64_t>(int64_t(next.size()), length - produced);
        std::memcpy(okm.data() + produced, next.data(), std::size_t(n));
        produced += n;
        // The old block is zeroed before the move replaces it; the move assignment alone would
        // free it with its contents still in memory.
        SecureWipe(t);
        t = std::move(next);
        // Not advanced after the last block, so a full run of 255 blocks ends with counter 255
        // rather than wrapping to 0.
        if (produced < length) ++counter;
    }
    return okm;
}

// --- TWireloCryptoCipher ---

namespace {

std::unique_ptr<TSymmetricAlgorithm> CreateCipherObject(TWireloCryptoCipherAlgorithm algorithm) {
    switch (algorithm) {
        case TWireloCryptoCipherAlgorithm::caAES: return std::make_unique<TCipherAES>();
        case TWireloCryptoCipherAlgorithm::caDES: return std::make_unique<TCipherDES>();
        case TWireloCryptoCipherAlgorithm::ca3DES: return std::make_unique<TCipherTripleDES>();
        case TWireloCryptoCipherAlgorithm::caChaCha20Poly1305: return std::make_unique<TCipherChaCha20Poly1305>();
    }
    throw EWireloCryptoError("Unsupported cipher algorithm");
}

TSymmetricMode ObjectModeOf(TWireloCryptoCipherMode mode) {
    switch (mode) {
        case TWireloCryptoCipherMode::cmECB: return smECB;
        case TWireloCryptoCipherMode::cmCBC: return smCBC;
        case TWireloCryptoCipherMode::cmCTR: return smCTR;
        // Cfb128 does the chaining itself and needs only the plain block encryption.
        case TWireloCryptoCipherMode::cmCFB128: return smECB;
        case TWireloCryptoCipherMode::cmAEAD: return smGCM;
    }
    throw EWireloCryptoError("Unsupported cipher mode");
}

}  // namespace

// AES accepts every mode listed in ObjectModeOf, DES and 3DES only ECB, CBC and CTR, and
// ChaCha20-Poly1305 only AEAD. These pairs are checked before the cipher object is created; the
// key is set last, after the mode.
TWireloCryptoCipher::TWireloCryptoCipher(TWireloCryptoCipherAlgorithm algorithm, TWireloCryptoCipherMode mode,
                                         const TBytes& key)
    : algorithm_(algorithm), mode_(mode) {
    using A = TWireloCryptoCipherAlgorithm;
    using M = TWireloCryptoCipherMode;
    if (uint8_t(mode) > uint8_t(M::cmAEAD)) throw EWireloCryptoError("Unsupported cipher mode");
    if (algorithm == A::caChaCha20Poly1305 && mode != M::cmAEAD)
        throw EWireloCryptoError("ChaCha20-Poly1305 requires AEAD mode");
    if (mode == M::cmAEAD && algorithm != A::caAES && algorithm != A::caChaCha20Poly1305)
        throw EWireloCryptoError("AEAD mode is not supported by this cipher");
    if (mode == M::cmCFB128 && algorithm != A::caAES) throw EWireloCryptoError("CFB128 mode requires AES");
    cipher_ = CreateCipherObject(algorithm);
    cipher_->SetMode(ObjectModeOf(mode));
    cipher_->SetKeyBytes(key);
}

TWireloCryptoCipher::~TWireloCryptoCipher() = default;

int32_t TWireloCryptoCipher::BlockSize() const { return cipher_->GetBlockSize(); }

void TWireloCryptoCipher::CheckIv(const TBytes& iv) const {
    if (mode_ == TWireloCryptoCipherMode::cmECB) {
        if (!iv.empty()) throw EWireloCryptoError("ECB mode does not use an IV");
        return;
    }
    // AEAD takes a 12-byte nonce; the other modes take one block, which is 16 bytes for AES and 8
    // for DES and 3DES.
    const std::size_t expected = mode_ == TWireloCryptoCipherMode::cmAEAD ? 12 : std::size_t(BlockSize());
    if (iv.size() != expected)
        throw EWireloCryptoError("Invalid IV or nonce size: expected " + std::to_string(expected) + " bytes, received " +
                                 std::to_string(iv.size()));
}

// Each keystream block is the encryption of the previous ciphertext block, starting with the IV.
// Decryption therefore runs the cipher forwards as well; the direction only decides where the
// ciphertext is found.
TBytes TWireloCryptoCipher::Cfb128(const TBytes& input, const TBytes& iv, bool encrypt) {
    CheckIv(iv);
    TBytes output(input.size());
    uint8_t registerBlock[16], keystream[16];
    std::memcpy(registerBlock, iv.data(), 16);
    for (std::size_t pos = 0; pos < input.size(); pos += 16) {
        // A short tail uses only part of the keystream: 20 bytes go as 16 and 4, and no padding is
        // needed.
        const std::size_t n = std::min<std::size_t>(16, input.size() - pos);
        std::memcpy(keystream, registerBlock, 16);
        cipher_->Encrypt(keystream, 0, 16, keystream, 0);
        for (std::size_t i = 0; i < n; ++i) output[pos + i] = input[pos + i] ^ keystream[i];
        // The register must receive ciphertext: the output when encrypting, the input when
        // decrypting. A short tail fills it only in part, but the loop has then ended.
        std::memcpy(registerBlock, encrypt ? output.data() + pos : input.data() + pos, n);
    }
    SecureZero(registerBlock, sizeof registerBlock);
    SecureZero(keystream, sizeof keystream);
    return output;
}

TBytes TWireloCryptoCipher::Crypt(const TBytes& input, const TBytes& iv, bool encrypt) {
    if (mode_ == TWireloCryptoCipherMode::cmAEAD) throw EWireloCryptoError("Call Seal or Open when using AEAD mode");
    CheckSizeLimit(input, "Cipher input");
    if (mode_ == TWireloCryptoCipherMode::cmCFB128) return Cfb128(input, iv, encrypt);
    CheckIv(iv);
    const std::size_t block = std::size_t(BlockSize());
    // No padding is added or removed here, so the caller must supply whole blocks: with AES in CBC
    // mode 32 bytes pass and 20 fail. Empty input passes, and CTR skips this check.
    if ((mode_ == TWireloCryptoCipherMode::cmECB || mode_ == TWireloCryptoCipherMode::cmCBC) && input.size() % block != 0)
        throw EWireloCryptoError("Input length must be a multiple of the block size");
    if (mode_ != TWireloCryptoCipherMode::cmECB) cipher_->SetIV(iv.data(), 0, iv.size());
    TBytes output = input;
    try {
        if (encrypt)
            cipher_->Encrypt(output.data(), 0, output.size(), output.data(), 0);
        else
            cipher_->Decrypt(output.data(), 0, output.size(), output.data(), 0);
    } catch (...) {
        SecureWipe(output);
        throw;
    }
    return output;
}

TBytes TWireloCryptoCipher::Encrypt(const TBytes& input, const TBytes& iv) { return Crypt(input, iv, true); }
TBytes TWireloCryptoCipher::Decrypt(const TBytes& input, const TBytes& iv) { return Crypt(input, iv, false); }

// The caller must use a new nonce for each message under the same key; only its length is checked
// here. ciphertext and tag are first written after encryption has succeeded, so an error before
// that leaves them as they were.
void TWireloCryptoCipher::Seal(const TBytes& plaintext, const TBytes& nonce, const TBytes& additionalData,
                               TBytes& ciphertext, TBytes& tag) {
    if (mode_ != TWireloCryptoCipherMode::cmAEAD) throw EWireloCryptoError("Cipher is not in AEAD mode");
    CheckSizeLimit(plaintext, "Cipher plaintext");
    CheckSizeLimit(additionalData, "Cipher additional authenticated data");
    CheckIv(nonce);
    cipher_->SetIV(nonce.data(), 0, nonce.size());
    cipher_->SetAad(additionalData);
    TBytes output = plaintext;
    try {
        cipher_->Encrypt(output.data(), 0, output.size(), output.data(), 0);
    } catch (...) {
        SecureWipe(output);
        throw;
    }
    ciphertext = std::move(output);
    tag = cipher_->GetTag();
}

// Returns false for a tag of the wrong size or a mismatch; misuse and other failures raise an
// exception. plaintext must not be the same array as ciphertext, because it is emptied before the
// ciphertext is copied.
bool TWireloCryptoCipher::Open(const TBytes& ciphertext, const TBytes& nonce, const TBytes& additionalData,
                               const TBytes& tag, TBytes& plaintext) {
    if (mode_ != TWireloCryptoCipherMode::cmAEAD) throw EWireloCryptoError("Cipher is not in AEAD mode");
    CheckSizeLimit(ciphertext, "Ciphertext");
    CheckSizeLimit(additionalData, "Cipher additional authenticated data");
    CheckIv(nonce);
    // Clears old content so that a false result cannot be mistaken for data from this call. The
    // checks above raise before this point and leave the array untouched.
    SecureWipe(plaintext);
    if (tag.size() != 16) return false;
    cipher_->SetIV(nonce.data(), 0, nonce.size());
    cipher_->SetAad(additionalData);
    // Must be set before Decrypt, which reports a mismatch through
    // EWireloCryptoAuthenticationError, turned into false below.
    cipher_->SetExpectedTag(tag.data(), 0, tag.size());
    // Decrypted bytes are not handed out before the tag has been checked: on a mismatch
    // the whole buffer is wiped.
    TBytes output = ciphertext;
    try {
        cipher_->Decrypt(output.data(), 0, output.size(), output.data(), 0);
    } catch (const EWireloCryptoAuthenticationError&) {
        SecureWipe(output);
        return false;
    } catch (...) {
        SecureWipe(output);
        throw;
    }
    plaintext = std::move(output);
    return true;
}

}  // namespace quenvail::crypto
