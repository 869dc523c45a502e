// The curve and point classes on the three NIST curves: the facade's parameter records,
// point decoding and encoding, the point arithmetic and wNAF scalar multiplication with
// their known results, copying and comparing objects, and the refusals.

#include "crypto/pk/tests/EcTestSupport.h"

#include "platform/rtl/Rtl.Exceptions.h"

#include <gtest/gtest.h>

#include <random>

namespace quenvail::crypto {
namespace {

using ectest::AsBI;
using ectest::Concat;
using ectest::CurveInfo;
using ectest::FpCurve;
using ectest::kCurves;
using ectest::RaisesCode;
using ectest::RaisesMessage;
using Code = TWireloCryptoErrorCode;

using ectest::Int;

// Googletest builds a new fixture for each test and curve, so SetUp gives every test body a fresh
// curve object and nothing a test changes reaches the next one. The helpers read the parameters
// from that object, not from a second table.
class EcCurve : public ::testing::TestWithParam<CurveInfo> {
protected:
    void SetUp() override {
        ec_ = FpCurve(GetParam().curve);
        // A fatal failure here makes googletest skip the test body, which matters because the
        // accessors below dereference ec_ without a check.
        ASSERT_NE(ec_, nullptr);
    }
    // These references point into values held by ec_. They need a curve with parameters, since P()
    // is null on a blank one, and they must not outlive ec_ or a new assignment to it.
    const TBigInteger& P() const { return *ec_->P(); }
    const TBigInteger& N() const { return *ec_->N(); }
    const TWireloCryptoECPointBI& G() const { return *ec_->G(); }
    // The width of one coordinate in bytes. An uncompressed point takes 2 * L() + 1 of them: 65
    // for L = 32, 97 for 48 and 133 for 66.
    std::size_t L() const { return std::size_t(GetParam().byteLength); }
    TBytes EncodedG() const { return ec_->EncodePoint(G()); }
    // The product arrives as the abstract point class. AsBI gives access to its coordinates, and
    // Copy hands the caller an object that stays valid after the product is destroyed on return.
    // Scalars that lead to infinity make MultiplyPoint raise, so they do not come back as a
    // result.
    std::unique_ptr<TWireloCryptoECPointBI> Multiply(const TWireloCryptoCustomECPoint& point, const TBigInteger& k) {
        std::unique_ptr<TWireloCryptoCustomECPoint> product = ec_->MultiplyPoint(point, k);
        return AsBI(*product).Copy();
    }

