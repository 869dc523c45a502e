// The cipher objects' rules: key and IV sizes with their messages, chaining and counters
// across calls, the authenticated mode's tag checks, and the DES keying options.

#include "crypto/cipher/Wirelo.Crypto.Cipher.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace quenvail::crypto {
namespace {

using testsupport::Hex;
using testsupport::ToHex;

template <typename Cipher>
class Probe : public Cipher {
public:
    using Cipher::ivBlock_;
};

// The message and code of the crypto error that action raises.
std::pair<std::string, TWireloCryptoErrorCode> ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EWireloCryptoError& e) {
        return {e.what(), e.Code()};
    }
    return {"(nothing raised)", TWireloCryptoErrorCode::seInternalError};
}

TBytes Transform(TSymmetricAlgorithm& cipher, TBytes data, bool encrypt = true) {
    if (encrypt)
        cipher.Encrypt(data.data(), 0, data.size(), data.data(), 0);
    else
        cipher.Decrypt(data.data(), 0, data.size(), data.data(), 0);
    return data;
}

TEST(CipherBehaviour, KeySizesAreCheckedWithTheAcceptedList) {
    const struct {
        std::function<std::unique_ptr<TSymmetricAlgorithm>()> make;
        std::size_t keyLength;
        const char* message;
    } cases[] = {
        {[] { return std::make_unique<TCipherAES>(); }, 17,
         "Invalid key size for TCipherAES: expected 128, 192, 256 bits"},
        {[] { return std::make_unique<TCipherAES>(); }, 20,
         "Invalid key size for TCipherAES: expected 128, 192, 256 bits"},
        {[] { return std::make_unique<TCipherDES>(); }, 16, "Invalid key size for TCipherDES: expected 64 bits"},
        {[] { return std::make_unique<TCipherDES>(); }, 7, "Invalid key size for TCipherDES: expected 64 bits"},
        {[] { return std::make_unique<TCipherTripleDES>(); }, 32,
         "Invalid key size for TCipherTripleDES: expected 128, 192 bits"},
        {[] { return std::make_unique<TCipherTripleDES>(); }, 7,
         "Invalid key size for TCipherTripleDES: expected 128, 192 bits"},
        {[] { return std::make_unique<TCipherChaCha20Poly1305>(); }, 16,
         "Invalid key size for TCipherChaCha20Poly1305: expected 256 bits"},
    };
    for (const auto& c : cases) {
        auto cipher = c.make();
        auto [message, code] = ErrorOf([&] { cipher->SetKeyBytes(TBytes(c.keyLength, 1)); });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(code, TWireloCryptoErrorCode::seInvalidInputArgs);
        // Without a key the object refuses to work.
        EXPECT_EQ(ErrorOf([&] { Transform(*cipher, TBytes(64, 0)); }).first,
                  cipher->ClassName() + " is not initialized; set its key first");
    }
    // A failed key replaces a good one: the object is wiped and unkeyed.
    TCipherAES aes;
    aes.SetKeyBytes(TBytes(16, 1));
    EXPECT_NO_THROW(Transform(aes, TBytes(16, 0)));
    EXPECT_THROW(aes.SetKeyBytes(TBytes(20, 1)), EWireloCryptoError);
    EXPECT_THROW(Transform(aes, TBytes(16, 0)), EWireloCryptoError);
}

TEST(CipherBehaviour, IvLengthsByMode) {
    TCipherAES aes;
    aes.SetKeyBytes(TBytes(16, 1));
    const TBytes iv16(16, 2), iv12(12, 2);
    for (TSymmetricMode mode : {smECB, smCBC, smCTR, smGCM}) {
        aes.SetMode(mode);
        EXPECT_EQ(ErrorOf([&] { aes.SetIV(iv16.data(), 0, 0); }).first, "The initialization vector is invalid");
        EXPECT_THROW(aes.SetIV(iv16.data(), 0, 17 - (mode == smGCM)), EWireloCryptoError);
    }
    aes.SetMode(smGCM);
    EXPECT_THROW(aes.SetIV(iv16.data(), 0, 16), EWireloCryptoError);
    EXPECT_NO_THROW(aes.SetIV(iv12.data(), 0, 12));
    aes.SetMode(smCBC);
    EXPECT_NO_THROW(aes.SetIV(iv16.data(), 0, 16));

    TCipherChaCha20Poly1305 chacha;
    chacha.SetKeyBytes(TBytes(32, 1));
    EXPECT_EQ(ErrorOf([&] { chacha.SetIV(iv16.data(), 0, 8); }).first, "The initialization vector is invalid");
}

TEST(CipherBehaviour, AnIvSetBeforeTheKeyIsWipedByIt) {
    Probe<TCipherAES> aes;
    aes.SetIVBytes(TBytes(16, 0xAA));
    aes.SetKeyBytes(TBytes(16, 1));
    EXPECT_EQ(aes.ivBlock_, TBytes(16, 0));
}

