// The cipher objects' rules: key and IV sizes with their messages, chaining and counters
// across calls, the authenticated mode's tag checks, and the DES keying options.

#include "crypto/cipher/Wirelo.Crypto.Cipher.h"
#include "crypto/cipher/tests/CipherAeadCases.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quenvail::crypto {
namespace {

using testsupport::AeadCipher;
using testsupport::AeadCiphers;
using testsupport::Hex;
using testsupport::Pattern;
using testsupport::ToHex;

// Drives the cipher objects directly and compares output, error message and error code with fixed
// values or with a second way of reaching the same result. The usual order is mode, key, IV,
// because setting a key wipes an IV set earlier. Transform then makes one encrypting or decrypting
// call on a copy of the data, and ErrorOf turns a raised crypto error into values a test can
// compare. Probe makes ivBlock_ public, so a test can read the running IV or counter between
// calls. Tests that loop over AeadCiphers take a freshly keyed object from KeyedAead for each
// case, so no state passes between cases.
template <typename Cipher>
class Probe : public Cipher {
public:
    using Cipher::ivBlock_;
};

// The message and code of the crypto error that action raises.
std::pair<std::string, TWireloCryptoErrorCode> ErrorOf(const std::function<void()>& action) {
    // Only EWireloCryptoError and types derived from it are caught; another exception passes
    // through and fails the calling test.
    try {
        action();
    } catch (const EWireloCryptoError& e) {
        return {e.what(), e.Code()};
    }
    // This code is also one that real errors carry, so a test expecting seInternalError must
    // compare the message too, or it could pass when nothing was raised.
    return {"(nothing raised)", TWireloCryptoErrorCode::seInternalError};
}

// The parameter is a copy that serves as both input and output, so each call exercises in-place
// operation while the caller's bytes stay unchanged. In authenticated decryption the expected tag
// must be set on the cipher beforehand.
TBytes Transform(TSymmetricAlgorithm& cipher, TBytes data, bool encrypt = true) {
    if (encrypt)
        cipher.Encrypt(data.data(), 0, data.size(), data.data(), 0);
    else
        cipher.Decrypt(data.data(), 0, data.size(), data.data(), 0);
    return data;
}

TEST(CipherBehaviour, KeySizesAreCheckedWithTheAcceptedList) {
    const struct {
        // A factory rather than an object, so that each row starts from an unkeyed cipher.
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
    // The good key and a successful encryption come first; without them the final check would also
    // pass on an object that had never held a key.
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
        // A zero length is refused in all four modes here, whereas SetIVBytes with an empty array
        // leaves the IV alone in CBC and CTR.
        EXPECT_EQ(ErrorOf([&] { aes.SetIV(iv16.data(), 0, 0); }).first, "The initialization vector is invalid");
        // The comparison counts as 1 for GCM, so the length tried is 17 - 1 = 16 there and 17 in
        // the other modes. One fixed length would not do, since 16 bytes are valid for CBC.
        EXPECT_THROW(aes.SetIV(iv16.data(), 0, 17 - (mode == smGCM)), EWireloCryptoError);
    }
    // The same keyed object changes mode here, which shows that the accepted length follows the
    // current mode: 12 bytes pass for GCM, 16 for CBC.
    aes.SetMode(smGCM);
    EXPECT_THROW(aes.SetIV(iv16.data(), 0, 16), EWireloCryptoError);
    EXPECT_NO_THROW(aes.SetIV(iv12.data(), 0, 12));
    aes.SetMode(smCBC);
    EXPECT_NO_THROW(aes.SetIV(iv16.data(), 0, 16));

    TCipherChaCha20Poly1305 chacha;
    chacha.SetKeyBytes(TBytes(32, 1));
    EXPECT_EQ(ErrorOf([&] { chacha.SetIV(iv16.data(), 0, 8); }).first, "The initialization vector is invalid");
}

// SetKeyBytes sets ivBlock_ to zeros without raising an error, so a caller who sets the IV first
// would go on with an all-zero IV.
TEST(CipherBehaviour, AnIvSetBeforeTheKeyIsWipedByIt) {
    Probe<TCipherAES> aes;
    aes.SetIVBytes(TBytes(16, 0xAA));
    aes.SetKeyBytes(TBytes(16, 1));
    EXPECT_EQ(aes.ivBlock_, TBytes(16, 0));
}

TEST(CipherBehaviour, CbcChainsAcrossCalls) {
    const TBytes key(16, 3), iv(16, 4), two = Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    // No mode is set on these objects, so the test relies on CBC being the mode of a new cipher.
    TCipherAES once, inPieces;
    for (TCipherAES* c : {&once, &inPieces}) {
        c->SetKeyBytes(key);
        c->SetIVBytes(iv);
    }
    const TBytes whole = Transform(once, two);
    TBytes pieces = Transform(inPieces, TBytes(two.begin(), two.begin() + 16));
    // No IV is set between the two calls, so this one must continue from the last ciphertext block
    // of the first. Starting from the IV again would make bytes 16 to 31 differ from whole.
    const TBytes second = Transform(inPieces, TBytes(two.begin() + 16, two.end()));
    pieces.insert(pieces.end(), second.begin(), second.end());
    EXPECT_EQ(pieces, whole);

    // Decryption chains the same way, and ResetFeedback starts from the IV again.
    once.ResetFeedback();
    // Without the reset the first block would be combined with the last ciphertext block instead
    // of the IV and would not match.
    EXPECT_EQ(Transform(once, whole, false), two);
}

TEST(CipherBehaviour, CtrCounterWrapsToZero) {
    Probe<TCipherAES> ctr;
    ctr.SetMode(smCTR);
    ctr.SetKeyBytes(TBytes(16, 5));
    ctr.SetIVBytes(TBytes(16, 0xFF));
    // Zero input makes the output the bare keystream. The first block uses the counter FF..FF,
    // which then wraps to zero; the second uses zero and leaves 1 behind, the value checked next.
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
    // The tag is read before the next SetIVBytes, while the object still holds the result of this
    // encryption.
    const TBytes tag = gcm.GetTag();
    ASSERT_EQ(tag.size(), 16u);

    const TBytes shortTag(tag.begin(), tag.end() - 1);
    // The rounds offer 15 of the 16 tag bytes, then no tag, then the full tag. A matching prefix
    // must fail just as a missing tag does, and the valid round comes last to show that the object
    // still works after failures.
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
    // The refused call must leave the mode as it was, which for a new DES object is CBC.
    EXPECT_EQ(des.GetMode(), smCBC);
    TCipherAES aes;
    // The object is keyed so that the error can only come from the mode, not from a missing key.
    aes.SetKeyBytes(TBytes(16, 1));
    EXPECT_EQ(ErrorOf([&] { aes.GetTag(); }).first, "This operation requires GCM mode");
}

TEST(CipherBehaviour, DesKeyingOptions) {
    const TBytes k1 = Hex("0123456789abcdef"), k2 = Hex("fedcba9876543210"), block = Hex("4e6f772069732074");
    // Mode and key are set on every use, so one object can be rekeyed from check to check. ECB
    // needs no IV, so the single output block depends on nothing but the key and the input.
    auto ecb = [&](TSymmetricAlgorithm& c, const TBytes& key) {
        c.SetMode(smECB);
        c.SetKeyBytes(key);
        return Transform(c, block);
    };
    TCipherDES des;
    const TBytes single = ecb(des, k1);
    // Parity bits (the low bit of each byte) are never read.
    TBytes flipped = k1;
    // For example 0x01 becomes 0x00 and 0x23 becomes 0x22, so all eight key bytes change in the
    // parity bit alone.
    for (auto& b : flipped) b ^= 1;
    EXPECT_EQ(ecb(des, flipped), single);

    TCipherTripleDES tdes;
    TBytes k1k1k1 = k1;
    k1k1k1.insert(k1k1k1.end(), k1.begin(), k1.end());
    k1k1k1.insert(k1k1k1.end(), k1.begin(), k1.end());
    // Triple DES encrypts, decrypts and encrypts again. With three equal keys the first two steps
    // cancel out, which leaves single DES.
    EXPECT_EQ(ecb(tdes, k1k1k1), single);

    TBytes k1k2 = k1, k1k2k1;
    k1k2.insert(k1k2.end(), k2.begin(), k2.end());
    k1k2k1 = k1k2;
    k1k2k1.insert(k1k2k1.end(), k1.begin(), k1.end());
    const TBytes twoKey = ecb(tdes, k1k2);
    // A 16-byte key supplies two DES keys and the first serves again as the third, so writing it
    // out as 24 bytes must change nothing.
    EXPECT_EQ(ecb(tdes, k1k2k1), twoKey);
    EXPECT_NE(twoKey, single);
    // The object still holds k1k2k1 from the comparison above, so this also shows that the 24-byte
    // form decrypts what the 16-byte form encrypted.
    EXPECT_EQ(Transform(tdes, twoKey, false), block);
}

// The authenticated mode as a caller meets it, each case with the kernels and portable.
class CipherAeadUse : public testsupport::KernelModeTest {};
QV_KERNEL_MODES(CipherAeadUse);

// The mode is set even for ciphers that start in it, so that AES and ChaCha20-Poly1305 can share
// this path. No nonce is set; the caller must do that before encrypting.
std::unique_ptr<TSymmetricAlgorithm> KeyedAead(const AeadCipher& c) {
    auto cipher = c.make();
    cipher->SetMode(smGCM);
    cipher->SetKeyBytes(TBytes(c.keyLength, 0x3C));
    return cipher;
}

TEST_P(CipherAeadUse, AFailedDecryptionLeavesNoPlaintextBehind) {
    enum class Fault { CiphertextBit, TagBit, OtherAad, ShortTag };
    const TBytes nonce = Pattern(12, 0x40), aad = Pattern(19, 0x50);
    // Lengths cover a partial block, whole blocks and the kernels' bulk batches.
    const struct {
        std::size_t length, outputOffset;
        Fault fault;
    } cases[] = {
        {1, 0, Fault::CiphertextBit}, {40, 3, Fault::TagBit},       {64, 0, Fault::OtherAad},
        {600, 5, Fault::CiphertextBit}, {1031, 1, Fault::ShortTag}, {1031, 0, Fault::TagBit},
    };
    for (const AeadCipher& c : AeadCiphers) {
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(c.name) + " length " + std::to_string(k.length) + " fault " +
                         std::to_string(int(k.fault)));
            auto cipher = KeyedAead(c);
            const TBytes plain = Pattern(k.length, 0x60);
            cipher->SetIVBytes(nonce);
            cipher->SetAad(aad);
            TBytes sealed = Transform(*cipher, plain);
            TBytes tag = cipher->GetTag();
            // Length 600 changes byte 300 and length 1 changes byte 0, so the index stays in range
            // as long as no row has length zero.
            if (k.fault == Fault::CiphertextBit) sealed[k.length / 2] ^= 0x80;
            if (k.fault == Fault::TagBit) tag[15] ^= 1;
            if (k.fault == Fault::ShortTag) tag.pop_back();
            cipher->SetIVBytes(nonce);
            // The other data has the same length and differs only in content, so a check of the
            // length alone would not notice it.
            cipher->SetAad(k.fault == Fault::OtherAad ? Pattern(19, 0x51) : aad);
            cipher->SetExpectedTag(tag.data(), 0, tag.size());
            // The output lies between guard bytes that the call must not touch.
            TBytes output(k.outputOffset + k.length + 4, 0xEE);
            try {
                cipher->Decrypt(sealed.data(), 0, sealed.size(), output.data(), k.outputOffset);
                ADD_FAILURE() << "authentication passed";
            } catch (const EWireloCryptoAuthenticationError& e) {
                EXPECT_STREQ(e.what(), "Ciphertext authentication failed");
            }
            EXPECT_EQ(TBytes(output.begin(), output.begin() + long(k.outputOffset)), TBytes(k.outputOffset, 0xEE));
            // The area was filled with 0xEE, so a full count of zeros proves that the failed call
            // wiped it. Output left untouched would fail here as surely as leaked plaintext.
            EXPECT_EQ(std::count(output.begin() + long(k.outputOffset), output.end() - 4, 0), long(k.length))
                << "bytes left in the output";
            EXPECT_EQ(TBytes(output.end() - 4, output.end()), TBytes(4, 0xEE));
        }
    }
}

