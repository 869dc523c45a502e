// The strict DER reading of ECDSA signatures: what the parser accepts and refuses, and
// that verification of a known-good P-256 signature (RFC 6979 A.2.5, SHA-256 of
// "sample") answers false for every altered encoding of it.

#include "crypto/pk/tests/EcTestSupport.h"

#include <gtest/gtest.h>

namespace quenvail::crypto {
namespace {

using ectest::Concat;
using ectest::DerInteger;
using ectest::DerSequence;
using ectest::DerSignature;
using testsupport::Hex;
using testsupport::ToHex;

// The prefix 04 is byte 0, X fills bytes 1 to 32 and Y bytes 33 to 64. The test that changes byte
// 40 relies on this layout.
const TBytes kPublicPoint = Hex(
    "04"
    "60fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6"
    "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299");
// The first byte, ef, has its top bit set, so DER must put 00 before it. The fixed lengths and the
// missing-zero case below depend on that.
const TBytes kR = Hex("efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716");
// s and n - s both verify; n - s starts with a byte below 0x80.
const TBytes kS = Hex("f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8");
const TBytes kLowS = Hex("0834e36ad29a83bf2bc9385e491d6099c8fdf9d1ed67aa7ea5f51f93782857a9");
const TBytes kN = Hex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");

TBytes Digest() { return ComputeHash(TWireloCryptoHashAlgorithm::haSHA256, testsupport::Text("sample")); }

// Curve, digest and key are fixed, so a false answer can be traced to the signature bytes.
bool Verify(const TBytes& signature) { return EcdsaVerify(TWireloCryptoCurve::ecP256, Digest(), signature, kPublicPoint); }

// An INTEGER with exactly the given content bytes.
TBytes RawInteger(const TBytes& content) { return Concat({{0x02, uint8_t(content.size())}, content}); }

TEST(EcDerSignature, KnownSignatureVerifiesInBothForms) {
    EXPECT_TRUE(Verify(DerSignature(kR, kS)));
    EXPECT_TRUE(Verify(DerSignature(kR, kLowS)));
    // The content of (r, n - s) is 0x45 bytes: r needs its 00 byte, n - s does not.
    EXPECT_EQ(DerSignature(kR, kLowS)[1], 0x45);

    TBytes otherDigest = Digest();
    otherDigest[5] ^= 0x10;
    EXPECT_FALSE(EcdsaVerify(TWireloCryptoCurve::ecP256, otherDigest, DerSignature(kR, kS), kPublicPoint));
    TBytes otherPoint = kPublicPoint;
    // Byte 40 lies in Y, so the changed key is no longer a point on the curve. Verification
    // reports that as false and does not raise.
    otherPoint[40] ^= 0x01;
    EXPECT_FALSE(EcdsaVerify(TWireloCryptoCurve::ecP256, Digest(), DerSignature(kR, kS), otherPoint));
    // The same public key on another curve is no point at all.
    EXPECT_FALSE(EcdsaVerify(TWireloCryptoCurve::ecP384, Digest(), DerSignature(kR, kS), kPublicPoint));
}

TEST(EcDerSignature, EveryAlteredEncodingVerifiesFalse) {
    // The form with the low s is used because its content is 35 + 34 = 69 bytes, the 0x45 written
    // by hand in several headers below. Another signature here would mean changing those headers
    // too.
    const TBytes good = DerSignature(kR, kLowS);
    const TBytes rInteger = DerInteger(kR);
    const TBytes sInteger = DerInteger(kLowS);
    const TBytes content = Concat({rInteger, sInteger});
    TBytes wrongIntegerTag = good;
    wrongIntegerTag[2] = 0x03;
    TBytes wrongSecondTag = good;
    // The two header bytes and the whole INTEGER r come first, so this index is the tag of s: 2 +
    // 35 = 37.
    wrongSecondTag[2 + rInteger.size()] = 0x04;
    // r + n has the same remainder as r modulo n, so arithmetic alone would accept it; the range
    // check on r has to refuse it. The sum passes 2^256 and takes 33 bytes.
    const TBytes nPlusR = TBigInteger::CreateFromBytes(kN).Add(TBigInteger::CreateFromBytes(kR)).ToBytes();

    // Rows built with DerSequence have a correct outer length, so the fault lies in the elements.
    // Rows with a handwritten header keep the good content and break only the header.
    const struct {
        const char* name;
        TBytes signature;
    } cases[] = {
        {"r = 0", DerSignature({0}, kLowS)},
        {"s = 0", DerSignature(kR, {0})},
        {"r = n", DerSignature(kN, kLowS)},
        {"s = n", DerSignature(kR, kN)},
        {"r + n", DerSignature(nPlusR, kLowS)},
        {"negative r", DerSequence(Concat({{0x02, 0x01, 0xFF}, sInteger}))},
        {"trailing byte after the sequence", Concat({good, {0x00}})},
        {"INTEGER 00 7F: non-minimal s", DerSequence(Concat({rInteger, RawInteger(Concat({{0x00}, kLowS}))}))},
        {"INTEGER 80: r without its zero byte", DerSequence(Concat({RawInteger(kR), sInteger}))},
        {"two zero bytes before r", DerSequence(Concat({RawInteger(Concat({{0x00, 0x00}, kR})), sInteger}))},
        {"long form 81 45", Concat({{0x30, 0x81, 0x45}, content})},
        {"two-byte length 82 00 45", Concat({{0x30, 0x82, 0x00, 0x45}, content})},
        {"indefinite length 80", Concat({{0x30, 0x80}, content, {0x00, 0x00}})},
        {"sequence length one short", Concat({{0x30, 0x44}, content})},
        {"sequence length one long", Concat({{0x30, 0x46}, content})},
        {"sequence tag 31", Concat({{0x31, 0x45}, content})},
        {"INTEGER tag 03 for r", wrongIntegerTag},
        {"INTEGER tag 04 for s", wrongSecondTag},
        {"third element", DerSequence(Concat({content, DerInteger({1})}))},
        {"s missing", DerSequence(rInteger)},
        {"r and s swapped", DerSignature(kLowS, kR)},
        {"empty", {}},
    };
    for (const auto& c : cases) EXPECT_FALSE(Verify(c.signature)) << c.name << ": " << ToHex(c.signature);

    // This tries every proper prefix, from no bytes up to one byte short of the full 71, so a cut
    // inside a tag, a length or a value is covered.
    for (std::size_t length = 0; length < good.size(); ++length)
        EXPECT_FALSE(Verify(TBytes(good.begin(), good.begin() + std::ptrdiff_t(length)))) << "truncated to " << length;
}

TEST(EcDerSignature, ParserAcceptsTheStrictForms) {
    // The first row is the shortest possible shape: 30 06, then two INTEGERs of three bytes each.
    // The expected hex leaves out the 00 sign byte, so 00 80 is read as 80.
    const struct {
        const char* name;
        TBytes der;
        std::string r, s;  // hex of the values read
    } accepted[] = {
        {"smallest", Hex("3006020101020102"), "01", "02"},
        {"00 80 is 128", Hex("30070202008002017f"), "80", "7f"},
        {"00 FF", Hex("3007020200ff020101"), "ff", "01"},
    };
    for (const auto& c : accepted) {
        const std::optional<TEcdsaSignatureValues> values = ParseDerSignature(c.der);
        // The check is fatal because the next lines dereference the optional.
        ASSERT_TRUE(values.has_value()) << c.name;
        EXPECT_EQ(ectest::HexOf(values->R), c.r) << c.name;
        EXPECT_EQ(ectest::HexOf(values->S), c.s) << c.name;
    }

    // Long forms where the content needs them: 0x81 0x80 for 128 bytes, 0x82 0x01 0x00
    // for 256, with INTEGERs of 62 and 126 bytes.
    for (const std::size_t half : {std::size_t(62), std::size_t(126)}) {
        // Fill bytes below 0x80 need no 00 in front, so each INTEGER takes half + 2 bytes: 2·64 =
        // 128 and 2·128 = 256. Different fills for r and s would reveal a swap.
        const TBytes r(half, 0x11);
        const TBytes s(half, 0x22);
        const TBytes content = Concat({RawInteger(r), RawInteger(s)});
        const TBytes der = DerSequence(content);
        // The header is the tag plus the length field: three bytes when the length is 81 80 and
        // four when it is 82 01 00.
        EXPECT_EQ(ToHex(TBytes(der.begin(), der.begin() + (half == 62 ? 3 : 4))), half == 62 ? "308180" : "30820100");
        const std::optional<TEcdsaSignatureValues> values = ParseDerSignature(der);
        ASSERT_TRUE(values.has_value()) << half;
        EXPECT_EQ(ectest::HexOf(values->R), ToHex(r));
        EXPECT_EQ(ectest::HexOf(values->S), ToHex(s));
        // One byte fewer than the length promises, and one more.
        EXPECT_FALSE(ParseDerSignature(TBytes(der.begin(), der.end() - 1)).has_value());
        EXPECT_FALSE(ParseDerSignature(Concat({der, {0x02}})).has_value());
    }

    // These rows go straight to the parser, so a refusal here is about the encoding alone and
    // involves no curve or range check. In "INTEGER longer than the sequence" the second INTEGER
    // claims three bytes where one is left.
    const struct {
        const char* name;
        TBytes der;
    } refused[] = {
        {"one byte", Hex("30")},
        {"empty sequence", Hex("3000")},
        {"zero-length INTEGER", Hex("30050200020101")},
        {"INTEGER 00 alone: a zero byte is allowed only before a byte of 0x80 or more", Hex("3006020100020101")},
        {"INTEGER 00 7F", Hex("30070202007f020101")},
        {"INTEGER 80", Hex("3006020180020101")},
        {"INTEGER long-form length", Hex("300702810101020101")},
        {"INTEGER longer than the sequence", Hex("3006020101020301")},
        {"long form 81 7F", Concat({Hex("30817f"), TBytes(0x7F, 0)})},
        {"long form 82 00 80", Concat({Hex("30820080"), TBytes(0x80, 0)})},
        {"three length bytes", Concat({Hex("3083000080"), TBytes(0x80, 0)})},
        {"length byte missing", Hex("3081")},
    };
    for (const auto& c : refused) EXPECT_FALSE(ParseDerSignature(c.der).has_value()) << c.name;
}

}  // namespace
}  // namespace quenvail::crypto
