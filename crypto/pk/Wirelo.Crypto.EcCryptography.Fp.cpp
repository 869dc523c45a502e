// Point arithmetic over a prime field in Jacobian coordinates (IEEE 1363 A.10.4 and
// A.10.5), on big integers reduced by the prime's Barrett context. Variable-time.

#include "crypto/pk/Wirelo.Crypto.EcCryptography.h"

namespace quenvail::crypto {
namespace {

using Code = TWireloCryptoErrorCode;

// Arithmetic on residues 0 … p-1.
class TFieldOps {
public:
    // Keeps a reference, not a copy, so p must outlive the object; the methods below build one on
    // the stack per call. Mul, Add and Sub expect operands already in 0 … p-1.
    explicit TFieldOps(const TBigInteger& p) : p_(p) {}

    TBigInteger Mul(const TBigInteger& a, const TBigInteger& b) const { return a.MultiplyMod(b, p_); }
    TBigInteger Sqr(const TBigInteger& a) const { return a.MultiplyMod(a, p_); }
    // Two residues sum to at most 2p - 2, so one subtraction is enough. With p = 23, 15 + 12 = 27
    // gives 4.
    TBigInteger Add(const TBigInteger& a, const TBigInteger& b) const {
        TBigInteger sum = a.Add(b);
        return sum.IsGreaterOrEqual(p_) ? sum.Subtract(p_) : std::move(sum);
    }
    TBigInteger Sub(const TBigInteger& a, const TBigInteger& b) const {
        // The difference lies in -(p-1) … p-1, so adding p once brings a negative one back into
        // range.
        TBigInteger difference = a.Subtract(b);
        return difference.IsNegative() ? difference.Add(p_) : std::move(difference);
    }
    TBigInteger Twice(const TBigInteger& a) const { return Add(a, a); }
    // a·2^n for small n, reduced once.
    TBigInteger Times2Power(const TBigInteger& a, int32_t n) const { return a.ShiftLeft(n).BarrettReduce(p_); }
    // a / 2: p is odd, so an odd a becomes even by adding p.
    TBigInteger Half(const TBigInteger& a) const { return a.IsOdd() ? a.Add(p_).ShiftRight(1) : a.ShiftRight(1); }
    // Any integer into 0 … p-1.
    TBigInteger Reduce(const TBigInteger& a) const { return a.Modulo(p_); }

private:
    const TBigInteger& p_;
};

// A missing coordinate is the caller's error, unlike a missing curve parameter, which CurveValue
// reports with its own code.
const TBigInteger& Coordinate(const std::unique_ptr<TBigInteger>& value) {
    if (!value) throw EWireloCryptoError(Code::seInvalidInputArgs);
    return *value;
}

// The curve's own values: absent only on a curve made without parameters.
const TBigInteger& CurveValue(const std::unique_ptr<TBigInteger>& value) {
    if (!value) throw EWireloCryptoError(Code::seEcNotInitialized);
    return *value;
}

// Replaces the three objects, which ends any reference to the old coordinates. Callers therefore
// finish their arithmetic first and call this last, which also lets the result be one of the input
// points.
void SetCoordinates(TWireloCryptoECPointBI& point, TBigInteger x, TBigInteger y, TBigInteger z) {
    point.X = std::make_unique<TBigInteger>(std::move(x));
    point.Y = std::make_unique<TBigInteger>(std::move(y));
    point.Z = std::make_unique<TBigInteger>(std::move(z));
}

void SetInfinity(TWireloCryptoECPointBI& point) {
    SetCoordinates(point, TBigInteger::CreateInt64(0), TBigInteger::CreateInt64(0), TBigInteger::CreateInt64(0));
}

}  // namespace

std::unique_ptr<TWireloCryptoCustomECCryptography> TWireloCryptoECCryptographyFp::NewInstance() {
    return std::make_unique<TWireloCryptoECCryptographyFp>();
}

// Has to run again whenever p_ or a_ changes: doubling relies on the two values cached here, not
// on a_ itself.
void TWireloCryptoECCryptographyFp::PrepareField() {
    if (!p_) throw EWireloCryptoError(Code::seEcNotInitialized);
    p_->PrepareBarrett();
    // Cleared first so that a curve without a_ keeps nothing from an earlier one.
    aModP_.reset();
    aIsMinusThree_ = false;
    if (a_) {
        aModP_ = std::make_unique<TBigInteger>(a_->Modulo(*p_));
        // Recognises a given as -3 or as p - 3. With p = 23 both reduce to 20, and 20 + 3 = 23.
        aIsMinusThree_ = aModP_->Add(TBigInteger::CreateInt64(3)).IsEqual(*p_);
    }
}

void TWireloCryptoECCryptographyFp::NegatePoint(TWireloCryptoECPointBI& point) {
    // Y = 0 is its own negative; subtracting it would store p, which is outside 0 … p-1.
    if (!point.Y || point.Y->IsZero() || point.IsInfinity()) return;
    // Only Y changes sign, whatever Z is, so no normalisation is needed. Y must already be below
    // p.
    point.Y = std::make_unique<TBigInteger>(CurveValue(p_).Subtract(*point.Y));
}

// Turns (X, Y, Z) into (X/Z², Y/Z³, 1) with a single inversion. For p = 23, (8, 16, 2) has 1/Z =
// 12 and 1/Z² = 6, giving (2, 2, 1).
void TWireloCryptoECCryptographyFp::NormalizePoint(TWireloCryptoECPointBI& point) {
    if (point.IsInfinity()) throw EWireloCryptoError(Code::sePointAtInfinity);
    if (point.IsAffine()) return;
    const TFieldOps f(CurveValue(p_));
    const TBigInteger zInverse = point.Z->ModInverse(*p_);
    const TBigInteger zInverse2 = f.Sqr(zInverse);
    TBigInteger x = f.Mul(Coordinate(point.X), zInverse2);
    TBigInteger y = f.Mul(f.Mul(Coordinate(point.Y), zInverse2), zInverse);
    SetCoordinates(point, std::move(x), std::move(y), TBigInteger::CreateInt64(1));
}

// Takes X and Y as affine coordinates and never looks at Z, so a Jacobian point must be normalised
// first. Missing curve parameters throw, while missing coordinates only give false.
bool TWireloCryptoECCryptographyFp::IsOnCurve(const TWireloCryptoECPointBI& point) {
    if (!p_ || !a_ || !b_) throw EWireloCryptoError("The EC curve is not initialized");
    if (!point.X || !point.Y) return false;
    const TFieldOps f(*p_);
    // Add and Sub correct by p just once, so everything is reduced beforehand. As a result x and x
    // + p get the same answer.
    const TBigInteger x = f.Reduce(*point.X);
    const TBigInteger y = f.Reduce(*point.Y);
    const TBigInteger a = f.Reduce(*a_);
    const TBigInteger b = f.Reduce(*b_);
    const TBigInteger right = f.Add(f.Mul(f.Add(f.Sqr(x), a), x), b);  // (x² + a)·x + b
    return f.Sqr(y).IsEqual(right);
}

void TWireloCryptoECCryptographyFp::DoublePoint(const TWireloCryptoECPointBI& point, TWireloCryptoECPointBI& result) {
    if (point.IsInfinity()) {
        SetInfinity(result);
        return;
    }
    const TFieldOps f(CurveValue(p_));
    const TBigInteger& x = Coordinate(point.X);
    const TBigInteger& y = Coordinate(point.Y);
    const TBigInteger& z = *point.Z;
    const bool affine = point.IsAffine();
    // M = 3X² + a·Z⁴ (3X² + a when Z = 1). With a = -3, as on the NIST curves, the same
    // value is 3·(X - Z²)·(X + Z²): one multiplication in place of three.
    TBigInteger m;
    // Affine points go to the other branch even when a = -3, since with Z = 1 it needs only one
    // squaring. Example for p = 23, X = 2, Z = 2: (2 - 4)·(2 + 4) gives 21·6 = 11, and three times
    // that is 10, the same as 3·4 - 3·16.
    if (!affine && aIsMinusThree_) {
        const TBigInteger z2 = f.Sqr(z);
        const TBigInteger product = f.Mul(f.Sub(x, z2), f.Add(x, z2));
        m = f.Add(f.Twice(product), product);
    } else {
        const TBigInteger x2 = f.Sqr(x);
        const TBigInteger& a = CurveValue(aModP_);
        const TBigInteger threeX2 = f.Add(f.Twice(x2), x2);
        m = affine ? f.Add(threeX2, a) : f.Add(threeX2, f.Mul(a, f.Sqr(f.Sqr(z))));
    }
    // Y = 0 has no branch of its own: it makes Z3 zero. Traced for p = 23, a = -3 and (2, 5, 1): M
    // = 9, Z3 = 10, S = 16, X3 = 12 - 9 = 3, T = 9, Y3 = 16; the affine x is 3/10² = 9.
    TBigInteger z3 = affine ? f.Twice(y) : f.Twice(f.Mul(y, z));
    const TBigInteger y2 = f.Sqr(y);
    const TBigInteger s = f.Times2Power(f.Mul(x, y2), 2);           // 4·X·Y²
    TBigInteger x3 = f.Sub(f.Sqr(m), f.Twice(s));                    // M² - 2S
    const TBigInteger t = f.Times2Power(f.Sqr(y2), 3);              // 8·Y⁴
    TBigInteger y3 = f.Sub(f.Mul(m, f.Sub(s, x3)), t);               // M·(S - X3) - T
    SetCoordinates(result, std::move(x3), std::move(y3), std::move(z3));
}

void TWireloCryptoECCryptographyFp::AddPoints(const TWireloCryptoECPointBI& p1, const TWireloCryptoECPointBI& p2,
                                              TWireloCryptoECPointBI& result) {
    // The addition formula cannot double, because equal points make W and so Z3 zero. This catches
    // the plain cases early; the same point under a different Z is found at the W test below.
    if (&p1 == &p2 || p1.IsEqual(&p2)) {
        DoublePoint(p1, result);
        return;
    }
    if (p1.IsInfinity()) {
        result.Assign(&p2);
        return;
    }
    if (p2.IsInfinity()) {
        result.Assign(&p1);
        return;
    }
    const TFieldOps f(CurveValue(p_));
    const TBigInteger& x1 = Coordinate(p1.X);
    const TBigInteger& y1 = Coordinate(p1.Y);
    const TBigInteger& z1 = *p1.Z;
    const TBigInteger& x2 = Coordinate(p2.X);
    const TBigInteger& y2 = Coordinate(p2.Y);
    const TBigInteger& z2 = *p2.Z;
    const bool z1One = p1.IsAffine();
    const bool z2One = p2.IsAffine();

    // U0 = X1·Z2², S0 = Y1·Z2³, U1 = X2·Z1², S1 = Y2·Z1³ (a factor Z = 1 skipped).
    TBigInteger u0 = TBigInteger::CreateCopy(x1), s0 = TBigInteger::CreateCopy(y1);
    if (!z2One) {
        const TBigInteger z2Squared = f.Sqr(z2);
        u0 = f.Mul(x1, z2Squared);
        s0 = f.Mul(y1, f.Mul(z2Squared, z2));
    }
    TBigInteger u1 = TBigInteger::CreateCopy(x2), s1 = TBigInteger::CreateCopy(y2);
    if (!z1One) {
        const TBigInteger z1Squared = f.Sqr(z1);
        u1 = f.Mul(x2, z1Squared);
        s1 = f.Mul(y2, f.Mul(z1Squared, z1));
    }
    const TBigInteger w = f.Sub(u0, u1);
    const TBigInteger r = f.Sub(s0, s1);
    // W = 0 means equal affine x, so the points are equal (R = 0) or opposite. For p = 23, (2, 5,
    // 1) and (8, 17, 2) are one point: U0 = U1 = 8 and S0 = S1 = 17, so it is doubled.
    if (w.IsZero()) {
        if (r.IsZero())
            DoublePoint(p1, result);
        else
            SetInfinity(result);
        return;
    }
    const TBigInteger t = f.Add(u0, u1);
    const TBigInteger m = f.Add(s0, s1);
    // A copy, because z3 is multiplied further while W² and W³ still need w.
    TBigInteger z3 = TBigInteger::CreateCopy(w);                    // Z1·Z2·W
    if (!z1One) z3 = f.Mul(z3, z1);
    if (!z2One) z3 = f.Mul(z3, z2);
    const TBigInteger w2 = f.Sqr(w);
    const TBigInteger tw2 = f.Mul(t, w2);
    TBigInteger x3 = f.Sub(f.Sqr(r), tw2);                          // R² - T·W²
    const TBigInteger v = f.Sub(tw2, f.Twice(x3));                  // T·W² - 2·X3
    const TBigInteger w3 = f.Mul(w2, w);
    // Halving is exact in the field: for p = 23 an odd 5 becomes (5 + 23) / 2 = 14, and 2·14 = 28
    // = 5.
    TBigInteger y3 = f.Half(f.Sub(f.Mul(v, r), f.Mul(m, w3)));     // (V·R - M·W³) / 2
    SetCoordinates(result, std::move(x3), std::move(y3), std::move(z3));
}

}  // namespace quenvail::crypto
