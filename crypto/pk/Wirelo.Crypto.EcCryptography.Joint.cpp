// The joint sum u1·G + u2·Q of ECDSA verification on P-256 and P-384 with fixed-size field
// arithmetic; see the header for the shape of the computation.

#include "crypto/pk/Wirelo.Crypto.EcCryptography.Joint.h"

#include "crypto/pk/Wirelo.Crypto.EcCryptography.NistField.h"
#include "crypto/pk/Wirelo.Crypto.NistCurveTexts.h"

#include <algorithm>
#include <cstdlib>

namespace quenvail::crypto {

namespace {

using namespace nistfield;

// G's table holds the odd multiples G, 3G, … of a width-7 window (32 affine points, made
// once); Q's those of a width-5 window (8 Jacobian points, made per verification, where a
// wider window would cost more to build than it saves).
constexpr int kGeneratorWindow = 7;
constexpr int kPointWindow = 5;

template <class C>
struct TJacobian {
    typename TField<C>::TElement X{}, Y{}, Z{};
    bool Infinity = true;
};

template <class C>
struct TCurve {
    using F = TField<C>;
    using E = typename F::TElement;

    static E Times2(const E& a) { return F::Add(a, a); }

    // 2·P for a = -3 (3M + 5S): delta = Z², gamma = Y², beta = X·gamma,
    // alpha = 3·(X - delta)·(X + delta).
    static TJacobian<C> Double(const TJacobian<C>& p) {
        if (p.Infinity || F::IsZero(p.Y)) return {};
        const E delta = F::Square(p.Z);
        const E gamma = F::Square(p.Y);
        const E beta = F::Multiply(p.X, gamma);
        const E t = F::Multiply(F::Subtract(p.X, delta), F::Add(p.X, delta));
        const E alpha = F::Add(Times2(t), t);
        const E beta4 = Times2(Times2(beta));
        TJacobian<C> r;
        r.Infinity = false;
        r.X = F::Subtract(F::Square(alpha), Times2(beta4));
        r.Z = F::Subtract(F::Subtract(F::Square(F::Add(p.Y, p.Z)), gamma), delta);
        const E gamma2 = F::Square(gamma);
        r.Y = F::Subtract(F::Multiply(alpha, F::Subtract(beta4, r.X)), Times2(Times2(Times2(gamma2))));
        return r;
    }

    // P1 + P2, where P2 = (x2, y2, z2) is never at infinity; a null z2 means Z2 = 1, which
    // saves the multiplications by it. Equal points are doubled, opposite ones give
    // infinity.
    static TJacobian<C> Add(const TJacobian<C>& p1, const E& x2, const E& y2, const E* z2) {
        if (p1.Infinity) {
            TJacobian<C> r{x2, y2, {}, false};
            if (z2 != nullptr) {
                r.Z = *z2;
            } else {
                r.Z[0] = 1;
            }
            return r;
        }
        const E z1z1 = F::Square(p1.Z);
        const E u2 = F::Multiply(x2, z1z1);
        const E s2 = F::Multiply(y2, F::Multiply(p1.Z, z1z1));
        E u1 = p1.X, s1 = p1.Y;
        if (z2 != nullptr) {
            const E z2z2 = F::Square(*z2);
            u1 = F::Multiply(p1.X, z2z2);
            s1 = F::Multiply(p1.Y, F::Multiply(*z2, z2z2));
        }
        const E h = F::Subtract(u2, u1);
        const E rr = F::Subtract(s2, s1);
        if (F::IsZero(h)) return F::IsZero(rr) ? Double(p1) : TJacobian<C>{};
        const E hh = F::Square(h);
        const E hhh = F::Multiply(h, hh);
        const E v = F::Multiply(u1, hh);
        TJacobian<C> r;
        r.Infinity = false;
        r.X = F::Subtract(F::Subtract(F::Square(rr), hhh), Times2(v));
        r.Y = F::Subtract(F::Multiply(rr, F::Subtract(v, r.X)), F::Multiply(s1, hhh));
        r.Z = F::Multiply(p1.Z, h);
        if (z2 != nullptr) r.Z = F::Multiply(r.Z, *z2);
        return r;
    }

    static TJacobian<C> Affine(const E& x, const E& y) {
        TJacobian<C> p{x, y, {}, false};
        p.Z[0] = 1;
        return p;
    }

    // P, 3P, 5P, … (count entries) in Jacobian coordinates.
    static void OddMultiples(const TJacobian<C>& p, TJacobian<C>* out, std::size_t count) {
        const TJacobian<C> twice = Double(p);
        out[0] = p;
        for (std::size_t i = 1; i < count; ++i) out[i] = Add(twice, out[i - 1].X, out[i - 1].Y, &out[i - 1].Z);
    }