    std::unique_ptr<TWireloCryptoECCryptographyFp> ec_;
};

INSTANTIATE_TEST_SUITE_P(Nist, EcCurve, ::testing::ValuesIn(kCurves), ectest::CurveName);

TEST_P(EcCurve, ParametersDescribeTheCurve) {
    const TWireloCryptoECParameters parameters = GetCurveParameters(GetParam().curve);
    // The record's number is one more than the enum value, so the two cannot be used in place of
    // each other.
    EXPECT_EQ(parameters.CurveNumber, uint8_t(GetParam().curve) + 1);
    // The class is stored as a pointer to its factory function, so comparing addresses shows which
    // curve class CreateFromParameters would build.
    EXPECT_EQ(parameters.CurveClass, &TWireloCryptoECCryptographyFp::NewInstance);
    EXPECT_EQ(parameters.ByteLength, GetParam().byteLength);
    EXPECT_TRUE(parameters.Spare1.empty() && parameters.Spare2.empty());
    EXPECT_EQ(ec_->Initialized(), 1);
    EXPECT_EQ(ec_->ByteLength(), GetParam().byteLength);
    // The field size is not always eight times the byte length: 66 bytes have room for 528 bits,
    // but that field has 521. The other two fill their bytes exactly, 32 giving 256 and 48 giving
    // 384.
    EXPECT_EQ(ec_->FieldBits(), GetParam().byteLength == 66 ? 521 : 8 * GetParam().byteLength);
    // a = p - 3 and the base point lies on the curve.
    EXPECT_TRUE(ec_->A()->IsEqual(P().Subtract(Int(3))));
    EXPECT_TRUE(ec_->IsOnCurve(G()));
    EXPECT_TRUE(G().IsAffine());
}

TEST_P(EcCurve, KnownMultiplesOfTheBasePoint) {
    const auto one = Multiply(G(), Int(1));
    EXPECT_TRUE(one->IsEqual(&G()));

    // (n - 1)·G = -G = (Gx, p - Gy); so is the negative scalar -1.
    const TWireloCryptoECPointBI minusG(*G().X, P().Subtract(*G().Y));
    EXPECT_TRUE(Multiply(G(), N().Subtract(Int(1)))->IsEqual(&minusG));
    EXPECT_TRUE(Multiply(G(), Int(-1))->IsEqual(&minusG));
    // (n + 1)·G = G, and scalars with long runs of set bits agree with their sums.
    EXPECT_TRUE(Multiply(G(), N().Add(Int(1)))->IsEqual(&G()));
    // 2^200 - 1 is 200 set bits in a row, but its signed digits are just -1 at place 0 and 1 at
    // place 200. The sum below takes the same route by hand, 2^200·G plus -G, so a lost carry in
    // the recoding would show as a difference.
    const TBigInteger allOnes = Int(1).ShiftLeft(200).Subtract(Int(1));
    const auto viaDigits = Multiply(G(), allOnes);
    const auto high = Multiply(G(), Int(1).ShiftLeft(200));
    const auto sum = std::make_unique<TWireloCryptoECPointBI>();
    ec_->AddPoints(*high, minusG, *sum);
    // AddPoints leaves a Jacobian result, while Multiply returns affine points. IsEqual compares
    // the stored coordinates, so without this step two forms of the same point would not match.
    ec_->NormalizePoint(*sum);
    EXPECT_TRUE(viaDigits->IsEqual(sum.get()));

    // A product at infinity cannot be made affine.
    EXPECT_TRUE(RaisesCode([&] { (void)ec_->MultiplyPoint(G(), Int(0)); }, Code::sePointAtInfinity));
    EXPECT_TRUE(RaisesCode([&] { (void)ec_->MultiplyPoint(G(), N()); }, Code::sePointAtInfinity));
    // A default-constructed number acts as the scalar zero and gets the same refusal as Int(0).
    EXPECT_TRUE(RaisesCode([&] { (void)ec_->MultiplyPoint(G(), TBigInteger()); }, Code::sePointAtInfinity));
}

TEST_P(EcCurve, ScalarMultiplicationIsLinear) {
    // a·(b·G) = (a·b mod n)·G and a·G + b·G = (a + b)·G for random scalars.
    std::mt19937_64 rng(GetParam().byteLength);
    // The generator is seeded with the curve's byte length, so a run repeats the same scalars and
    // the printed i is enough to find a failing pair again.
    for (int i = 0; i < 3; ++i) {
        TBytes aBytes(L()), bBytes(L());
        for (auto& v : aBytes) v = uint8_t(rng());
        for (auto& v : bBytes) v = uint8_t(rng());
        // L() random bytes can exceed n, most clearly on the 521-bit curve, where they hold 528
        // bits. Reducing both scalars first keeps them in the range 0 to n - 1.
        const TBigInteger a = TBigInteger::CreateFromBytes(aBytes).Modulo(N());
        const TBigInteger b = TBigInteger::CreateFromBytes(bBytes).Modulo(N());
        const auto bG = Multiply(G(), b);
        EXPECT_TRUE(ec_->IsOnCurve(*bG));
        // The product bG can serve as a base point again because MultiplyPoint returns it in
        // affine form; a Jacobian point would be refused as input.
        const auto abG = Multiply(*bG, a);
        // The product a·b has up to twice the bits of n. Reducing it does not change the point,
        // since n·G is infinity and whole multiples of n drop out.
        EXPECT_TRUE(abG->IsEqual(Multiply(G(), a.Multiply(b).Modulo(N())).get())) << i;
        TWireloCryptoECPointBI sum;
        ec_->AddPoints(*Multiply(G(), a), *bG, sum);
        ec_->NormalizePoint(sum);
        EXPECT_TRUE(sum.IsEqual(Multiply(G(), a.Add(b).Modulo(N())).get())) << i;
    }
}

TEST_P(EcCurve, PointArithmeticEdges) {
    // NegatePoint works in place, so the test negates a copy and leaves the curve's own base point
    // alone.
    TWireloCryptoECPointBI minusG;
    minusG.Assign(&G());
    ec_->NegatePoint(minusG);
    EXPECT_TRUE(minusG.Y->IsEqual(P().Subtract(*G().Y)));

    TWireloCryptoECPointBI sum;
    // The operands share X and have opposite Y. The general addition formula divides by the
    // difference of the X values, so this pair needs its own branch that answers infinity.
    ec_->AddPoints(G(), minusG, sum);
    EXPECT_TRUE(sum.IsInfinity());
    EXPECT_TRUE(RaisesCode([&] { ec_->NormalizePoint(sum); }, Code::sePointAtInfinity));

    // Infinity is the neutral element and stays itself under doubling and negation.
    const auto infinity = TWireloCryptoECPointBI::Infinity();
    // At this point sum still holds infinity from the addition above, so the match with G also
    // shows that old contents of the result are replaced. No normalising is needed, because the
    // other operand comes through with its Z unchanged.
    ec_->AddPoints(*infinity, G(), sum);
    EXPECT_TRUE(sum.IsEqual(&G()));
    ec_->AddPoints(G(), *infinity, sum);
    EXPECT_TRUE(sum.IsEqual(&G()));
    ec_->DoublePoint(*infinity, sum);
    EXPECT_TRUE(sum.IsInfinity());
    // For an ordinary point negation replaces Y by p - Y. Infinity has to skip that: a zero Y
    // would become p, a value outside the field, and the comparison with the untouched original
    // would fail.
    TWireloCryptoECPointBI negatedInfinity;
    negatedInfinity.Assign(infinity.get());
    ec_->NegatePoint(negatedInfinity);
    EXPECT_TRUE(negatedInfinity.IsEqual(infinity.get()));

    // G + G through AddPoints doubles; 2G (Jacobian, Z ≠ 1) + G gives 3G, the result
    // may be one of the operands.
    TWireloCryptoECPointBI twice, viaAdd;
    ec_->DoublePoint(G(), twice);
    EXPECT_FALSE(twice.IsAffine());
    // Copy makes a second object with equal coordinates, so AddPoints has to notice the doubling
    // case by value; comparing addresses would miss it.
    ec_->AddPoints(G(), *G().Copy(), viaAdd);
    // Neither side is normalised, so this asks for the same Z as well as the same point, which
    // holds when both calls use the same doubling formula.
    EXPECT_TRUE(viaAdd.IsEqual(&twice));
    ec_->AddPoints(twice, G(), twice);
    ec_->NormalizePoint(twice);
    EXPECT_TRUE(twice.IsEqual(Multiply(G(), Int(3)).get()));
    // Both operands Jacobian: 2G + 2G = 4G.
    TWireloCryptoECPointBI a, b, four;
    ec_->DoublePoint(G(), a);
    ec_->DoublePoint(G(), b);
    // The second doubling writes over its own operand and takes b from 2G to 4G. The addition then
    // gets two different points that both have Z other than 1, and 2G + 4G must equal 6G.
    ec_->DoublePoint(b, b);
    ec_->AddPoints(a, b, four);  // 2G + 4G
    ec_->NormalizePoint(four);
    EXPECT_TRUE(four.IsEqual(Multiply(G(), Int(6)).get()));
}

TEST_P(EcCurve, DecodePointAcceptsOnlyUncompressedPointsOnTheCurve) {
    const TBytes g = EncodedG();
    ASSERT_EQ(g.size(), 2 * L() + 1);
    EXPECT_EQ(g[0], 0x04);
    const auto decoded = ec_->DecodePoint(g, 0, int64_t(g.size()));
    EXPECT_TRUE(decoded->IsEqual(&G()));
    EXPECT_TRUE(AsBI(*decoded).IsAffine());

    // The single byte 00 is the point at infinity, with every coordinate zero.
    const auto infinity = ec_->DecodePoint(TBytes{0x00}, 0, 1);
    // AsBI exposes the coordinates, which the abstract point class returned by DecodePoint does
    // not offer. The encoder must turn this point back into the single byte 00, not into 04
    // followed by zeros.
    const auto& inf = AsBI(*infinity);
    EXPECT_TRUE(inf.X->IsZero() && inf.Y->IsZero() && inf.Z->IsZero());
    EXPECT_EQ(ec_->EncodePoint(inf), TBytes{0x00});

    // Inside a larger buffer.
    const TBytes framed = Concat({{0xAA, 0xBB}, g, {0xCC}});
    // Offset 2 skips AA BB, and the count stops before CC. A decoder that ignored either argument
    // would read AA as the prefix or find the wrong length.
    EXPECT_TRUE(ec_->DecodePoint(framed, 2, int64_t(g.size()))->IsEqual(&G()));

    // This is a correct compressed form of G: the prefix, 02 for an even Y or 03 for an odd one,
    // and then X. Its refusal therefore concerns the form and not a bad value.
    TBytes compressed(g.begin(), g.begin() + std::ptrdiff_t(L()) + 1);
    compressed[0] = uint8_t(0x02 + (G().Y->IsOdd() ? 1 : 0));
    TBytes offCurve = g;
    // Flipping the lowest bit moves Y by one. For a given X only Y and p - Y satisfy the curve
    // equation, so the changed pair has valid ranges but lies off the curve.
    offCurve.back() ^= 0x01;
    TBytes hybrid = g;
    hybrid[0] = 0x06;
    // The prime itself fits in L() bytes, yet coordinates must stay between 0 and p - 1. The
    // decoder has to refuse it, not reduce it to 0.
    const TBytes p = P().ToBytes(int32_t(L()));
    const TBytes gx = G().X->ToBytes(int32_t(L()));
    const TBytes gy = G().Y->ToBytes(int32_t(L()));
    const struct {
        const char* name;
        TBytes bytes;
    } refused[] = {
        {"empty", {}},
        {"01", {0x01}},
        {"04 alone", {0x04}},
        {"04 and zeros", Concat({{0x04}, TBytes(2 * L(), 0)})},
        {"2L+2 bytes", Concat({g, {0x00}})},
        {"2L bytes", TBytes(g.begin(), g.end() - 1)},
        {"compressed", compressed},
        {"hybrid prefix", hybrid},
        {"off the curve", offCurve},
        {"X = p", Concat({{0x04}, p, gy})},
        {"Y = p", Concat({{0x04}, gx, p})},
    };
    // Wrong length, prefix, range and curve equation all give the same error code, so the row name
    // in the message is what tells the cases apart.
    for (const auto& c : refused)
        EXPECT_TRUE(RaisesCode([&] { (void)ec_->DecodePoint(c.bytes, 0, int64_t(c.bytes.size())); },
                               Code::seInvalidEcPointFormat))
            << c.name;

    // Ranges outside the buffer.
    const struct {
        // Offset and count are signed, so negative values can arrive. {1, size} ends one byte past
        // the buffer, and {size + 1, 0} starts beyond the end, which is refused even though it
        // asks for no bytes.
        int64_t offset, count;
    } ranges[] = {{-1, int64_t(g.size())}, {0, -1}, {1, int64_t(g.size())}, {int64_t(g.size()) + 1, 0}};
    for (const auto& r : ranges)
        EXPECT_TRUE(RaisesCode([&] { (void)ec_->DecodePoint(g, r.offset, r.count); }, Code::seInvalidEcPointFormat))
            << r.offset << " " << r.count;
}

TEST_P(EcCurve, EncodePointWritesFixedWidthCoordinates) {
    // A small coordinate keeps its leading zeros: 2G's encoding decodes to the same point.
    const auto twoG = Multiply(G(), Int(2));
    const TBytes encoded = ec_->EncodePoint(*twoG);
    ASSERT_EQ(encoded.size(), 2 * L() + 1);
    EXPECT_TRUE(ec_->DecodePoint(encoded, 0, int64_t(encoded.size()))->IsEqual(twoG.get()));
    TWireloCryptoECPointBI noY;
    // X and Z are set, with Z = 1, so the point does not count as infinity and the absent Y is the
    // one reason left to refuse it.
    noY.X = std::make_unique<TBigInteger>(Int(5));
    noY.Z = std::make_unique<TBigInteger>(Int(1));
    EXPECT_TRUE(RaisesCode([&] { (void)ec_->EncodePoint(noY); }, Code::seInvalidInputArgs));
}

// A point class of its own, for the class checks.
class TTestPoint : public TWireloCryptoCustomECPoint {
public:
    void Assign(const TWireloCryptoCustomECPoint*) override {}
    bool IsEqual(const TWireloCryptoCustomECPoint* other) const override { return other == this; }
    // The conversion errors checked further down quote this name, so changing it also changes the
    // expected messages.
    const char* ClassName() const override { return "TTestPoint"; }
};

// A curve class of its own with the prime-field arithmetic.
class TTestCurve : public TWireloCryptoECCryptographyFp {
public:
    // Apart from its name this class behaves exactly like its base. The tests use it to show that
    // Assign and IsEqual ask for the same class and do not accept a derived one.
    const char* ClassName() const override { return "TTestCurve"; }
};

TEST_P(EcCurve, MultiplyAndVerifyRefuseOtherPoints) {
    TTestPoint foreign;
    TWireloCryptoECPointBI jacobian;
    ec_->DoublePoint(G(), jacobian);
    // Gx + p leaves the same remainder as Gx modulo p, so this point would satisfy the curve
    // equation. A range check on the coordinate is what keeps it out.
    TWireloCryptoECPointBI outsideField(P().Add(*G().X), *G().Y);
    const auto infinity = TWireloCryptoECPointBI::Infinity();
    for (const TWireloCryptoCustomECPoint* point :
         {static_cast<const TWireloCryptoCustomECPoint*>(&foreign), static_cast<const TWireloCryptoCustomECPoint*>(&jacobian),
          static_cast<const TWireloCryptoCustomECPoint*>(&outsideField),
          static_cast<const TWireloCryptoCustomECPoint*>(infinity.get())})
        EXPECT_TRUE(RaisesCode([&] { (void)ec_->MultiplyPoint(*point, Int(3)); }, Code::seInvalidInputArgs));

    EXPECT_TRUE(RaisesCode([&] { (void)ec_->EncodePoint(foreign); }, Code::seInvalidInputArgs));
    // r = s = 1 in well-formed DER, so the parser has nothing to object to and the outcomes below
    // depend on the point.
    const TBytes anySignature = ectest::DerSignature({1}, {1});
    EXPECT_TRUE(RaisesCode([&] { (void)ec_->VerifyDigest(TBytes(32, 1), anySignature, foreign); }, Code::seInvalidInputArgs));
    EXPECT_TRUE(RaisesCode([&] { (void)ec_->VerifyDigest(TBytes(32, 1), anySignature, jacobian); }, Code::seInvalidInputArgs));
    // An affine point that is not a valid key answers false.
    EXPECT_FALSE(ec_->VerifyDigest(TBytes(32, 1), anySignature, outsideField));
    // Both coordinates are inside the field here, so this case gets past the range check and
    // reaches the curve equation.
    TWireloCryptoECPointBI offCurve(*G().X, *G().X);
    EXPECT_FALSE(ec_->VerifyDigest(TBytes(32, 1), anySignature, offCurve));
}

TEST_P(EcCurve, AssignCopiesAndComparesWithinOneClass) {
    TWireloCryptoECCryptographyFp copy;
    EXPECT_EQ(copy.Initialized(), 0);
    EXPECT_FALSE(copy.IsEqual(ec_.get()));
    copy.Assign(ec_.get());
    EXPECT_EQ(copy.Initialized(), 1);
    EXPECT_EQ(copy.ByteLength(), GetParam().byteLength);
    EXPECT_TRUE(copy.IsEqual(ec_.get()));
    EXPECT_TRUE(ec_->IsEqual(&copy));
    // The copy owns prepared values of its own and computes the same products.
    EXPECT_NE(copy.P(), ec_->P());
    EXPECT_TRUE(AsBI(*copy.MultiplyPoint(*copy.G(), Int(7))).IsEqual(Multiply(G(), Int(7)).get()));
    // Assigning null leaves the target as it was. That differs from assigning a blank curve below,
    // which clears the parameters.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.IsEqual(ec_.get()));
    // An uninitialised source empties the target.
    TWireloCryptoECCryptographyFp blank;
    copy.Assign(&blank);
    EXPECT_EQ(copy.P(), nullptr);
    EXPECT_TRUE(copy.IsEqual(&blank));

    // The modulus wraps the last index back to 0, so the lookup stays inside the table for every
    // curve.
    const CurveInfo& other = kCurves[(std::size_t(GetParam().curve) + 1) % kCurves.size()];
    EXPECT_FALSE(ec_->IsEqual(NewCurve(other.curve).get()));
    EXPECT_FALSE(ec_->IsEqual(nullptr));

    TTestCurve derived;
    EXPECT_FALSE(ec_->IsEqual(&derived));
    EXPECT_TRUE(RaisesMessage<rtl::EConvertError>([&] { derived.Assign(ec_.get()); },
                                                  "Cannot assign TWireloCryptoECCryptographyFp to TTestCurve"));
    // TTestCurve derives from the target's class, so a plain cast would let this through; the
    // refusal has to compare the exact classes. The message names the source first and the target
    // second.
    EXPECT_TRUE(RaisesMessage<rtl::EConvertError>([&] { ec_->Assign(&derived); },
                                                  "Cannot assign TTestCurve to TWireloCryptoECCryptographyFp"));
    EXPECT_TRUE(ec_->IsEqual(NewCurve(GetParam().curve).get())) << "a refused Assign changed nothing";
}

// The pair (5, 9) is tied to no curve: point objects only store coordinates, and membership is
// checked by the curve classes.
TEST(EcPoint, AssignAndIsEqual) {
    TWireloCryptoECPointBI full(TBigInteger::CreateInt64(5), TBigInteger::CreateInt64(9));
    TWireloCryptoECPointBI copy;
    copy.Assign(&full);
    EXPECT_TRUE(copy.IsEqual(&full));
    copy.Y = std::make_unique<TBigInteger>(TBigInteger::CreateInt64(10));
    EXPECT_FALSE(copy.IsEqual(&full));
    // Coordinates absent here are not compared; absent there do not match.
    TWireloCryptoECPointBI onlyX;
    onlyX.X = std::make_unique<TBigInteger>(TBigInteger::CreateInt64(5));
    EXPECT_TRUE(onlyX.IsEqual(&full));
    // The comparison is not symmetric, so swapping receiver and argument can change the answer
    // when one point is incomplete.
    EXPECT_FALSE(full.IsEqual(&onlyX));
    // Assign drops what the source lacks.
    copy.Assign(&onlyX);
    EXPECT_EQ(copy.Y, nullptr);
    EXPECT_EQ(copy.Z, nullptr);
    // A missing Z counts as infinity, even though X is still 5 here.
    EXPECT_TRUE(copy.IsInfinity());
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.X->IsEqual(TBigInteger::CreateInt64(5)));