TEST(CipherBehaviour, CbcChainsAcrossCalls) {
    const TBytes key(16, 3), iv(16, 4), two = Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    TCipherAES once, inPieces;
    for (TCipherAES* c : {&once, &inPieces}) {
        c->SetKeyBytes(key);
        c->SetIVBytes(iv);
    }
    const TBytes whole = Transform(once, two);
    TBytes pieces = Transform(inPieces, TBytes(two.begin(), two.begin() + 16));
    const TBytes second = Transform(inPieces, TBytes(two.begin() + 16, two.end()));
    pieces.insert(pieces.end(), second.begin(), second.end());
    EXPECT_EQ(pieces, whole);

    // Decryption chains the same way, and ResetFeedback starts from the IV again.
    once.ResetFeedback();
    EXPECT_EQ(Transform(once, whole, false), two);
}

TEST(CipherBehaviour, CtrCounterWrapsToZero) {
    Probe<TCipherAES> ctr;
    ctr.SetMode(smCTR);
    ctr.SetKeyBytes(TBytes(16, 5));
    ctr.SetIVBytes(TBytes(16, 0xFF));
    const TBytes stream = Transform(ctr, TBytes(32, 0));
    EXPECT_EQ(ToHex(ctr.ivBlock_), "00000000000000000000000000000001");
    // The second block is the encryption of the all-zero counter.
    TCipherAES ecb;
    ecb.SetMode(smECB);
    ecb.SetKeyBytes(TBytes(16, 5));
    EXPECT_EQ(TBytes(stream.begin() + 16, stream.end()), Transform(ecb, TBytes(16, 0)));
}

TEST(CipherBehaviour, GcmDecryptionNeedsTheExactTag) {
    TCipherAES gcm;
    gcm.SetMode(smGCM);
    gcm.SetKeyBytes(TBytes(16, 6));
    const TBytes nonce(12, 7), plain(40, 8);
    gcm.SetIVBytes(nonce);
    const TBytes cipher = Transform(gcm, plain);
    const TBytes tag = gcm.GetTag();
    ASSERT_EQ(tag.size(), 16u);

    const TBytes shortTag(tag.begin(), tag.end() - 1);
    for (const TBytes* expected : {&shortTag, static_cast<const TBytes*>(nullptr), &tag}) {
        gcm.SetIVBytes(nonce);
        if (expected != nullptr)
            gcm.SetExpectedTag(expected->data(), 0, expected->size());
        else
            gcm.SetExpectedTag(nullptr, 0, 0);
        if (expected == &tag) {
            EXPECT_EQ(Transform(gcm, cipher, false), plain);
        } else {
            try {
                Transform(gcm, cipher, false);
                ADD_FAILURE() << "authentication passed";
            } catch (const EWireloCryptoAuthenticationError& e) {
                EXPECT_STREQ(e.what(), "Ciphertext authentication failed");
            }
        }
    }
}

TEST(CipherBehaviour, GcmOnlyForSixteenByteBlocks) {
    TCipherDES des;
    EXPECT_EQ(ErrorOf([&] { des.SetMode(smGCM); }).first, "GCM requires a 128-bit block cipher");
    EXPECT_EQ(des.GetMode(), smCBC);
    TCipherAES aes;
    aes.SetKeyBytes(TBytes(16, 1));
    EXPECT_EQ(ErrorOf([&] { aes.GetTag(); }).first, "This operation requires GCM mode");
}

TEST(CipherBehaviour, DesKeyingOptions) {
    const TBytes k1 = Hex("0123456789abcdef"), k2 = Hex("fedcba9876543210"), block = Hex("4e6f772069732074");
    auto ecb = [&](TSymmetricAlgorithm& c, const TBytes& key) {
        c.SetMode(smECB);
        c.SetKeyBytes(key);
        return Transform(c, block);
    };
    TCipherDES des;
    const TBytes single = ecb(des, k1);
    // Parity bits (the low bit of each byte) are never read.
    TBytes flipped = k1;
    for (auto& b : flipped) b ^= 1;
    EXPECT_EQ(ecb(des, flipped), single);

    TCipherTripleDES tdes;
    TBytes k1k1k1 = k1;
    k1k1k1.insert(k1k1k1.end(), k1.begin(), k1.end());
    k1k1k1.insert(k1k1k1.end(), k1.begin(), k1.end());
    EXPECT_EQ(ecb(tdes, k1k1k1), single);

    TBytes k1k2 = k1, k1k2k1;
    k1k2.insert(k1k2.end(), k2.begin(), k2.end());
    k1k2k1 = k1k2;
    k1k2k1.insert(k1k2k1.end(), k1.begin(), k1.end());
    const TBytes twoKey = ecb(tdes, k1k2);
    EXPECT_EQ(ecb(tdes, k1k2k1), twoKey);
    EXPECT_NE(twoKey, single);
    EXPECT_EQ(Transform(tdes, twoKey, false), block);
}

}  // namespace
}  // namespace quenvail::crypto