    // (X/Z², Y/Z³).
    static std::pair<E, E> ToAffine(const TJacobian<C>& p) {
        const E zInverse = F::Invert(p.Z);
        const E z2 = F::Square(zInverse);
        return {F::Multiply(p.X, z2), F::Multiply(p.Y, F::Multiply(z2, zInverse))};
    }
};

// Width-w non-adjacent form of k (least significant digit first): odd digits in
// -(2^(w-1) - 1) … 2^(w-1) - 1, at least w - 1 zeros after each. Returns the count.
template <std::size_t N>
int WnafOf(const TLimbs<N>& scalar, int width, int8_t* digits) {
    std::array<uint64_t, N + 1> k{};
    for (std::size_t i = 0; i < N; ++i) k[i] = scalar[i];
    const int64_t full = int64_t(1) << width, half = full / 2;
    int count = 0;
    const auto nonZero = [&k] {
        for (uint64_t limb : k)
            if (limb != 0) return true;
        return false;
    };
    while (nonZero()) {
        int64_t digit = 0;
        if (k[0] & 1) {
            digit = int64_t(k[0] & uint64_t(full - 1));
            if (digit >= half) digit -= full;
            // k -= digit: a negative digit adds, a positive one subtracts, carrying along.
            if (digit > 0) {
                uint64_t borrow = uint64_t(digit);
                for (std::size_t i = 0; i < k.size() && borrow != 0; ++i) {
                    const uint64_t before = k[i];
                    k[i] -= borrow;
                    borrow = before < borrow ? 1 : 0;
                }
            } else {
                uint64_t carry = uint64_t(-digit);
                for (std::size_t i = 0; i < k.size() && carry != 0; ++i) {
                    k[i] += carry;
                    carry = k[i] < carry ? 1 : 0;
                }
            }
        }
        digits[count++] = int8_t(digit);
        for (std::size_t i = 0; i + 1 < k.size(); ++i) k[i] = (k[i] >> 1) | (k[i + 1] << 63);
        k.back() >>= 1;
    }
    return count;
}

template <class C>
struct TGeneratorTable {
    using E = typename TField<C>::TElement;
    E Gx{}, Gy{};
    std::array<std::pair<E, E>, std::size_t(1) << (kGeneratorWindow - 2)> Odd;  // affine
};

template <class C>
TGeneratorTable<C> BuildGeneratorTable(const TNistCurveTexts& texts) {
    using F = TField<C>;
    TGeneratorTable<C> table;
    if (!F::FromInteger(TBigInteger::CreateFromText(texts.gx, 16), table.Gx) ||
        !F::FromInteger(TBigInteger::CreateFromText(texts.gy, 16), table.Gy))
        throw EWireloCryptoError(TWireloCryptoErrorCode::seEcNotInitialized);
    std::array<TJacobian<C>, std::size_t(1) << (kGeneratorWindow - 2)> odd;
    TCurve<C>::OddMultiples(TCurve<C>::Affine(table.Gx, table.Gy), odd.data(), odd.size());
    for (std::size_t i = 0; i < odd.size(); ++i) table.Odd[i] = TCurve<C>::ToAffine(odd[i]);
    return table;
}

// Made on first use, once per curve (the initialisation of a function's static is
// thread-safe), and only read after.
template <class C>
const TGeneratorTable<C>& GeneratorTable();
template <>
const TGeneratorTable<TP256>& GeneratorTable<TP256>() {
    static const TGeneratorTable<TP256> table = BuildGeneratorTable<TP256>(NistP256Texts);
    return table;
}
template <>
const TGeneratorTable<TP384>& GeneratorTable<TP384>() {
    static const TGeneratorTable<TP384> table = BuildGeneratorTable<TP384>(NistP384Texts);
    return table;
}

// The curve object is this one with its standard base point: same p, a = p - 3, same G.
template <class C>
bool IsCurve(const TWireloCryptoECCryptographyBI& curve) {
    using F = TField<C>;
    typename F::TElement p, a, gx, gy;
    const TWireloCryptoECPointBI* g = curve.G();
    if (curve.P() == nullptr || curve.A() == nullptr || g == nullptr || !g->X || !g->Y) return false;
    if (!F::ToLimbs(*curve.P(), p) || p != C::P) return false;
    typename F::TElement three{};
    three[0] = 3;
    if (!F::FromInteger(*curve.A(), a) || a != F::Negate(three)) return false;
    const TGeneratorTable<C>& table = GeneratorTable<C>();
    return F::FromInteger(*g->X, gx) && F::FromInteger(*g->Y, gy) && gx == table.Gx && gy == table.Gy;
}

// u1·G + u2·Q: one run of doublings from the top digit down, adding G's and Q's odd
// multiples (negated for negative digits) where their digits are non-zero.
template <class C>
TJacobian<C> JointSum(const typename TField<C>::TElement& u1, const typename TField<C>::TElement& u2,
                      const typename TField<C>::TElement& qx, const typename TField<C>::TElement& qy) {
    using F = TField<C>;
    constexpr std::size_t kMaxDigits = 64 * C::Limbs + 1;
    int8_t d1[kMaxDigits], d2[kMaxDigits];
    const int n1 = WnafOf(u1, kGeneratorWindow, d1);
    const int n2 = WnafOf(u2, kPointWindow, d2);
    const TGeneratorTable<C>& g = GeneratorTable<C>();
    std::array<TJacobian<C>, std::size_t(1) << (kPointWindow - 2)> q;
    TCurve<C>::OddMultiples(TCurve<C>::Affine(qx, qy), q.data(), q.size());

    TJacobian<C> r;
    for (int i = std::max(n1, n2) - 1; i >= 0; --i) {
        r = TCurve<C>::Double(r);
        if (i < n1 && d1[i] != 0) {
            const auto& [x, y] = g.Odd[std::size_t(std::abs(d1[i]) / 2)];
            r = TCurve<C>::Add(r, x, d1[i] > 0 ? y : F::Negate(y), nullptr);
        }
        if (i < n2 && d2[i] != 0) {
            const TJacobian<C>& entry = q[std::size_t(std::abs(d2[i]) / 2)];
            r = TCurve<C>::Add(r, entry.X, d2[i] > 0 ? entry.Y : F::Negate(entry.Y), &entry.Z);
        }
    }
    return r;
}

// Both scalars as limbs (they lie below n, hence below p on both curves) and Q's
// coordinates as field elements; false when any does not fit.
template <class C>
bool JointInputs(const TBigInteger& u1, const TBigInteger& u2, const TWireloCryptoECPointBI& q,
                 std::array<typename TField<C>::TElement, 4>& out) {
    using F = TField<C>;
    return q.X && q.Y && F::ToLimbs(u1, out[0]) && F::ToLimbs(u2, out[1]) && F::FromInteger(*q.X, out[2]) &&
           F::FromInteger(*q.Y, out[3]);
}

template <class C>
std::optional<bool> VerifyOn(const TWireloCryptoECCryptographyBI& curve, const TBigInteger& u1, const TBigInteger& u2,
                             const TWireloCryptoECPointBI& q, const TBigInteger& r) {
    using F = TField<C>;
    std::array<typename F::TElement, 4> in;
    if (!IsCurve<C>(curve) || curve.N() == nullptr || !JointInputs<C>(u1, u2, q, in)) return std::nullopt;
    const TJacobian<C> sum = JointSum<C>(in[0], in[1], in[2], in[3]);
    if (sum.Infinity) return false;
    // x = X/Z² reduced mod n equals r when X = r·Z², or X = (r + n)·Z² where r + n is
    // still a field element (x lies below p, which is above n but below 2n).
    const typename F::TElement zz = F::Square(sum.Z);
    typename F::TElement candidate;
    if (!F::FromInteger(r, candidate)) return false;
    if (F::Multiply(candidate, zz) == sum.X) return true;
    return F::FromInteger(r.Add(*curve.N()), candidate) && F::Multiply(candidate, zz) == sum.X;
}

template <class C>
std::optional<std::pair<TBigInteger, TBigInteger>> SumOn(const TWireloCryptoECCryptographyBI& curve,
                                                         const TBigInteger& u1, const TBigInteger& u2,
                                                         const TWireloCryptoECPointBI& q) {
    using F = TField<C>;
    std::array<typename F::TElement, 4> in;
    if (!IsCurve<C>(curve) || !JointInputs<C>(u1, u2, q, in)) return std::nullopt;
    const TJacobian<C> sum = JointSum<C>(in[0], in[1], in[2], in[3]);
    if (sum.Infinity) return std::nullopt;
    const auto [x, y] = TCurve<C>::ToAffine(sum);
    return std::pair{F::ToInteger(x), F::ToInteger(y)};
}

}  // namespace

std::optional<bool> NistJointVerify(const TWireloCryptoECCryptographyBI& curve, const TBigInteger& u1,
                                    const TBigInteger& u2, const TWireloCryptoECPointBI& q, const TBigInteger& r) {
    switch (curve.ByteLength()) {
        case TP256::ByteLength: return VerifyOn<TP256>(curve, u1, u2, q, r);
        case TP384::ByteLength: return VerifyOn<TP384>(curve, u1, u2, q, r);
        default: return std::nullopt;
    }
}

std::optional<std::pair<TBigInteger, TBigInteger>> NistJointSum(const TWireloCryptoECCryptographyBI& curve,
                                                                const TBigInteger& u1, const TBigInteger& u2,
                                                                const TWireloCryptoECPointBI& q) {
    switch (curve.ByteLength()) {
        case TP256::ByteLength: return SumOn<TP256>(curve, u1, u2, q);
        case TP384::ByteLength: return SumOn<TP384>(curve, u1, u2, q);
        default: return std::nullopt;
    }
}

}  // namespace quenvail::crypto
