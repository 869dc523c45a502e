// The fixed-size path of ECDSA verification on P-256 and P-384 against the general
// big-integer arithmetic: the field's products and their fast reduction, the joint sum
// u1·G + u2·Q where its cases meet (a zero scalar, Q = ±G, sums at infinity, scalars at
// the ends of their range), and the final comparison of x with r + n, which a signature
// reaches only when x(R) lies between n and p.

#include "crypto/pk/Wirelo.Crypto.EcCryptography.Joint.h"
#include "crypto/pk/Wirelo.Crypto.EcCryptography.NistField.h"
#include "crypto/pk/tests/EcTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace quenvail::crypto {
namespace {

using ectest::CurveInfo;
using ectest::FpCurve;

using ectest::Int;

TBigInteger RandomBelow(const TBigInteger& bound) {
    return TBigInteger::CreateFromBytes(GenerateRandomBytes((bound.BitLength() + 7) / 8 + 8)).Modulo(bound);
}

template <class C>
void ExpectProductsReduceLikeDivision(const TBigInteger& p) {
    using F = nistfield::TField<C>;
    // The ends of the range, powers of two near the word boundaries the reduction cuts at,
    // and random elements.
    std::vector<TBigInteger> values;
    for (TBigInteger& v : std::array{Int(0), Int(1), Int(2), p.Subtract(Int(1)), p.Subtract(Int(2)),
                                     Int(1).ShiftLeft(32), Int(1).ShiftLeft(8 * C::ByteLength - 1),
                                     p.Subtract(Int(1).ShiftLeft(32))})
        values.push_back(std::move(v));
    for (int i = 0; i < 40; ++i) values.push_back(RandomBelow(p));
    for (const TBigInteger& a : values)
        for (const TBigInteger& b : values) {
            typename F::TElement x, y;
            ASSERT_TRUE(F::FromInteger(a, x) && F::FromInteger(b, y));
            const TBigInteger expected = a.Multiply(b).Modulo(p);
            ASSERT_TRUE(F::ToInteger(F::Multiply(x, y)).IsEqual(expected)) << a.ToString(16) << " * " << b.ToString(16);
            ASSERT_TRUE(F::ToInteger(F::Square(x)).IsEqual(a.Multiply(a).Modulo(p))) << a.ToString(16);
            ASSERT_TRUE(F::ToInteger(F::Add(x, y)).IsEqual(a.Add(b).Modulo(p)));
            ASSERT_TRUE(F::ToInteger(F::Subtract(x, y)).IsEqual(a.Subtract(b).Add(p).Modulo(p)));
        }
    for (int i = 0; i < 4; ++i) {
        typename F::TElement x;
        const TBigInteger a = RandomBelow(p.Subtract(Int(1))).Add(Int(1));
        ASSERT_TRUE(F::FromInteger(a, x));
        EXPECT_TRUE(F::ToInteger(F::Invert(x)).IsEqual(a.ModInverse(p)));
    }
    typename F::TElement out;
    EXPECT_FALSE(F::FromInteger(p, out));
    EXPECT_FALSE(F::FromInteger(Int(-1), out));
}

TEST(EcJointField, ProductsReduceLikeDivision) {
    const auto p256 = FpCurve(TWireloCryptoCurve::ecP256);
    const auto p384 = FpCurve(TWireloCryptoCurve::ecP384);
    ExpectProductsReduceLikeDivision<nistfield::TP256>(*p256->P());
    ExpectProductsReduceLikeDivision<nistfield::TP384>(*p384->P());
}

class EcJoint : public ::testing::TestWithParam<CurveInfo> {
protected:
    void SetUp() override { ec_ = FpCurve(GetParam().curve); }

    const TBigInteger& N() const { return *ec_->N(); }
    const TWireloCryptoECPointBI& G() const { return *ec_->G(); }

    // k·point by the general arithmetic, or null at infinity.
    std::unique_ptr<TWireloCryptoECPointBI> Times(const TWireloCryptoECPointBI& point, const TBigInteger& k) {
        TWireloCryptoECPointBI product;
        try {
            auto p = ec_->MultiplyPoint(point, k);
            product.Assign(p.get());
        } catch (const EWireloCryptoError& e) {
            if (e.Code() != TWireloCryptoErrorCode::sePointAtInfinity) throw;
            return nullptr;
        }
        return product.Copy();
    }

    // u1·G + u2·Q by the general arithmetic: empty at infinity.
    std::optional<std::pair<TBigInteger, TBigInteger>> Expected(const TBigInteger& u1, const TBigInteger& u2,
                                                                const TWireloCryptoECPointBI& q) {
        auto a = Times(G(), u1);
        auto b = Times(q, u2);
        TWireloCryptoECPointBI sum;
        if (!a && !b) return std::nullopt;
        if (!a) sum.Assign(b.get());
        if (!b) sum.Assign(a.get());
        if (a && b) ec_->AddPoints(*a, *b, sum);
        if (sum.IsInfinity()) return std::nullopt;
        ec_->NormalizePoint(sum);
        return std::pair{TBigInteger::CreateCopy(*sum.X), TBigInteger::CreateCopy(*sum.Y)};
    }

