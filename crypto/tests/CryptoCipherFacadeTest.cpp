// The cipher facade: which algorithm and mode pairs it accepts, IV and length checks with
// their messages, CFB-128, and Open reporting a wrong tag as false with nothing returned.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quenvail::crypto {
namespace {

using A = TWireloCryptoCipherAlgorithm;
using M = TWireloCryptoCipherMode;

// Runs the action and returns the text of the crypto error it raised, so a test can compare
// messages in one step. Other exception types pass through and fail the test. The marker returned
// when nothing is raised matches no expected message, so a missing refusal shows up as a mismatch.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EWireloCryptoError& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// The rows hold raw numbers so that values the facade refuses outright, such as mode 5 or
// algorithm 4, can be cast to the enumerations. The last row has an accepted pair and only a bad
// key: 20 bytes are 160 bits.
TEST(CryptoCipherFacade, RefusedCombinations) {
    const struct {
        uint8_t algorithm, mode;
        std::size_t keyLength;
        const char* message;
    } cases[] = {
        {0, 5, 16, "Unsupported cipher mode"},
        {3, 1, 32, "ChaCha20-Poly1305 requires AEAD mode"},
        {2, 4, 24, "AEAD mode is not supported by this cipher"},
        {1, 4, 8, "AEAD mode is not supported by this cipher"},
        {1, 3, 8, "CFB128 mode requires AES"},
        {2, 3, 24, "CFB128 mode requires AES"},
        {4, 1, 16, "Unsupported cipher algorithm"},
        {0, 1, 20, "Invalid key size for TCipherAES: expected 128, 192, 256 bits"},
    };
    // Construction alone has to raise, since no row gets as far as encrypting.
    for (const auto& c : cases)
        EXPECT_EQ(MessageOf([&] { TWireloCryptoCipher(A(c.algorithm), M(c.mode), TBytes(c.keyLength, 1)); }),
                  c.message);
}

TEST(CryptoCipherFacade, IvAndLengthChecks) {
    TWireloCryptoCipher cbc(A::caAES, M::cmCBC, TBytes(16, 1));
    // 32 bytes are two whole AES blocks, so only the 15-byte IV can be the cause.
    EXPECT_EQ(MessageOf([&] { cbc.Encrypt(TBytes(32, 0), TBytes(15, 0)); }),
              "Invalid IV or nonce size: expected 16 bytes, received 15");
    // Here the IV is right and the input is one byte short of two blocks.
    EXPECT_EQ(MessageOf([&] { cbc.Decrypt(TBytes(31, 0), TBytes(16, 0)); }),
              "Input length must be a multiple of the block size");
    EXPECT_EQ(MessageOf([&] { TBytes c, t; cbc.Seal(TBytes(16, 0), TBytes(12, 0), {}, c, t); }),
              "Cipher is not in AEAD mode");

    TWireloCryptoCipher ecb(A::caAES, M::cmECB, TBytes(16, 1));
    // The output is as long as the input, so no padding block is added.
    EXPECT_EQ(ecb.Encrypt(TBytes(32, 0), {}).size(), 32u);
    EXPECT_EQ(MessageOf([&] { ecb.Encrypt(TBytes(32, 0), TBytes(16, 0)); }), "ECB mode does not use an IV");

    TWireloCryptoCipher des(A::caDES, M::cmCTR, TBytes(8, 1));
    EXPECT_EQ(des.BlockSize(), 8);
    // 13 bytes are one 8-byte DES block and 5 more. CTR keeps the length as it is, while its IV is
    // still one full block.
    EXPECT_EQ(des.Encrypt(TBytes(13, 0), TBytes(8, 0)).size(), 13u);

    TWireloCryptoCipher gcm(A::caAES, M::cmAEAD, TBytes(16, 1));
    // The nonce has the length Seal accepts, so the refusal comes from the mode and not from the
    // sizes.
    EXPECT_EQ(MessageOf([&] { gcm.Encrypt(TBytes(16, 0), TBytes(12, 0)); }), "Call Seal or Open when using AEAD mode");
    EXPECT_EQ(MessageOf([&] { TBytes c, t; gcm.Seal(TBytes(16, 0), TBytes(16, 0), {}, c, t); }),
              "Invalid IV or nonce size: expected 12 bytes, received 16");
}

TEST(CryptoCipherFacade, Cfb128TakesAnyLength) {
    TWireloCryptoCipher cfb(A::caAES, M::cmCFB128, TBytes(16, 2));
    // 20 bytes make one full 16-byte block and a 4-byte tail, so both paths of the mode are used.
    const TBytes plain = testsupport::Sequence(1, 20), iv(16, 3);
    const TBytes cipher = cfb.Encrypt(plain, iv);
    EXPECT_EQ(cipher.size(), 20u);
    EXPECT_NE(cipher, plain);
    // The same object decrypts after encrypting, which works only if chaining starts from the IV
    // passed to each call.
    EXPECT_EQ(cfb.Decrypt(cipher, iv), plain);
    EXPECT_EQ(MessageOf([&] { cfb.Encrypt(plain, TBytes(12, 0)); }),
              "Invalid IV or nonce size: expected 16 bytes, received 12");
}

TEST(CryptoCipherFacade, OpenFailsWithNothingReturned) {
    // Both algorithms take a 32-byte key and a 12-byte nonce, so one body serves them.
    for (A algorithm : {A::caAES, A::caChaCha20Poly1305}) {
        TWireloCryptoCipher aead(algorithm, M::cmAEAD, TBytes(32, 4));
        const TBytes nonce(12, 5), aad = testsupport::Text("header"), plain(100, 6);
        TBytes cipher, tag;
        aead.Seal(plain, nonce, aad, cipher, tag);
        // Filled beforehand, so that an empty result proves Open cleared it.
        TBytes opened(7, 9);
        // A short tag is refused before anything is decrypted.
        EXPECT_FALSE(aead.Open(cipher, nonce, aad, TBytes(tag.begin(), tag.end() - 1), opened));
        EXPECT_TRUE(opened.empty());

        TBytes damaged = cipher;
        // One flipped bit inside the 100-byte ciphertext must be enough to fail the tag.
        damaged[57] ^= 0x10;
        opened.assign(7, 9);
        EXPECT_FALSE(aead.Open(damaged, nonce, aad, tag, opened));
        EXPECT_TRUE(opened.empty());
        // Only the associated data differs, by the case of one letter, so the tag must cover it as
        // well.
        EXPECT_FALSE(aead.Open(cipher, nonce, testsupport::Text("Header"), tag, opened));
        EXPECT_TRUE(opened.empty());

        // The untouched input still opens after the refusals, so a failed Open leaves the object
        // usable.
        EXPECT_TRUE(aead.Open(cipher, nonce, aad, tag, opened));
        EXPECT_EQ(opened, plain);
    }
}

}  // namespace
}  // namespace quenvail::crypto