    TTestPoint foreign;
    EXPECT_FALSE(full.IsEqual(&foreign));
    EXPECT_FALSE(full.IsEqual(nullptr));
    EXPECT_TRUE(RaisesMessage<rtl::EConvertError>([&] { full.Assign(&foreign); },
                                                  "Cannot assign TTestPoint to TWireloCryptoECPointBI"));
    EXPECT_TRUE(full.X->IsEqual(TBigInteger::CreateInt64(5)));
}

TEST(EcWnaf, DigitsRebuildTheScalarInNonAdjacentForm) {
    std::mt19937_64 rng(5);
    std::vector<TBigInteger> scalars;
    for (int64_t v : {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 63, 64, 255, 0x5555, 0xFFFF, -1, -17, -0xFFFF})
        scalars.push_back(TBigInteger::CreateInt64(v));
    for (int bits : {60, 128, 255, 256, 384, 521, 528}) {
        // The size is rounded up to whole bytes and the surplus shifted out: 521 bits take 66
        // bytes, or 528 bits, so the shift is by 7.
        TBytes bytes(std::size_t(bits + 7) / 8);
        for (auto& b : bytes) b = uint8_t(rng());
        TBigInteger k = TBigInteger::CreateFromBytes(bytes).ShiftRight(int32_t(8 * bytes.size()) - bits);
        // 2^bits - 1 has every bit set, so rounding a low digit to a negative value carries all
        // the way up. This is where the extra digit allowed by the length limit below is used.
        scalars.push_back(TBigInteger::CreateInt64(1).ShiftLeft(bits).Subtract(TBigInteger::CreateInt64(1)));
        scalars.push_back(k.Negate());
        // The move empties k, so it has to come after the negated copy has been made.
        scalars.push_back(std::move(k));
    }
    for (const TBigInteger& k : scalars) {
        const std::vector<int8_t> digits = WnafDigits(k);
        const bool negative = k.IsNegative();
        const int32_t bits = negative ? k.Negate().BitLength() : k.BitLength();
        EXPECT_LE(digits.size(), std::size_t(bits) + 1) << k.ToString();
        TBigInteger sum = TBigInteger::CreateInt64(0);
        // Starting at -5 gives a non-zero digit at place 0 a gap of exactly 5, so the first digit
        // passes the spacing check.
        int lastNonZero = -5;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            const int d = digits[i];
            if (d == 0) continue;
            EXPECT_TRUE(d % 2 != 0 && d >= -15 && d <= 15) << k.ToString() << " digit " << d;
            // Four zeros follow every non-zero digit; only the top digit may come one place
            // early, where a positive digit saves a longer form.
            const int gap = int(i) - lastNonZero;
            EXPECT_GE(gap, i + 1 == digits.size() ? 4 : 5) << k.ToString() << ": non-zero digits too close";
            lastNonZero = int(i);
            // The digit at index i stands for d·2^i, and negative digits subtract.
            sum = sum.Add(TBigInteger::CreateInt64(d).Multiply(TBigInteger::CreateInt64(1).ShiftLeft(int32_t(i))));
        }
        EXPECT_TRUE(sum.IsEqual(k)) << k.ToString() << " rebuilt as " << sum.ToString();
        if (!digits.empty()) {
            // The top digit alone decides the sign. At place i it weighs at least 2^i, while the
            // lower ones reach at most 15·(2^(i-4) + 2^(i-9) + ...), about 0.97·2^i.
            EXPECT_EQ(digits.back() < 0, negative) << k.ToString() << ": top digit sign";
        }
    }
}