    std::unique_ptr<TWireloCryptoECCryptographyFp> ec_;
};

INSTANTIATE_TEST_SUITE_P(Nist, EcJoint, ::testing::Values(ectest::kCurves[0], ectest::kCurves[1]), ectest::CurveName);

TEST_P(EcJoint, SumAgreesWithTheGeneralArithmetic) {
    const auto q = Times(G(), RandomBelow(N()));
    const auto minusG = G().Copy();
    ec_->NegatePoint(*minusG);
    const TBigInteger k = RandomBelow(N());
    struct Case {
        std::string name;
        TBigInteger u1, u2;
        const TWireloCryptoECPointBI* q;
    };
    const auto K = [&k] { return TBigInteger::CreateCopy(k); };
    std::vector<Case> cases;
    cases.push_back({"random", RandomBelow(N()), RandomBelow(N()), q.get()});
    cases.push_back({"u1 zero", Int(0), K(), q.get()});
    cases.push_back({"u2 zero", K(), Int(0), q.get()});
    cases.push_back({"both zero", Int(0), Int(0), q.get()});
    cases.push_back({"Q = G: one doubling on the way", K(), K(), &G()});
    cases.push_back({"Q = G, sum n·G", N().Subtract(Int(1)), Int(1), &G()});
    cases.push_back({"Q = -G, equal scalars cancel", K(), K(), minusG.get()});
    cases.push_back({"Q = -G, other scalars", K(), k.Add(Int(2)), minusG.get()});
    cases.push_back({"top of the range", N().Subtract(Int(1)), N().Subtract(Int(1)), q.get()});
    cases.push_back({"small scalars", Int(1), Int(2), q.get()});
    cases.push_back({"G's last table entry", Int(63), Int(15), q.get()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = Expected(c.u1, c.u2, *c.q);
        const auto got = NistJointSum(*ec_, c.u1, c.u2, *c.q);
        ASSERT_EQ(got.has_value(), expected.has_value());
        if (!got) continue;
        EXPECT_TRUE(got->first.IsEqual(expected->first)) << got->first.ToString(16);
        EXPECT_TRUE(got->second.IsEqual(expected->second)) << got->second.ToString(16);
    }
}

TEST_P(EcJoint, XBetweenNAndPIsComparedAsRPlusN) {
    // R is a point whose x lies in n … p-1, so r = x - n. With the public key Q = R - G,
    // digest e = r and s = r, u1 = u2 = 1 and u1·G + u2·Q = R: the signature is valid, and
    // only the comparison with r + n finds it.
    const TBigInteger& p = *ec_->P();
    std::unique_ptr<TWireloCryptoECPointBI> r;
    for (TBigInteger x = N().Add(Int(1)); !r; x = x.Add(Int(1))) {  // r = 0 is no signature
        ASSERT_TRUE(x.IsLess(p));
        const TBigInteger rhs = x.Multiply(x).Multiply(x).Add(ec_->A()->Multiply(x)).Add(*ec_->B()).Modulo(p);
        const TBigInteger y = rhs.ModPow(p.Add(Int(1)).ShiftRight(2), p);  // p ≡ 3 (mod 4)
        if (y.Multiply(y).Modulo(p).IsEqual(rhs)) r = std::make_unique<TWireloCryptoECPointBI>(x, y);
    }
    ASSERT_TRUE(ec_->IsOnCurve(*r));
    auto minusG = G().Copy();
    ec_->NegatePoint(*minusG);
    TWireloCryptoECPointBI q;
    ec_->AddPoints(*r, *minusG, q);
    ec_->NormalizePoint(q);

    const TBigInteger rValue = r->X->Subtract(N());
    const TBytes digest = rValue.ToBytes(GetParam().byteLength);
    const TBytes rBytes = rValue.ToBytes();
    EXPECT_TRUE(ec_->VerifyDigest(digest, ectest::DerSignature(rBytes, rBytes), q));
    // Another r is no signature.
    const TBytes xBytes = rValue.Add(Int(1)).ToBytes();
    EXPECT_FALSE(ec_->VerifyDigest(digest, ectest::DerSignature(xBytes, rBytes), q));
}

TEST_P(EcJoint, OtherCurvesAndPointsTakeTheGeneralPath) {
    // The same curve size with another base point is not this curve's table.
    TWireloCryptoECParameters parameters = GetCurveParameters(GetParam().curve);
    const auto twoG = Times(G(), Int(2));
    parameters.Gx = twoG->X->ToString(16);
    parameters.Gy = twoG->Y->ToString(16);
    const auto other = TWireloCryptoCustomECCryptography::CreateFromParameters(parameters);
    const auto& bi = static_cast<const TWireloCryptoECCryptographyBI&>(*other);
    EXPECT_FALSE(NistJointSum(bi, Int(1), Int(1), G()).has_value());
    EXPECT_FALSE(NistJointVerify(bi, Int(1), Int(1), G(), Int(1)).has_value());
    // A coordinate outside the field is not taken either.
    TWireloCryptoECPointBI outside(ec_->P()->Add(Int(1)), Int(1));
    EXPECT_FALSE(NistJointVerify(*ec_, Int(1), Int(1), outside, Int(1)).has_value());
}

}  // namespace
}  // namespace quenvail::crypto