TEST_P(CipherAeadUse, AnEmptyNonceIsRefused) {
    for (const AeadCipher& c : AeadCiphers) {
        // The second round matters because an empty nonce could otherwise be taken as leave to
        // keep the earlier one.
        for (bool nonceSetBefore : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (nonceSetBefore ? " after a nonce" : " freshly keyed"));
            auto cipher = KeyedAead(c);
            if (nonceSetBefore) cipher->SetIVBytes(Pattern(12, 0x11));
            auto [message, code] = ErrorOf([&] { cipher->SetIVBytes({}); });
            EXPECT_EQ(message, "The initialization vector is invalid");
            EXPECT_EQ(code, TWireloCryptoErrorCode::seInternalError);
        }
    }
    // Outside the authenticated mode an empty IV still changes nothing.
    for (TSymmetricMode mode : {smCBC, smCTR}) {
        Probe<TCipherAES> aes;
        aes.SetMode(mode);
        aes.SetKeyBytes(TBytes(16, 1));
        aes.SetIVBytes(TBytes(16, 0xA5));
        EXPECT_NO_THROW(aes.SetIVBytes({}));
        EXPECT_EQ(aes.ivBlock_, TBytes(16, 0xA5));
    }
}

// Runs each row as a script on one object. What counts is the SetIVBytes call, not the nonce's
// value: every Nonce step passes the same bytes, yet the row with two of them may encrypt twice.
// Decryption neither uses up the nonce nor renews it.
TEST_P(CipherAeadUse, EveryEncryptionNeedsItsOwnNonce) {
    enum class Step { Nonce, Encrypt, Decrypt };
    const struct {
        const char* name;
        std::vector<Step> steps;
        // True when the final step must be refused; the steps before it must still succeed.
        bool lastRaises;
    } cases[] = {
        {"two encryptions under one nonce", {Step::Nonce, Step::Encrypt, Step::Encrypt}, true},
        {"decryption between them", {Step::Nonce, Step::Encrypt, Step::Decrypt, Step::Encrypt}, true},
        {"a new nonce for each", {Step::Nonce, Step::Encrypt, Step::Nonce, Step::Encrypt}, false},
        {"repeated decryption", {Step::Nonce, Step::Encrypt, Step::Decrypt, Step::Decrypt, Step::Decrypt}, false},
    };
    const TBytes nonce = Pattern(12, 0x21), plain = Pattern(700, 0x30);
    for (const AeadCipher& c : AeadCiphers) {
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(c.name) + ": " + k.name);
            auto cipher = KeyedAead(c);
            TBytes sealed, tag, firstSealed;
            for (std::size_t i = 0; i < k.steps.size(); ++i) {
                const bool last = i + 1 == k.steps.size();
                auto run = [&] {
                    switch (k.steps[i]) {
                        case Step::Nonce:
                            cipher->SetIVBytes(nonce);
                            break;
                        case Step::Encrypt:
                            sealed = Transform(*cipher, plain);
                            tag = cipher->GetTag();
                            if (firstSealed.empty()) firstSealed = sealed;
                            EXPECT_EQ(sealed, firstSealed);  // same nonce, same bytes
                            break;
                        case Step::Decrypt:
                            // The tag is handed over again before each decryption, while the nonce
                            // is not, so repeated decryption must restart from the stored nonce by
                            // itself.
                            cipher->SetExpectedTag(tag.data(), 0, tag.size());
                            EXPECT_EQ(Transform(*cipher, sealed, false), plain);
                            break;
                    }
                };
                if (last && k.lastRaises) {
                    auto [message, code] = ErrorOf(run);
                    EXPECT_EQ(message, "The initialization vector is invalid");
                    EXPECT_EQ(code, TWireloCryptoErrorCode::seInternalError);
                } else {
                    // Catching here names the failing step and lets the remaining rows run.
                    try {
                        run();
                    } catch (const std::exception& e) {
                        ADD_FAILURE() << "step " << i << " raised: " << e.what();
                    }
                }
            }
        }
    }
    // A new key starts a new stream of nonces; other modes chain across calls as before.
    TCipherAES gcm;
    gcm.SetMode(smGCM);
    gcm.SetKeyBytes(TBytes(16, 1));
    gcm.SetIVBytes(nonce);
    Transform(gcm, plain);
    // The nonce was already used under the old key. It is set again after the new key, since
    // keying wipes it, and must be accepted.
    gcm.SetKeyBytes(TBytes(16, 2));
    gcm.SetIVBytes(nonce);
    EXPECT_NO_THROW(Transform(gcm, plain));
    TCipherAES ctr;
    ctr.SetMode(smCTR);
    ctr.SetKeyBytes(TBytes(16, 1));
    ctr.SetIVBytes(TBytes(16, 0));
    const TBytes first = Transform(ctr, TBytes(16, 0));
    // The counter has moved from 0 to 1, so the same zero input gives a different keystream block.
    EXPECT_NE(Transform(ctr, TBytes(16, 0)), first);
}

TEST_P(CipherAeadUse, ChaCha20Poly1305IsAeadOnly) {
    TCipherChaCha20Poly1305 chacha;
    EXPECT_EQ(chacha.GetMode(), smGCM);
    for (TSymmetricMode mode : {smECB, smCBC, smCTR}) {
        auto [message, code] = ErrorOf([&] { chacha.SetMode(mode); });
        EXPECT_EQ(message, "ChaCha20-Poly1305 supports only the AEAD mode") << int(mode);
        EXPECT_EQ(code, TWireloCryptoErrorCode::seInternalError);
        // The refused mode must not have been stored, or later calls would run in it.
        EXPECT_EQ(chacha.GetMode(), smGCM);
    }
    EXPECT_NO_THROW(chacha.SetMode(smGCM));
    // Without any mode call the object seals: the output carries a tag.
    chacha.SetKeyBytes(TBytes(32, 9));
    chacha.SetIVBytes(Pattern(12, 1));
    Transform(chacha, Pattern(33, 2));
    EXPECT_EQ(chacha.GetTag().size(), 16u);
}

}  // namespace
}  // namespace quenvail::crypto