TEST(EcCurveObject, RefusalsOfTheCurveClasses) {
    const std::unique_ptr<TWireloCryptoCustomECCryptography> ec = NewCurve(TWireloCryptoCurve::ecP256);
    std::unique_ptr<TBigInteger> privateKey;
    std::unique_ptr<TWireloCryptoCustomECPoint> publicPoint;
    EXPECT_TRUE(RaisesMessage<EWireloCryptoError>([&] { ec->GenerateKeyPair(privateKey, publicPoint); },
                                                  "Use the Wirelo.Crypto facade to generate NIST EC keys"));
    EXPECT_EQ(privateKey, nullptr);

    // Only the three element sizes have a signing backend.
    TWireloCryptoECParameters odd = GetCurveParameters(TWireloCryptoCurve::ecP256);
    // The size is not checked when the curve is created; the refusal comes only once SignDigest
    // has to pick a backend.
    odd.ByteLength = 40;
    const auto oddCurve = TWireloCryptoCustomECCryptography::CreateFromParameters(odd);
    EXPECT_TRUE(RaisesMessage<EWireloCryptoError>(
        [&] { (void)oddCurve->SignDigest(TBytes(32, 1), TBigInteger::CreateInt64(1)); }, "Unsupported ECDSA curve size"));

    // The copied size of 40 was accepted at creation just above, so the null class is what causes
    // this error.
    TWireloCryptoECParameters classless = odd;
    classless.CurveClass = nullptr;
    EXPECT_TRUE(RaisesCode([&] { (void)TWireloCryptoCustomECCryptography::CreateFromParameters(classless); },
                           Code::seInvalidEllipticCurveParameters));
    TWireloCryptoECParameters badText = GetCurveParameters(TWireloCryptoCurve::ecP384);
    badText.B = "12G4";
    EXPECT_TRUE(RaisesCode([&] { (void)TWireloCryptoCustomECCryptography::CreateFromParameters(badText); },
                           Code::seInvalidInputArgs));

    // An object made without parameters says so.
    TWireloCryptoECCryptographyFp blank;
    const TWireloCryptoECPointBI point(TBigInteger::CreateInt64(1), TBigInteger::CreateInt64(2));
    EXPECT_TRUE(RaisesMessage<EWireloCryptoError>([&] { (void)blank.IsOnCurve(point); }, "The EC curve is not initialized"));
    EXPECT_TRUE(RaisesCode([&] { blank.PrepareField(); }, Code::seEcNotInitialized));
    EXPECT_TRUE(RaisesCode([&] { (void)blank.FieldBits(); }, Code::seEcNotInitialized));
    EXPECT_TRUE(RaisesCode([&] { (void)blank.MultiplyPoint(point, TBigInteger::CreateInt64(2)); }, Code::seEcNotInitialized));
    TWireloCryptoECPointBI result;
    EXPECT_TRUE(RaisesCode([&] { blank.DoublePoint(point, result); }, Code::seEcNotInitialized));
    EXPECT_TRUE(RaisesCode([&] { blank.AddPoints(point, *point.Copy(), result); }, Code::seEcNotInitialized));
    TWireloCryptoECPointBI jacobian(TBigInteger::CreateInt64(1), TBigInteger::CreateInt64(2));
    // With Z = 2 the point is not affine, so normalising it needs the field prime that a blank
    // curve lacks.
    jacobian.Z = std::make_unique<TBigInteger>(TBigInteger::CreateInt64(2));
    EXPECT_TRUE(RaisesCode([&] { blank.NormalizePoint(jacobian); }, Code::seEcNotInitialized));
    // NewCurve returns the abstract class, and G() belongs to the prime-field one. The bytes are a
    // valid P-256 point, so the error can only come from the blank object.
    const TBytes g = ec->EncodePoint(*dynamic_cast<TWireloCryptoECCryptographyFp&>(*ec).G());
    EXPECT_TRUE(RaisesCode([&] { (void)blank.DecodePoint(g, 0, int64_t(g.size())); }, Code::seEcNotInitialized));
    // A point without Y is not on any curve.
    TWireloCryptoECPointBI noY;
    noY.X = std::make_unique<TBigInteger>(TBigInteger::CreateInt64(1));
    EXPECT_FALSE(dynamic_cast<TWireloCryptoECCryptographyFp&>(*ec).IsOnCurve(noY));
}

