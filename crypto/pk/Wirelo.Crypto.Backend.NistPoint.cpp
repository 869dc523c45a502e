// Point arithmetic on y² = x³ - 3x + b in Jacobian coordinates, the checks of private
// keys and peer points, and the conversion back to affine coordinates.

#include "crypto/pk/Wirelo.Crypto.Backend.NistPoint.h"

#include "crypto/Wirelo.Crypto.Declassify.h"
#include "crypto/pk/Wirelo.Crypto.Backend.NistField.h"

#include <string>

namespace quenvail::crypto::nist {
namespace {

// out = 2p with a = -3 built in (dbl-2001-b); out may be p. Z = 0 stays Z = 0.
template <typename TLimbs>
QV_NIST_UNSANITIZED void PointDouble(const TNistField<TLimbs>& f, TNistPoint& out, const TNistPoint& p) {
    struct {
        TNistNumber delta, gamma, beta, alpha, t;
    } v{};
    const TWipeOnExit wipe(v);
    MontMul(f, v.delta, p.z, p.z);
    MontMul(f, v.gamma, p.y, p.y);
    MontMul(f, v.beta, p.x, v.gamma);
    // alpha = 3·(X - delta)·(X + delta)
    ModSub(f, v.t, p.x, v.delta);
    ModAdd(f, v.alpha, p.x, v.delta);
    MontMul(f, v.alpha, v.t, v.alpha);
    ModAdd(f, v.t, v.alpha, v.alpha);
    ModAdd(f, v.alpha, v.t, v.alpha);
    // Z3 = (Y + Z)² - gamma - delta, before out (which may be p) is written
    ModAdd(f, v.t, p.y, p.z);
    MontMul(f, v.t, v.t, v.t);
    ModSub(f, v.t, v.t, v.gamma);
    ModSub(f, out.z, v.t, v.delta);
    // X3 = alpha² - 8·beta
    ModAdd(f, v.beta, v.beta, v.beta);
    ModAdd(f, v.beta, v.beta, v.beta);
    MontMul(f, v.t, v.alpha, v.alpha);
    ModSub(f, v.t, v.t, v.beta);
    ModSub(f, out.x, v.t, v.beta);
    // Y3 = alpha·(4·beta - X3) - 8·gamma²
    ModSub(f, v.beta, v.beta, out.x);
    MontMul(f, v.beta, v.alpha, v.beta);
    MontMul(f, v.gamma, v.gamma, v.gamma);
    ModAdd(f, v.gamma, v.gamma, v.gamma);
    ModAdd(f, v.gamma, v.gamma, v.gamma);
    ModAdd(f, v.gamma, v.gamma, v.gamma);
    ModSub(f, out.y, v.beta, v.gamma);
}

// out = p1 + p2 for any two points: the general sum and the doubling of p1 are both
// computed, and masks pick the doubling (p1 = p2), infinity (p1 = -p2), p2 (p1 at
// infinity) or p1 (p2 at infinity). out may be p1 or p2.
template <typename TLimbs>
QV_NIST_UNSANITIZED void PointAdd(const TNistField<TLimbs>& f, TNistPoint& out, const TNistPoint& p1,
                                  const TNistPoint& p2) {
    struct {
        TNistNumber z1z1, z2z2, u1, u2, s1, s2, h, r, hh, hhh, v;
        TNistPoint sum, twice, infinity;
    } t{};
    const TWipeOnExit wipe(t);
    MontMul(f, t.z1z1, p1.z, p1.z);
    MontMul(f, t.z2z2, p2.z, p2.z);
    MontMul(f, t.u1, p1.x, t.z2z2);
    MontMul(f, t.u2, p2.x, t.z1z1);
    MontMul(f, t.s1, p1.y, p2.z);
    MontMul(f, t.s1, t.s1, t.z2z2);
    MontMul(f, t.s2, p2.y, p1.z);
    MontMul(f, t.s2, t.s2, t.z1z1);
    ModSub(f, t.h, t.u2, t.u1);
    ModSub(f, t.r, t.s2, t.s1);
    MontMul(f, t.hh, t.h, t.h);
    MontMul(f, t.hhh, t.h, t.hh);
    MontMul(f, t.v, t.u1, t.hh);
    // X3 = r² - H³ - 2·U1·H²
    MontMul(f, t.sum.x, t.r, t.r);
    ModSub(f, t.sum.x, t.sum.x, t.hhh);
    ModSub(f, t.sum.x, t.sum.x, t.v);
    ModSub(f, t.sum.x, t.sum.x, t.v);
    // Y3 = r·(U1·H² - X3) - S1·H³
    ModSub(f, t.sum.y, t.v, t.sum.x);
    MontMul(f, t.sum.y, t.r, t.sum.y);
    MontMul(f, t.s1, t.s1, t.hhh);
    ModSub(f, t.sum.y, t.sum.y, t.s1);
    // Z3 = Z1·Z2·H
    MontMul(f, t.sum.z, p1.z, p2.z);
    MontMul(f, t.sum.z, t.sum.z, t.h);
    PointDouble(f, t.twice, p1);
    for (uint32_t i = 0; i < uint32_t(f.w); ++i) t.infinity.y.words[i] = f.one[i];

    const uint32_t hZero = IsZeroMask(f.w, t.h.words);
    const uint32_t rZero = IsZeroMask(f.w, t.r.words);
    const uint32_t takeTwice = hZero & rZero;
    const uint32_t takeInfinity = hZero & ~rZero;
    const uint32_t takeP2 = IsZeroMask(f.w, p1.z.words);
    const uint32_t takeP1 = IsZeroMask(f.w, p2.z.words);
    for (TNistNumber TNistPoint::*c : {&TNistPoint::x, &TNistPoint::y, &TNistPoint::z}) {
        // Word by word, so that out may share storage with p1 or p2.
        for (uint32_t i = 0; i < uint32_t(f.w); ++i) {
            uint32_t word = (t.sum.*c).words[i];
            word = (word & ~takeTwice) | ((t.twice.*c).words[i] & takeTwice);
            word = (word & ~takeInfinity) | ((t.infinity.*c).words[i] & takeInfinity);
            word = (word & ~takeP2) | ((p2.*c).words[i] & takeP2);
            word = (word & ~takeP1) | ((p1.*c).words[i] & takeP1);
            (out.*c).words[i] = word;
        }
    }
}

template <typename TLimbs>
QV_NIST_UNSANITIZED void SelectPoint(TLimbs w, TNistPoint& r, const TNistPoint& a, const TNistPoint& b, uint32_t mask) {
    SelectWords(w, r.x.words, a.x.words, b.x.words, mask);
    SelectWords(w, r.y.words, a.y.words, b.y.words, mask);
    SelectWords(w, r.z.words, a.z.words, b.z.words, mask);
}

// Left to right over every bit: R = 2R, then R + P kept where the bit is set.
template <typename TLimbs>
QV_NIST_UNSANITIZED void ScalarMultiplyIn(const TNistField<TLimbs>& f, const TNistPoint& p, const uint8_t* scalar,
                                          uint32_t length, TNistPoint& result) {
    struct {
        TNistPoint r, twice, sum;
    } v{};
    const TWipeOnExit wipe(v);
    for (uint32_t i = 0; i < uint32_t(f.w); ++i) v.r.y.words[i] = f.one[i];
    for (uint32_t i = 0; i < length; ++i) {
        for (uint32_t bit = 8; bit-- > 0;) {
            PointDouble(f, v.twice, v.r);
            PointAdd(f, v.sum, v.twice, p);
            const uint32_t take = 0u - ((uint32_t(scalar[i]) >> bit) & 1u);
            SelectPoint(f.w, v.r, v.twice, v.sum, take);
        }
    }
    result = v.r;
}

// All ones when y² = x³ - 3x + b for Montgomery-form x and y.
template <typename TLimbs>
QV_NIST_UNSANITIZED uint32_t MontIsOnCurve(const TNistField<TLimbs>& f, const TNistNumber& b, const TNistNumber& x,
                                           const TNistNumber& y) {
    struct {
        TNistNumber left, right, t;
    } v{};
    const TWipeOnExit wipe(v);
    MontMul(f, v.left, y, y);
    MontMul(f, v.right, x, x);
    MontMul(f, v.right, v.right, x);
    ModAdd(f, v.t, x, x);
    ModAdd(f, v.t, v.t, x);
    ModSub(f, v.right, v.right, v.t);
    ModAdd(f, v.right, v.right, b);
    return EqualMask(f.w, v.left.words, v.right.words);
}

}  // namespace

void LoadCurveForKey(TWireloCryptoCurve curve, const TBytes& privateKey, NistCurveRecord& record) {
    NistCurveParams(curve, record);
    PrepareCurve(record);
    CheckPrivateKey(record, privateKey);
}

TNistPoint BasePoint(const NistCurveRecord& curve) { return TNistPoint{curve.gx, curve.gy, curve.one}; }

void ScalarMultiply(const NistCurveRecord& curve, const TNistPoint& point, const uint8_t* scalar, TNistPoint& result) {
    WithField(curve, [&](const auto& f) { ScalarMultiplyIn(f, point, scalar, curve.byteLength, result); });
}

void RequireFinite(const NistCurveRecord& curve, const TNistPoint& point, const char* message) {
    // The one place where a result at infinity is made public: the caller refuses it.
    const uint32_t infinite = Declassify(IsZeroMask(CheckedLimbs(curve), point.z.words));
    if (infinite != 0) throw EWireloCryptoError(message);
}

void ToAffine(const NistCurveRecord& curve, const TNistPoint& point, TNistNumber& x, TNistNumber& y) {
    struct {
        TNistNumber zInv, zInv2, zInv3;
    } v{};
    const TWipeOnExit wipe(v);
    WithField(curve, [&](const auto& f) {
        MontInvert(f, v.zInv, point.z);
        MontMul(f, v.zInv2, v.zInv, v.zInv);
        MontMul(f, v.zInv3, v.zInv2, v.zInv);
        MontMul(f, x, point.x, v.zInv2);
        MontMul(f, y, point.y, v.zInv3);
        FromMontgomery(f, x, x);
        FromMontgomery(f, y, y);
    });
}

void MultiplyToAffine(const NistCurveRecord& curve, const TNistPoint& point, const uint8_t* scalar,
                      const char* infinityMessage, TNistNumber& x, TNistNumber& y) {
    TNistPoint product{};
    const TWipeOnExit wipe(product);
    ScalarMultiply(curve, point, scalar, product);
    RequireFinite(curve, product, infinityMessage);
    ToAffine(curve, product, x, y);
}

void CheckPrivateKey(const NistCurveRecord& curve, const TBytes& key) {
    if (key.size() != curve.byteLength)
        throw EWireloCryptoError("EC private key must be " + std::to_string(curve.byteLength) + " bytes");
    TNistNumber d{};
    const TWipeOnExit wipe(d);
    BytesToNumber(key.data(), key.size(), d);
    const uint32_t w = CheckedLimbs(curve);
    // The one place where the range verdict of a private key is made public: a key
    // outside 1..n-1 is refused.
    const uint32_t inRange = Declassify(~IsZeroMask(w, d.words) & LessThanMask(w, d.words, curve.order.words));
    if (inRange == 0) throw EWireloCryptoError("EC private key is outside the valid range");
}

void DecodePublicKey(const NistCurveRecord& curve, const TBytes& bytes, TNistPoint& point) {
    const std::size_t length = curve.byteLength;
    if (bytes.size() != 2 * length + 1 || bytes[0] != 0x04)
        throw EWireloCryptoError("EC public key must be an uncompressed point");
    TNistPoint q{};
    const TWipeOnExit wipe(q);
    BytesToNumber(bytes.data() + 1, length, q.x);
    BytesToNumber(bytes.data() + 1 + length, length, q.y);
    const uint32_t w = CheckedLimbs(curve);
    // The one place where the field verdict of a peer point is made public (the point is
    // public anyway): coordinates of p or more are refused.
    const uint32_t inField =
        Declassify(LessThanMask(w, q.x.words, curve.modulus.words) & LessThanMask(w, q.y.words, curve.modulus.words));
    if (inField == 0) throw EWireloCryptoError("EC public key coordinates are outside the field");
    const uint32_t onCurve = WithField(curve, [&](const auto& f) {
        ToMontgomery(f, q.x, q.x);
        ToMontgomery(f, q.y, q.y);
        q.z = curve.one;
        return MontIsOnCurve(f, curve.b, q.x, q.y);
    });
    // The one place where the curve verdict of a peer point is made public.
    if (Declassify(onCurve) == 0) throw EWireloCryptoError("EC public key is not on the selected curve");
    point = q;
}

}  // namespace quenvail::crypto::nist
