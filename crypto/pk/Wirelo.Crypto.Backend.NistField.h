#pragma once
// Word arithmetic of the NIST curve code: numbers of w 32-bit words modulo an odd m, in
// Montgomery form (x·R mod m, R = 2^(32·w)). Every routine runs the same instructions
// whatever the values are: carries and borrows become masks and results are chosen by
// masks. The limb count w is public; the routines are templates over it so that the
// three curve sizes get loops of fixed length, while checks outside the hot loops pass
// it as a plain number.

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/pk/Wirelo.Crypto.Backend.Nist.h"

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

// The word arithmetic and the point formulas on it run without the sanitizers' checks:
// every index is a loop counter below the limb count, which CheckedLimbs holds to 8, 12
// or 17, and with the checks a scalar multiplication took about four times as long,
// more than the sanitizer build's tests can spend.
#define QV_NIST_UNSANITIZED __attribute__((no_sanitize("address", "undefined")))

namespace quenvail::crypto::nist {

// Zero-fills plain word objects (numbers, points, records, work areas) when the scope
// ends, also when an error passes.
template <typename... T>
class TWipeOnExit {
    static_assert((std::is_trivially_copyable_v<T> && ...), "only plain words are wiped");

public:
    explicit TWipeOnExit(T&... objects) : objects_(&objects...) {}
    ~TWipeOnExit() {
        std::apply([](auto*... object) { (SecureZero(object, sizeof *object), ...); }, objects_);
    }
    TWipeOnExit(const TWipeOnExit&) = delete;
    TWipeOnExit& operator=(const TWipeOnExit&) = delete;

private:
    std::tuple<T*...> objects_;
};

// The modulus of one record as the arithmetic sees it. TLimbs is a
// std::integral_constant carrying 8, 12 or 17, or a plain uint32_t.
template <typename TLimbs>
struct TNistField {
    TLimbs w;
    const uint32_t* m;
    uint32_t mPrime;      // -m^-1 mod 2^32
    const uint32_t* one;  // R mod m
};

// The limb count of a record filled by NistCurveParams or PrepareScalarField: 8, 12 or
// 17; any other count raises "Unsupported NIST elliptic curve".
[[nodiscard]] uint32_t CheckedLimbs(const NistCurveRecord& record);

// Calls body(field) with the record's limb count as a compile-time constant.
template <typename TBody>
decltype(auto) WithField(const NistCurveRecord& record, TBody&& body) {
    const auto make = [&record](auto w) {
        return TNistField<decltype(w)>{w, record.modulus.words, record.montConstant, record.one.words};
    };
    switch (CheckedLimbs(record)) {
        case 8: return body(make(std::integral_constant<uint32_t, 8>{}));
        case 12: return body(make(std::integral_constant<uint32_t, 12>{}));
        default: return body(make(std::integral_constant<uint32_t, 17>{}));
    }
}

// All ones when the word is zero, else zero.
QV_NIST_UNSANITIZED inline uint32_t ZeroWordMask(uint32_t v) { return ((v | (0u - v)) >> 31) - 1u; }

// r = a + b over w words; the carry out (0 or 1).
template <typename TLimbs>
QV_NIST_UNSANITIZED inline uint32_t AddWords(TLimbs w, uint32_t* r, const uint32_t* a, const uint32_t* b) {
    uint64_t carry = 0;
    for (uint32_t i = 0; i < uint32_t(w); ++i) {
        carry += uint64_t(a[i]) + b[i];
        r[i] = uint32_t(carry);
        carry >>= 32;
    }
    return uint32_t(carry);
}

// r = a - (b AND mask) over w words; the borrow out (0 or 1).
template <typename TLimbs>
QV_NIST_UNSANITIZED inline uint32_t SubWordsMasked(TLimbs w, uint32_t* r, const uint32_t* a, const uint32_t* b,
                                                   uint32_t mask) {
    uint32_t borrow = 0;
    for (uint32_t i = 0; i < uint32_t(w); ++i) {
        const uint64_t d = uint64_t(a[i]) - (b[i] & mask) - borrow;
        r[i] = uint32_t(d);
        borrow = uint32_t(d >> 63);
    }
    return borrow;
}

// The borrow of a - b (1 when a < b), without storing the difference.
template <typename TLimbs>
QV_NIST_UNSANITIZED inline uint32_t BorrowOf(TLimbs w, const uint32_t* a, const uint32_t* b) {
    uint32_t borrow = 0;
    for (uint32_t i = 0; i < uint32_t(w); ++i) borrow = uint32_t((uint64_t(a[i]) - b[i] - borrow) >> 63);
    return borrow;
}

// All ones when a < b.
template <typename TLimbs>
QV_NIST_UNSANITIZED inline uint32_t LessThanMask(TLimbs w, const uint32_t* a, const uint32_t* b) {
    return 0u - BorrowOf(w, a, b);
}

// All ones when every word is zero.
template <typename TLimbs>
QV_NIST_UNSANITIZED inline uint32_t IsZeroMask(TLimbs w, const uint32_t* a) {
    uint32_t acc = 0;
    for (uint32_t i = 0; i < uint32_t(w); ++i) acc |= a[i];
    return ZeroWordMask(acc);
}

// All ones when a = b.
template <typename TLimbs>
QV_NIST_UNSANITIZED inline uint32_t EqualMask(TLimbs w, const uint32_t* a, const uint32_t* b) {
    uint32_t acc = 0;
    for (uint32_t i = 0; i < uint32_t(w); ++i) acc |= a[i] ^ b[i];
    return ZeroWordMask(acc);
}

// r = b where the mask is all ones, r = a where it is zero; r may be a or b.
template <typename TLimbs>
QV_NIST_UNSANITIZED inline void SelectWords(TLimbs w, uint32_t* r, const uint32_t* a, const uint32_t* b,
                                            uint32_t mask) {
    for (uint32_t i = 0; i < uint32_t(w); ++i) r[i] = (a[i] & ~mask) | (b[i] & mask);
}

// r = a + b mod m for a, b < m; r may be a or b.
template <typename TLimbs>
QV_NIST_UNSANITIZED inline void ModAdd(const TNistField<TLimbs>& f, TNistNumber& r, const TNistNumber& a,
                                       const TNistNumber& b) {
    const uint32_t carry = AddWords(f.w, r.words, a.words, b.words);
    // The sum minus m unless that would go below zero (no carry and a borrow).
    const uint32_t keep = ~carry & BorrowOf(f.w, r.words, f.m) & 1u;
    SubWordsMasked(f.w, r.words, r.words, f.m, keep - 1u);
}

// r = a - b mod m for a, b < m; r may be a or b.
template <typename TLimbs>
QV_NIST_UNSANITIZED inline void ModSub(const TNistField<TLimbs>& f, TNistNumber& r, const TNistNumber& a,
                                       const TNistNumber& b) {
    const uint32_t borrow = SubWordsMasked(f.w, r.words, a.words, b.words, ~0u);
    const uint32_t mask = 0u - borrow;
    uint64_t carry = 0;
    for (uint32_t i = 0; i < uint32_t(f.w); ++i) {
        carry += uint64_t(r.words[i]) + (f.m[i] & mask);
        r.words[i] = uint32_t(carry);
        carry >>= 32;
    }
}

// r = a·b·R^-1 mod m for a, b < m: the full 2w-word product, then w reduction steps
// (u = t_i·m' mod 2^32, t += u·m shifted by i words, the carry running on into a top
// word), then one subtraction of m kept by mask. r may be a or b. One copy per limb
// count (not inlined): it is the inner loop of everything else.
template <typename TLimbs>
QV_NIST_UNSANITIZED __attribute__((noinline)) void MontMul(const TNistField<TLimbs>& f, TNistNumber& r,
                                                           const TNistNumber& a, const TNistNumber& b) {
    constexpr std::size_t AreaWords = 2 * MaxLimbs + 1;  // 140 bytes
    const uint32_t w = uint32_t(f.w);
    const uint32_t* x = a.words;
    const uint32_t* y = b.words;
    const uint32_t* m = f.m;
    uint32_t t[AreaWords];
    {
        uint64_t c = 0;
        const uint64_t x0 = x[0];
        for (uint32_t j = 0; j < w; ++j) {
            c += x0 * y[j];
            t[j] = uint32_t(c);
            c >>= 32;
        }
        t[w] = uint32_t(c);
    }
    for (uint32_t i = 1; i < w; ++i) {
        uint64_t c = 0;
        const uint64_t xi = x[i];
        uint32_t* ti = t + i;
        for (uint32_t j = 0; j < w; ++j) {
            c += ti[j] + xi * y[j];
            ti[j] = uint32_t(c);
            c >>= 32;
        }
        ti[w] = uint32_t(c);
    }
    uint32_t top = 0;
    for (uint32_t i = 0; i < w; ++i) {
        const uint64_t u = uint32_t(t[i] * f.mPrime);
        uint32_t* ti = t + i;
        uint64_t c = 0;
        for (uint32_t j = 0; j < w; ++j) {
            c += ti[j] + u * m[j];
            ti[j] = uint32_t(c);
            c >>= 32;
        }
        c += uint64_t(ti[w]) + top;
        ti[w] = uint32_t(c);
        top = uint32_t(c >> 32);
    }
    // The value (top word, then t_w..t_2w-1) is below 2m: subtract m when the top word is
    // set or m fits.
    const uint32_t subtract = 0u - (top | (BorrowOf(f.w, t + w, m) ^ 1u));
    SubWordsMasked(f.w, r.words, t + w, m, subtract);
    SecureZero(t, sizeof t);
}

// r = x·R mod m for x < m, by 32·w doublings.
template <typename TLimbs>
QV_NIST_UNSANITIZED inline void ToMontgomery(const TNistField<TLimbs>& f, TNistNumber& r, const TNistNumber& x) {
    r = x;
    for (uint32_t i = 0; i < 32 * uint32_t(f.w); ++i) ModAdd(f, r, r, r);
}

// r = x·R^-1 mod m: the plain number of a Montgomery form.
template <typename TLimbs>
QV_NIST_UNSANITIZED inline void FromMontgomery(const TNistField<TLimbs>& f, TNistNumber& r, const TNistNumber& x) {
    const TNistNumber plainOne{{1}};
    MontMul(f, r, x, plainOne);
}

// r = x^(m-2) mod m, the inverse of x for a prime m (0 for 0), in Montgomery form: one
// square and one multiplication for each of the 32·w bits of m - 2.
template <typename TLimbs>
QV_NIST_UNSANITIZED inline void MontInvert(const TNistField<TLimbs>& f, TNistNumber& r, const TNistNumber& x) {
    TNistNumber exponent{}, acc{}, product{};
    const TWipeOnExit wipe(exponent, acc, product);
    const TNistNumber two{{2}};
    SubWordsMasked(f.w, exponent.words, f.m, two.words, ~0u);
    for (uint32_t i = 0; i < uint32_t(f.w); ++i) acc.words[i] = f.one[i];
    for (uint32_t bit = 32 * uint32_t(f.w); bit-- > 0;) {
        MontMul(f, acc, acc, acc);
        MontMul(f, product, acc, x);
        const uint32_t take = 0u - ((exponent.words[bit / 32] >> (bit % 32)) & 1u);
        SelectWords(f.w, acc.words, acc.words, product.words, take);
    }
    r = acc;
}

// Record-level forms of the steps above for code outside the hot loops.
void MontMul(const NistCurveRecord& record, TNistNumber& r, const TNistNumber& a, const TNistNumber& b);
void ModAdd(const NistCurveRecord& record, TNistNumber& r, const TNistNumber& a, const TNistNumber& b);
void ToMontgomery(const NistCurveRecord& record, TNistNumber& r, const TNistNumber& x);
void FromMontgomery(const NistCurveRecord& record, TNistNumber& r, const TNistNumber& x);
void MontInvert(const NistCurveRecord& record, TNistNumber& r, const TNistNumber& x);

// Big-endian bytes (at most 4·MaxLimbs) into a zeroed number, and the low `count` bytes
// of a number out big-endian.
void BytesToNumber(const uint8_t* bytes, std::size_t count, TNistNumber& number);
void NumberToBytes(const TNistNumber& number, std::size_t count, uint8_t* bytes);
// The bit length of a public number.
[[nodiscard]] uint32_t BitLength(const TNistNumber& number);

}  // namespace quenvail::crypto::nist