TEST(EcFacadeCurves, UnsupportedCurveValues) {
    const auto bad = static_cast<TWireloCryptoCurve>(3);
    EXPECT_TRUE(RaisesMessage<EWireloCryptoError>([&] { (void)GetCurveParameters(bad); }, "Unsupported elliptic curve"));
    EXPECT_TRUE(RaisesMessage<EWireloCryptoError>([&] { (void)NewCurve(bad); }, "Unsupported elliptic curve"));
    // These 65 bytes have the length and prefix of a P-256 point, so the call gets past the early
    // answer for infinity. The unknown curve then raises, where a bad signature or key would just
    // give false.
    const TBytes anyPoint = Concat({{0x04}, TBytes(64, 1)});
    EXPECT_TRUE(RaisesMessage<EWireloCryptoError>([&] { (void)EcdsaVerify(bad, TBytes(32), TBytes(8), anyPoint); },
                                                  "Unsupported elliptic curve"));
    // The encoding of infinity is refused before the curve is looked at.
    EXPECT_FALSE(EcdsaVerify(bad, TBytes(32), TBytes(8), TBytes{0x00}));
    EXPECT_FALSE(EcdsaVerify(TWireloCryptoCurve::ecP256, TBytes(32), TBytes(8), TBytes{0x00}));
}

}  // namespace
}  // namespace quenvail::crypto
