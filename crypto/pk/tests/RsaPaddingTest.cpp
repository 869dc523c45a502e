// The encoding layer of RSA verification: MGF1 against published example values; the
// PKCS#1 v1.5 minimum of eight 0xFF bytes on a 360-bit key whose modulus leaves exactly
// eight of them for MD5 and seven for SHA-1; and PSS blocks damaged in one place each
// (padding, separator, top bits, trailer, the leading byte of a 361-bit modulus). The
// small keys' private exponents sign blocks chosen byte for byte here.

#include "crypto/Wirelo.Crypto.h"
#include "crypto/pk/Wirelo.Crypto.RsaPadding.h"
#include "crypto/tests/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quenvail::crypto {
namespace {

using testsupport::CryptoErrorOf;
using testsupport::Hex;
using testsupport::Text;
using testsupport::ToHex;
using HA = TWireloCryptoHashAlgorithm;
using Padding = TWireloCryptoRsaPadding;

TEST(RsaPadding, Mgf1) {
    EXPECT_EQ(ToHex(Mgf1(HA::haSHA1, Text("foo"), 3)), "1ac907");
    EXPECT_EQ(ToHex(Mgf1(HA::haSHA1, Text("foo"), 5)), "1ac9075cd4");
    EXPECT_EQ(ToHex(Mgf1(HA::haSHA1, Text("bar"), 5)), "bc0c655e01");
    // Two hash blocks, the second one cut.
    EXPECT_EQ(ToHex(Mgf1(HA::haSHA256, Text("bar"), 50)),
              "382576a7841021cc28fc4c0948753fb8312090cea942ea4c4e735d10dc724b155f9f6069f289d61daca0cb814502ef04eae1");
    EXPECT_TRUE(Mgf1(HA::haSHA256, Text("bar"), 0).empty());
    EXPECT_EQ(CryptoErrorOf([] { (void)Mgf1(HA::haSHA256, Text("bar"), -1); }).first,
              "Mask length must not be negative");
    EXPECT_EQ(CryptoErrorOf([] { (void)Mgf1(HA(6), Text("bar"), 4); }).first, "Unsupported hash algorithm");
}

// Test keys with e = 65537: 360 bits (45 bytes) and 361 bits (46 bytes, the first 0x01).
const char* const kSmallN =
    "b3e09c4a6ad644fefaf00246e3e03aca351aaf6c547249e554cc466f6b9396876f0a0107d342d8d4f787d3c645";
const char* const kSmallD =
    "2bd46220dbf183f4616ed40f33fd7235cd44c853ec2bba7e8f3a8db25024163d25b74b21eba84f1b73d7f2a3cd";
const char* const kOddN =
    "01f487853bf3501f1cf8cd78999fff28479229f59695867237d7bf3c4773a1a8c621dbed5d7971669bbfb5007bf3";
const char* const kOddD =
    "7c793f4efb614f7b7afc4e2396407419e8657ae7a9e3abb7ca7a2d91f81527f9ff903879acd694bbff2dd0acf1";
const TBytes kE = {0x01, 0x00, 0x01};

TEST(RsaPadding, Pkcs1v15NeedsEightPaddingBytes) {
    const TBytes n = Hex(kSmallN), d = Hex(kSmallD), e = kE;
    ASSERT_EQ(n.size(), 45u);
    struct Case {
        HA hash;
        const char* digestInfo;
        std::size_t padLength;  // 45 - 3 - DigestInfo - digest
        bool valid;
    };
    const Case cases[] = {
        {HA::haMD5, "3020300c06082a864886f70d020505000410", 8, true},
        {HA::haSHA1, "3021300906052b0e03021a05000414", 7, false},
    };
    for (const Case& c : cases) {
        const TBytes digest = ComputeHash(c.hash, Text("short modulus"));
        TBytes block = {0x00, 0x01};
        block.insert(block.end(), c.padLength, 0xFF);
        block.push_back(0x00);
        const TBytes prefix = Hex(c.digestInfo);
        block.insert(block.end(), prefix.begin(), prefix.end());
        block.insert(block.end(), digest.begin(), digest.end());
        ASSERT_EQ(block.size(), n.size());

        const TBytes signature = RsaPublicOperation(block, d, n);
        EXPECT_EQ(RsaPublicOperation(signature, e, n), block);
        EXPECT_EQ(EmsaPkcs1v15Matches(c.hash, digest, block), c.valid) << c.padLength << " padding bytes";
        EXPECT_EQ(RsaVerify(c.hash, Padding::rpPkcs1v15, digest, signature, n, e, -1), c.valid)
            << c.padLength << " padding bytes";
    }
    // The same MD5 block with one padding byte not 0xFF.
    const TBytes digest = ComputeHash(HA::haMD5, Text("short modulus"));
    TBytes block = Hex("0001ffffffffffffff7f003020300c06082a864886f70d020505000410");
    block.insert(block.end(), digest.begin(), digest.end());
    EXPECT_FALSE(EmsaPkcs1v15Matches(HA::haMD5, digest, block));
    EXPECT_FALSE(RsaVerify(HA::haMD5, Padding::rpPkcs1v15, digest, RsaPublicOperation(block, d, n), n, e, -1));
}

// EMSA-PSS encoding (RFC 8017 section 9.1.1) of a SHA-1 digest into a block as long as
// the modulus, with hooks that damage the data block before masking and the block after.
TBytes EncodePss(const TBytes& digest, const TBytes& salt, int32_t modBits, std::size_t blockSize,
                 const std::function<void(TBytes&)>& damageDb, const std::function<void(TBytes&)>& damageBlock) {
    const std::size_t emBits = std::size_t(modBits - 1), emLength = (emBits + 7) / 8, hashLength = 20;
    TBytes prime(8, 0x00);
    prime.insert(prime.end(), digest.begin(), digest.end());
    prime.insert(prime.end(), salt.begin(), salt.end());
    const TBytes h = ComputeHash(HA::haSHA1, prime);
    TBytes db(emLength - salt.size() - hashLength - 2, 0x00);
    db.push_back(0x01);
    db.insert(db.end(), salt.begin(), salt.end());
    damageDb(db);
    const TBytes mask = Mgf1(HA::haSHA1, h, int64_t(db.size()));
    for (std::size_t i = 0; i < db.size(); ++i) db[i] ^= mask[i];
    db[0] &= uint8_t(0xFF >> (8 * emLength - emBits));
    TBytes block(blockSize - emLength, 0x00);
    block.insert(block.end(), db.begin(), db.end());
    block.insert(block.end(), h.begin(), h.end());
    block.push_back(0xBC);
    damageBlock(block);
    return block;
}

TEST(RsaPadding, PssBlocksDamagedInOnePlaceFail) {
    const TBytes evenN = Hex(kSmallN), evenD = Hex(kSmallD), oddN = Hex(kOddN), oddD = Hex(kOddD);
    const TBytes digest = ComputeHash(HA::haSHA1, Text("pss"));
    const auto keep = [](TBytes&) {};
    struct Case {
        const char* what;
        bool oddKey;  // the 361-bit key: emBits 360, one whole leading byte outside the encoding
        std::function<void(TBytes&)> damageDb, damageBlock;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"valid, 360 bits", false, keep, keep, true},
        {"valid, 361 bits", true, keep, keep, true},
        // The separator sits just before the 20-byte salt.
        {"separator 0x02", false, [](TBytes& db) { db[db.size() - 21] = 0x02; }, keep, false},
        {"separator 0x00", true, [](TBytes& db) { db[db.size() - 21] = 0x00; }, keep, false},
        {"non-zero padding byte", false, [](TBytes& db) { db[1] = 0x01; }, keep, false},
        {"bit above emBits set", false, keep, [](TBytes& b) { b[0] |= 0x80; }, false},
        {"leading byte not zero", true, keep, [](TBytes& b) { b[0] = 0x01; }, false},
        {"trailer 0xBD", false, keep, [](TBytes& b) { b.back() = 0xBD; }, false},
        {"hash changed", true, keep, [](TBytes& b) { b[b.size() - 2] ^= 0x04; }, false},
    };
    for (const Case& c : cases) {
        const TBytes& n = c.oddKey ? oddN : evenN;
        const TBytes& d = c.oddKey ? oddD : evenD;
        const int32_t modBits = c.oddKey ? 361 : 360;
        // The damaged block must still be below n to be signed: try salts until it is.
        TBytes block;
        for (uint8_t seed = 1; block.empty() || block >= n; ++seed) {
            ASSERT_LT(seed, 200) << c.what;
            const TBytes salt(20, seed);
            block = EncodePss(digest, salt, modBits, n.size(), c.damageDb, c.damageBlock);
        }
        const TBytes signature = RsaPublicOperation(block, d, n);
        EXPECT_EQ(RsaVerify(HA::haSHA1, Padding::rpPss, digest, signature, n, kE, 20), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace quenvail::crypto
