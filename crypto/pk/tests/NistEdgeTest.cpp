// The NIST curve backend at its edges: the smallest and largest private keys, keys and
// peer points that must be refused with their messages, ECDH with the own public key,
// and the parameter records under it all.

#include "crypto/pk/Wirelo.Crypto.Backend.Nist.h"
#include "crypto/pk/tests/NistTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace quenvail::crypto {
namespace {

using namespace nisttest;
using testsupport::Hex;

// Runs the call and gives the message of the EWireloCryptoError it raises ("" if none).
template <typename TCall>
std::string ErrorOf(TCall call) {
    try {
        call();
    } catch (const EWireloCryptoError& e) {
        return e.what();
    }
    // No error and an error with an empty text look alike here. The expected messages are all
    // non-empty, so a call that wrongly succeeds still fails its comparison. Exceptions of other
    // types pass through to gtest.
    return "";
}

// The widths are not checked: both coordinates must already be padded to the curve's element size.
TBytes Uncompressed(const TBytes& x, const TBytes& y) { return Concat({{0x04}, x, y}); }

class NistEdge : public ::testing::TestWithParam<CurveCase> {};

TEST_P(NistEdge, SmallestAndLargestKeysGiveGAndMinusG) {
    const CurveCase& c = GetParam();
    TBytes one(c.Length());
    one.back() = 1;
    EXPECT_EQ(NistPublicKey(c.curve, one), Uncompressed(c.Gx(), c.Gy()));
    TBytes nMinusOne = c.N();
    // An odd n ends in a byte of at least 1, so the subtraction needs no borrow. Since (n-1)·G =
    // -G, the expected point keeps Gx and has y = p - Gy.
    nMinusOne.back() -= 1;  // n is odd
    EXPECT_EQ(NistPublicKey(c.curve, nMinusOne), Uncompressed(c.Gx(), SubtractBE(c.P(), c.Gy())));
}

TEST_P(NistEdge, PrivateKeysOutsideTheRangeOrLengthAreRefused) {
    const CurveCase& c = GetParam();
    const std::string outside = "EC private key is outside the valid range";
    const std::string wrongLength = "EC private key must be " + std::to_string(c.Length()) + " bytes";
    const TBytes zero(c.Length()), n = c.N(), allOnes(c.Length(), 0xFF);
    const TBytes peer = Uncompressed(c.Gx(), c.Gy());
    // n is the smallest value refused at the upper end; the test above covers n - 1, the largest
    // accepted.
    for (const TBytes& key : {zero, n, allOnes}) {
        EXPECT_EQ(ErrorOf([&] { (void)NistPublicKey(c.curve, key); }), outside);
        EXPECT_EQ(ErrorOf([&] { (void)NistEcdh(c.curve, key, peer); }), outside);
        EXPECT_EQ(ErrorOf([&] { (void)NistEcdsaSign(c.curve, TBytes(32, 1), key); }), outside);
    }
    // As numbers both would be in range, so only their length can cause the refusal. The empty key
    // must report its length too, not pass for zero.
    TBytes shorter(c.Length() - 1, 0x11), longer(c.Length() + 1, 0x00);
    longer.back() = 1;  // 1 with a leading zero byte is still the wrong length
    for (const TBytes& key : {shorter, longer, TBytes{}}) {
        EXPECT_EQ(ErrorOf([&] { (void)NistPublicKey(c.curve, key); }), wrongLength);
        EXPECT_EQ(ErrorOf([&] { (void)NistEcdh(c.curve, key, peer); }), wrongLength);
        EXPECT_EQ(ErrorOf([&] { (void)NistEcdsaSign(c.curve, TBytes(32, 1), key); }), wrongLength);
    }
}

// ECDH with the own public key computes d·(d·G) = d²·G, so a public key computed from d² gives the
// expected secret without a second ECDH.
TEST_P(NistEdge, EcdhWithTheOwnPublicKeyIsTheXOfDSquaredTimesG) {
    const CurveCase& c = GetParam();
    // d² stays below n, so the expected key is plain d²·G.
    TBytes half(c.Length() / 2 - 1);
    for (std::size_t i = 0; i < half.size(); ++i) half[i] = uint8_t(0xA5 ^ (29 * i));
    const TBytes d = Fit(half, c.Length());
    const TBytes dSquared = MultiplyBE(half, half, c.Length());
    const TBytes own = NistPublicKey(c.curve, d);
    const TBytes expected = NistPublicKey(c.curve, dSquared);
    // Skips the leading 0x04 and takes X alone: bytes 1 to 32 of the 65 on P-256.
    EXPECT_EQ(NistEcdh(c.curve, d, own), TBytes(expected.begin() + 1, expected.begin() + 1 + long(c.Length())));
}

TEST_P(NistEdge, PeerPointsThatAreNotUncompressedPointsOnTheCurveAreRefused) {
    const CurveCase& c = GetParam();
    TBytes d(c.Length(), 0x07);
    d[0] = 0;  // below n on every curve
    const TBytes gx = c.Gx(), gy = c.Gy(), p = c.P();
    TBytes gyPlusOne = gy;
    // Flipping the low bit moves y by one, down if Gy is odd and up if it is even, with no carry.
    // At this x only Gy and p - Gy lie on the curve.
    gyPlusOne.back() ^= 1;
    // A correct encoding of G, 0x02 for an even y and 0x03 for an odd one: it is refused for its
    // form, not for its point.
    TBytes compressed = Concat({{uint8_t(0x02 + (gy.back() & 1))}, gx});
    TBytes truncated = Uncompressed(gx, gy);
    truncated.pop_back();
    TBytes hybrid = Uncompressed(gx, gy);
    // The length is that of an uncompressed point, so only the first byte gives this form away.
    hybrid[0] = 0x06 + (gy.back() & 1);
    // The messages also fix the order of the checks: form, then coordinate range, then curve
    // equation. A coordinate equal to p must be refused as out of range, not reduced to 0. The
    // point (0, 0) is in range but would need b = 0.
    const struct {
        TBytes peer;
        const char* message;
    } cases[] = {
        {compressed, "EC public key must be an uncompressed point"},
        {hybrid, "EC public key must be an uncompressed point"},
        {truncated, "EC public key must be an uncompressed point"},
        {Concat({Uncompressed(gx, gy), {0}}), "EC public key must be an uncompressed point"},
        {{0x00}, "EC public key must be an uncompressed point"},  // the encoding of infinity
        {TBytes{}, "EC public key must be an uncompressed point"},
        {Uncompressed(p, gy), "EC public key coordinates are outside the field"},
        {Uncompressed(gx, p), "EC public key coordinates are outside the field"},
        {Uncompressed(TBytes(c.Length(), 0xFF), gy), "EC public key coordinates are outside the field"},
        {Uncompressed(gx, gyPlusOne), "EC public key is not on the selected curve"},
        {Uncompressed(TBytes(c.Length()), TBytes(c.Length())), "EC public key is not on the selected curve"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(ErrorOf([&] { (void)NistEcdh(c.curve, d, k.peer); }), k.message) << testsupport::ToHex(k.peer);
    // The same point with coordinates taken modulo p is accepted: G itself.
    EXPECT_EQ(NistEcdh(c.curve, d, Uncompressed(gx, gy)).size(), c.Length());
}

INSTANTIATE_TEST_SUITE_P(Curves, NistEdge, ::testing::ValuesIn(Curves()), CurveName);

// A plain TEST may share the fixture's name because the parameterized suite is registered as
// Curves/NistEdge.
TEST(NistEdge, CurveNumbersOutsideTheThreeAreRefused) {
    // Must stay a number that names no curve; an enumerator with this value would break the test.
    const TWireloCryptoCurve unknown = TWireloCryptoCurve(3);
    const std::string message = "Unsupported NIST elliptic curve";
    nist::NistCurveRecord record{};
    EXPECT_EQ(ErrorOf([&] { nist::NistCurveParams(unknown, record); }), message);
    EXPECT_EQ(ErrorOf([&] { (void)NistPublicKey(unknown, TBytes(32, 1)); }), message);
    EXPECT_EQ(ErrorOf([&] { (void)NistEcdh(unknown, TBytes(32, 1), TBytes(65, 4)); }), message);
    EXPECT_EQ(ErrorOf([&] { (void)NistEcdsaSign(unknown, TBytes(32, 1), TBytes(32, 1)); }), message);
    // A record that claims another size is refused before any word is touched.
    nist::NistCurveParams(TWireloCryptoCurve::ecP256, record);
    // The rest of the record is valid P-256 data. 9 words would fit the arrays but match no curve,
    // so a bound check alone is not enough; 18 is one more than the 17 words there are.
    for (uint32_t limbs : {0u, 9u, 18u, 1000u}) {
        record.limbs = limbs;
        EXPECT_EQ(ErrorOf([&] { nist::PrepareCurve(record); }), message) << limbs;
        EXPECT_EQ(ErrorOf([&] { nist::CheckPrivateKey(record, TBytes(32, 1)); }), message) << limbs;
    }
}

TEST(NistRecords, HexParameterTextsAreReadFromTheEnd) {
    nist::TNistNumber number{};
    number.words[16] = 0xDEAD;  // cleared first
    // Words are least significant first: the last eight digits fill word 0 and the remaining 0a
    // goes to word 1. Both letter cases are read.
    nist::LoadCurveHex("0a1B2c3D4e", number);
    EXPECT_EQ(number.words[0], 0x1B2C3D4Eu);
    EXPECT_EQ(number.words[1], 0x0Au);
    EXPECT_EQ(number.words[16], 0u);
    // 136 digits are 17 words of eight; the four leading zeros leave 0x0000FFFF in the top word.
    nist::LoadCurveHex(std::string(136, 'F').replace(0, 4, "0000"), number);  // 68 bytes fill all 17 words
    EXPECT_EQ(number.words[16], 0x0000FFFFu);
    EXPECT_EQ(number.words[0], 0xFFFFFFFFu);

    EXPECT_EQ(ErrorOf([&] { nist::LoadCurveHex("ABC", number); }), "Curve parameters must contain complete bytes");
    // Each text has an even number of digits, so it passes the complete-bytes check and fails on a
    // character. Signs, spaces and an 0x prefix are not skipped.
    for (const char* bad : {"0G", "x0", "12 4", "-1", "0x"})
        EXPECT_EQ(ErrorOf([&] { nist::LoadCurveHex(bad, number); }), "Invalid hexadecimal curve parameter") << bad;
}

TEST(NistRecords, MontgomeryConstantNeedsAnOddModulus) {
    // For example, low = 3 gives 0x55555555, as 3 · 0x55555555 = 0xFFFFFFFF.
    for (uint32_t low : {1u, 3u, 0xFFFFFFFFu, 0x12345679u, 0xFC632551u})
        EXPECT_EQ(uint32_t(nist::MontConstant(low) * low), 0xFFFFFFFFu) << low;  // m·m' = -1 mod 2^32
    // A multiple of an even number is even, so it can't be -1 mod 2^32 and no constant exists.
    for (uint32_t even : {0u, 2u, 0xFFFFFFFEu})
        EXPECT_EQ(ErrorOf([&] { (void)nist::MontConstant(even); }), "Montgomery modulus must be odd");
}

TEST(NistRecords, ScalarFieldRecordHoldsOnlyTheOrderAndItsConstants) {
    nist::NistCurveRecord curve{}, field{};
    nist::NistCurveParams(TWireloCryptoCurve::ecP521, curve);
    EXPECT_EQ(curve.limbs, 17u);
    EXPECT_EQ(curve.byteLength, 66u);
    // 521 bits fill 16 words and 9 bits of the 17th, hence 0x1FF.
    EXPECT_EQ(curve.modulus.words[16], 0x1FFu);
    EXPECT_EQ(curve.order.words[0], 0x91386409u);
    nist::PrepareCurve(curve);
    nist::PrepareScalarField(curve, field);
    EXPECT_EQ(field.limbs, 17u);
    EXPECT_EQ(field.byteLength, 66u);
    // The modulus here is the curve's order, so the constant must belong to n and not to the field
    // prime p.
    EXPECT_EQ(uint32_t(field.montConstant * field.modulus.words[0]), 0xFFFFFFFFu);
    for (uint32_t i = 0; i < nist::MaxLimbs; ++i) {
        EXPECT_EQ(field.modulus.words[i], curve.order.words[i]);
        // The OR is zero only if all four words are. The record began zeroed, so nothing was
        // written to these fields.
        EXPECT_EQ(field.order.words[i] | field.b.words[i] | field.gx.words[i] | field.gy.words[i], 0u);
    }
}

}  // namespace
}  // namespace quenvail::crypto
