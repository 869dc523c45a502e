// Published vectors for AES (FIPS 197, SP 800-38A, SP 800-38D), ChaCha20-Poly1305
// (RFC 8439) and DES / triple DES, each with the processor kernels and on the portable code.

#include "crypto/cipher/Wirelo.Crypto.Cipher.h"
#include "crypto/Wirelo.Crypto.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

namespace quenvail::crypto {
namespace {

using testsupport::Hex;
using testsupport::KernelModeTest;
using testsupport::Text;
using testsupport::ToHex;
using A = TWireloCryptoCipherAlgorithm;
using M = TWireloCryptoCipherMode;

// Adds no state of its own and gives the tests below a common suite name. GoogleTest runs a TEST_P
// body once for each parameter value, so a cipher built inside a body belongs to that run and its
// mode.
class CipherKnownAnswer : public KernelModeTest {};
QV_KERNEL_MODES(CipherKnownAnswer);

// One 16-byte block goes through the three AES key lengths: 32, 48 and 64 hex digits give 16, 24
// and 32 bytes. The algorithm argument stays the same, so the length of the key alone tells the
// cipher which variant to run.
TEST_P(CipherKnownAnswer, Fips197AppendixC) {
    const TBytes plain = Hex("00112233445566778899aabbccddeeff");
    const struct {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& c : cases) {
        // The key goes in through the constructor, so each case needs its own object. That object
        // then works in both directions, which checks that one key setup serves encryption and
        // decryption.
        TWireloCryptoCipher aes(A::caAES, M::cmECB, Hex(c.key));
        EXPECT_EQ(ToHex(aes.Encrypt(plain, {})), c.cipher) << c.key;
        // Decrypts the published ciphertext, not the result of the line above, so a failure here
        // points at decryption alone.
        EXPECT_EQ(aes.Decrypt(Hex(c.cipher), {}), plain) << c.key;
    }
}

// The message is 64 bytes, four AES blocks, so the chaining from one block to the next is tested
// and not just the first block.
TEST_P(CipherKnownAnswer, Sp800_38aAes128) {
    const TBytes key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
    const TBytes plain = Hex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    // The CTR case starts at a counter block ending in fe ff. Adding one for the second block
    // gives ff 00 at the end, so the vector fails if the carry out of the last byte is lost.
    const struct {
        M mode;
        const char* iv;
        const char* cipher;
    } cases[] = {
        {M::cmECB, "",
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
         "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
        {M::cmCBC, "000102030405060708090a0b0c0d0e0f",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {M::cmCFB128, "000102030405060708090a0b0c0d0e0f",
         "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
         "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
        {M::cmCTR, "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
         "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
         "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
    };
    for (const auto& c : cases) {
        TWireloCryptoCipher aes(A::caAES, c.mode, key);
        EXPECT_EQ(ToHex(aes.Encrypt(plain, Hex(c.iv))), c.cipher) << int(c.mode);
        // The IV is passed again because decryption has to start from it, not from the chaining
        // state that the encryption just before reached on the same object.
        EXPECT_EQ(aes.Decrypt(Hex(c.cipher), Hex(c.iv)), plain) << int(c.mode);
    }
}

TEST_P(CipherKnownAnswer, Sp800_38dGcm) {
    const char* p64 =
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
        "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
    // The cut is counted in hex digits: 120 digits are 60 bytes, that is three whole blocks and a
    // 12-byte tail. This makes the cases using it cover a partial last block.
    const std::string p60 = std::string(p64).substr(0, 120);
    const struct {
        const char* name;
        // Held as std::string because p60 is a std::string built at run time, and so that the
        // comparisons below compare text, not pointers.
        std::string key, iv, plain, aad, cipher, tag;
    } cases[] = {
        {"empty", "00000000000000000000000000000000", "000000000000000000000000", "", "", "",
         "58e2fccefa7e3061367f1d57a4e7455a"},
        {"one zero block", "00000000000000000000000000000000", "000000000000000000000000",
         "00000000000000000000000000000000", "", "0388dace60b6a392f328c2b971b2fe78", "ab6e47d42cec13bdf53a67b21257bddf"},
        {"64 bytes", "feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888", p64, "",
         "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
         "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985",
         "4d5c2af327cd64a62cf35abd2ba6fab4"},
        {"60 bytes with AAD", "feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888", p60,
         "feedfacedeadbeeffeedfacedeadbeefabaddad2",
         "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
         "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091",
         "5bc94fbc3221a5db94fae95ae7121a47"},
        {"AAD only", "77be63708971c4e240d1cb79e8d77feb", "e0e00f19fed7ba0136a797f3", "",
         "7a43ec1d9c0a5a78a0b16533a6213cab", "", "209fcc8d3675ed938e9c7166709dd946"},
        {"256-bit key, 60 bytes", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
         "cafebabefacedbaddecaf888", p60, "feedfacedeadbeeffeedfacedeadbeefabaddad2",
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
         "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662",
         "76fc6ece0f4e1768cddf8853bb2d551b"},
    };
    // The cases cover empty data, data without AAD, AAD without data, and both together. The
    // 20-byte AAD is not a multiple of 16, so the authentication has to zero-fill its last block.
    for (const auto& c : cases) {
        TWireloCryptoCipher gcm(A::caAES, M::cmAEAD, Hex(c.key));
        TBytes cipher, tag, plain;
        gcm.Seal(Hex(c.plain), Hex(c.iv), Hex(c.aad), cipher, tag);
        EXPECT_EQ(ToHex(cipher), c.cipher) << c.name;
        EXPECT_EQ(ToHex(tag), c.tag) << c.name;
        // Open gets the ciphertext and tag of the vector, so it is tested even when Seal went
        // wrong. The result must be true before the plaintext compared next means anything.
        EXPECT_TRUE(gcm.Open(Hex(c.cipher), Hex(c.iv), Hex(c.aad), Hex(c.tag), plain)) << c.name;
        EXPECT_EQ(ToHex(plain), c.plain) << c.name;
    }
}

// Seals and reopens one message, then opens a second one under another key for which only
// decryption is tested. Both texts end in a partial 64-byte ChaCha20 block: the second has 265
// bytes, four blocks and 9 bytes.
TEST_P(CipherKnownAnswer, Rfc8439Aead) {
    // Section 2.8.2.
    TWireloCryptoCipher sunscreen(A::caChaCha20Poly1305, M::cmAEAD, testsupport::Sequence(0x80, 0x9f));
    const TBytes nonce = Hex("070000004041424344454647"), aad = Hex("50515253c0c1c2c3c4c5c6c7");
    const TBytes plain = Text(
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
        "would be it.");
    TBytes cipher, tag, opened;
    sunscreen.Seal(plain, nonce, aad, cipher, tag);
    EXPECT_EQ(ToHex(cipher),
              "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a"
              "9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9d"
              "e576d26586cec64b6116");
    EXPECT_EQ(ToHex(tag), "1ae10b594f09e26a7e902ecbd0600691");
    // Uses the output of Seal, which the two checks above have already compared with the published
    // values.
    EXPECT_TRUE(sunscreen.Open(cipher, nonce, aad, tag, opened));
    EXPECT_EQ(opened, plain);

    // Appendix A.5: decryption.
    TWireloCryptoCipher drafts(A::caChaCha20Poly1305, M::cmAEAD,
                               Hex("1c9240a5eb55d38af333888604f6b5f0473917c1402b80099dca5cbc207075c0"));
    const TBytes draftCipher = Hex(
        "64a0861575861af460f062c79be643bd5e805cfd345cf389f108670ac76c8cb24c6cfc18755d43eea09ee94e382d26b0bdb7b73c321b"
        "0100d4f03b7f355894cf332f830e710b97ce98c8a84abd0b948114ad176e008d33bd60f982b1ff37c8559797a06ef4f0ef61c186324e"
        "2b3506383606907b6a7c02b0f9f6157b53c867e4b9166c767b804d46a59b5216cde7a4e99040c5a40433225ee282a1b0a06c523eaf45"
        "34d7f83fa1155b0047718cbc546a0d072b04b3564eea1b422273f548271a0bb2316053fa76991955ebd63159434ecebb4e466dae5a10"
        "73a6727627097a1049e617d91d361094fa68f0ff77987130305beaba2eda04df997b714d6c6f2c29a6ad5cb4022b02709b");
    // An ASSERT, because opened still holds the first message; if this call fails, comparing it
    // with the second text would only add a misleading failure.
    ASSERT_TRUE(drafts.Open(draftCipher, Hex("000000000102030405060708"), Hex("f33388860000000000004e91"),
                            Hex("eead9d67890cbb22392336fea1851f38"), opened));
    EXPECT_EQ(opened, Text("Internet-Drafts are draft documents valid for a maximum of six months and may be "
                           "updated, replaced, or obsoleted by other documents at any time. It is inappropriate to "
                           "use Internet-Drafts as reference material or to cite them other than as /\xe2\x80\x9cwork "
                           "in progress./\xe2\x80\x9d"));
}

// The block function on the current state: the keystream block of the current counter.
class ChaChaBlockProbe : public TCipherChaCha20Poly1305 {
public:
    using TCipherChaCha20Poly1305::EncryptBlock;
    using TCipherChaCha20Poly1305::ivBlock_;
};

TEST_P(CipherKnownAnswer, Rfc8439ChaCha20Keystream) {
    // Appendix A.2, test vector 1: block 0 under the zero key and nonce (the block the
    // AEAD takes its one-time Poly1305 key from).
    ChaChaBlockProbe chacha;
    chacha.SetKeyBytes(TBytes(32, 0));
    const TBytes nonce(12, 0);
    chacha.SetIVBytes(nonce);
    // EncryptBlock works on the buffer it is given and leaves its result there, so it gets a copy
    // of the state block. The expected value is the whole 64-byte keystream block, with no
    // plaintext mixed in.
    TBytes data = chacha.ivBlock_;
    chacha.EncryptBlock(data.data());
    EXPECT_EQ(ToHex(data),
              "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7da41597c5157488d7724e03fb8d84a376a43b8f4"
              "1518a11cc387b669b2ee6586");
}

TEST_P(CipherKnownAnswer, DesAndTripleDes) {
    TWireloCryptoCipher des(A::caDES, M::cmECB, Hex("133457799bbcdff1"));
    EXPECT_EQ(ToHex(des.Encrypt(Hex("0123456789abcdef"), {})), "85e813540f0ab405");
    EXPECT_EQ(ToHex(des.Decrypt(Hex("85e813540f0ab405"), {})), "0123456789abcdef");

    // Single DES again under another key, despite the name. The text is 24 bytes, three 8-byte
    // blocks, so ECB has to handle more than one block per call.
    TWireloCryptoCipher des2(A::caDES, M::cmECB, Hex("0123456789abcdef"));
    EXPECT_EQ(ToHex(des2.Encrypt(Text("Now is the time for all "), {})),
              "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53");

    // The 24-byte key is three different 8-byte DES keys in a row. With equal neighbours, an
    // encrypt and a decrypt stage would cancel out and a mix-up of the stages could go unnoticed.
    TWireloCryptoCipher tdes(A::ca3DES, M::cmECB, Hex("0123456789abcdef23456789abcdef01456789abcdef0123"));
    // The odd spelling belongs to the test vector; correcting it would change the ciphertext.
    EXPECT_EQ(ToHex(tdes.Encrypt(Text("The qufck brown fox jump"), {})),
              "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900");
    EXPECT_EQ(tdes.Decrypt(Hex("a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900"), {}),
              Text("The qufck brown fox jump"));
}

}  // namespace
}  // namespace quenvail::crypto
