#pragma once
// Field arithmetic modulo the NIST primes of P-256 and P-384 for ECDSA verification:
// elements in fixed arrays of 64-bit limbs (least significant first), schoolbook products,
// and the fast reduction that each prime's generalised Mersenne form allows (FIPS 186-4
// appendix D.2): the 2N-limb product is cut into 32-bit words, and a few sums and
// differences of those words, each no longer than p, give the remainder up to a small
// multiple of p. No division anywhere. Variable time: verification handles public values
// only; secrets stay on the constant-time backend.

#include "crypto/pk/Wirelo.Crypto.BigInteger.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quenvail::crypto::nistfield {

template <std::size_t N>
using TLimbs = std::array<uint64_t, N>;

// Each curve: its limb count, its prime, and its reduction as terms of the product's
// 32-bit words. Term k adds Coefficient[k] times the number whose 32-bit word j (least
// significant first) is product word Word[k][j], or zero where Word[k][j] is -1. The
// terms are the standard's, written here least significant word first.
struct TP256 {
    static constexpr std::size_t Limbs = 4;
    static constexpr int32_t ByteLength = 32;
    static constexpr TLimbs<4> P = {0xFFFFFFFFFFFFFFFF, 0x00000000FFFFFFFF, 0x0000000000000000, 0xFFFFFFFF00000001};
    // s1 + 2s2 + 2s3 + s4 + s5 - s6 - s7 - s8 - s9 (FIPS 186-4 D.2.3).
    static constexpr int Terms = 9;
    static constexpr int8_t Coefficient[Terms] = {1, 2, 2, 1, 1, -1, -1, -1, -1};
    static constexpr int8_t Word[Terms][8] = {
        {0, 1, 2, 3, 4, 5, 6, 7},          {-1, -1, -1, 11, 12, 13, 14, 15}, {-1, -1, -1, 12, 13, 14, 15, -1},
        {8, 9, 10, -1, -1, -1, 14, 15},    {9, 10, 11, 13, 14, 15, 13, 8},    {11, 12, 13, -1, -1, -1, 8, 10},
        {12, 13, 14, 15, -1, -1, 9, 11},   {13, 14, 15, 8, 9, 10, -1, 12},    {14, 15, -1, 9, 10, 11, -1, 13},
    };
    // 2^256 mod p = 2^224 - 2^192 - 2^96 + 1, by 32-bit words.
    static constexpr int8_t Fold[8] = {1, 0, 0, -1, 0, 0, -1, 1};
};

struct TP384 {
    static constexpr std::size_t Limbs = 6;
    static constexpr int32_t ByteLength = 48;
    static constexpr TLimbs<6> P = {0x00000000FFFFFFFF, 0xFFFFFFFF00000000, 0xFFFFFFFFFFFFFFFE,
                                    0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF};
    // s1 + 2s2 + s3 + s4 + s5 + s6 + s7 - d1 - d2 - d3 (FIPS 186-4 D.2.4).
    static constexpr int Terms = 10;
    static constexpr int8_t Coefficient[Terms] = {1, 2, 1, 1, 1, 1, 1, -1, -1, -1};
    static constexpr int8_t Word[Terms][12] = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
        {-1, -1, -1, -1, 21, 22, 23, -1, -1, -1, -1, -1},
        {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23},
        {21, 22, 23, 12, 13, 14, 15, 16, 17, 18, 19, 20},
        {-1, 23, -1, 20, 12, 13, 14, 15, 16, 17, 18, 19},
        {-1, -1, -1, -1, 20, 21, 22, 23, -1, -1, -1, -1},
        {20, -1, -1, 21, 22, 23, -1, -1, -1, -1, -1, -1},
        {23, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22},
        {-1, 20, 21, 22, 23, -1, -1, -1, -1, -1, -1, -1},
        {-1, -1, -1, 23, 23, -1, -1, -1, -1, -1, -1, -1},
    };
    // 2^384 mod p = 2^128 + 2^96 - 2^32 + 1, by 32-bit words.
    static constexpr int8_t Fold[12] = {1, -1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0};
};

// Elements are always fully reduced (below p), so equality is equality of limbs.
template <class C>
class TField {
public:
    static constexpr std::size_t N = C::Limbs;
    using TElement = TLimbs<N>;
    using TWide = unsigned __int128;

    static bool IsZero(const TElement& a) {
        for (uint64_t limb : a)
            if (limb != 0) return false;
        return true;
    }

    static bool Less(const TElement& a, const TElement& b) {
        for (std::size_t i = N; i-- > 0;)
            if (a[i] != b[i]) return a[i] < b[i];
        return false;
    }

    static TElement Add(const TElement& a, const TElement& b) {
        TElement r;
        const uint64_t carry = AddTo(a, b, r);
        if (carry != 0 || !Less(r, C::P)) SubtractFrom(r, C::P, r);
        return r;
    }

    static TElement Subtract(const TElement& a, const TElement& b) {
        TElement r;
        if (SubtractFrom(a, b, r) != 0) AddTo(r, C::P, r);
        return r;
    }

    static TElement Negate(const TElement& a) { return IsZero(a) ? a : Subtract(TElement{}, a); }

    static TElement Multiply(const TElement& a, const TElement& b) {
        std::array<uint64_t, 2 * N> t{};
#pragma GCC unroll 8
        for (std::size_t i = 0; i < N; ++i) {
            TWide carry = 0;
#pragma GCC unroll 8
            for (std::size_t j = 0; j < N; ++j) {
                const TWide x = TWide(a[i]) * b[j] + t[i + j] + carry;
                t[i + j] = uint64_t(x);
                carry = x >> 64;
            }
            t[i + N] = uint64_t(carry);
        }
        return Reduce(t);
    }

    // a² with each cross product a[i]·a[j] (i < j) formed once and doubled: the most
    // frequent operation of a doubling, at about two thirds of a product's multiplies.
    static TElement Square(const TElement& a) {
        std::array<uint64_t, 2 * N> t{};
#pragma GCC unroll 8
        for (std::size_t i = 0; i + 1 < N; ++i) {
            TWide carry = 0;
#pragma GCC unroll 8
            for (std::size_t j = i + 1; j < N; ++j) {
                const TWide x = TWide(a[i]) * a[j] + t[i + j] + carry;
                t[i + j] = uint64_t(x);
                carry = x >> 64;
            }
            t[i + N] = uint64_t(carry);
        }
        uint64_t shifted = 0;
        for (uint64_t& limb : t) {
            const uint64_t top = limb >> 63;
            limb = (limb << 1) | shifted;
            shifted = top;
        }
        TWide carry = 0;
#pragma GCC unroll 8
        for (std::size_t i = 0; i < N; ++i) {
            const TWide square = TWide(a[i]) * a[i];
            const TWide low = TWide(t[2 * i]) + uint64_t(square) + carry;
            t[2 * i] = uint64_t(low);
            const TWide high = TWide(t[2 * i + 1]) + uint64_t(square >> 64) + (low >> 64);
            t[2 * i + 1] = uint64_t(high);
            carry = high >> 64;
        }
        return Reduce(t);
    }

    // a^(p-2) = a^-1 for a non-zero a. Used only where the cost does not matter (the
    // generator's table is built once per curve).
    static TElement Invert(const TElement& a) {
        TElement e = C::P;
        e[0] -= 2;  // no borrow: the low limb of both primes is odd and above 2
        TElement r{};
        r[0] = 1;
        for (std::size_t i = N; i-- > 0;)
            for (int bit = 63; bit >= 0; --bit) {
                r = Square(r);
                if ((e[i] >> bit) & 1) r = Multiply(r, a);
            }
        return r;
    }

    // A non-negative integer of at most 64·N bits; false for any other.
    static bool ToLimbs(const TBigInteger& value, TElement& out) {
        if (value.IsNegative() || value.BitLength() > int32_t(64 * N)) return false;
        const TBytes bytes = value.ToBytes(int32_t(8 * N));
        for (std::size_t i = 0; i < N; ++i) {
            uint64_t limb = 0;
            for (std::size_t k = 0; k < 8; ++k) limb = (limb << 8) | bytes[8 * (N - 1 - i) + k];
            out[i] = limb;
        }
        return true;
    }

    // A field element: an integer in 0 … p-1; false for any other.
    static bool FromInteger(const TBigInteger& value, TElement& out) { return ToLimbs(value, out) && Less(out, C::P); }

    static TBigInteger ToInteger(const TElement& a) {
        TBytes bytes(8 * N);
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t k = 0; k < 8; ++k) bytes[8 * (N - 1 - i) + k] = uint8_t(a[i] >> (56 - 8 * k));
        return TBigInteger::CreateFromBytes(bytes);
    }

    // The remainder of a 2N-limb number modulo p.
    static TElement Reduce(const std::array<uint64_t, 2 * N>& t) {
        // Word i of the product, read where it is used (which keeps it in registers).
        const auto c = [&t](std::size_t i) { return int64_t(uint32_t(t[i / 2] >> (32 * (i % 2)))); };
        // Each word's sum stays far inside 64 bits (ten terms of at most 2·2^32); two of
        // them at a time make a limb, and the carry between limbs is signed.
        using TSigned = __int128;
        const auto wordSum = [&c](std::size_t j) {
            int64_t sum = 0;
#pragma GCC unroll 10
            for (int k = 0; k < C::Terms; ++k) {
                const int index = C::Word[k][j];
                if (index >= 0) sum += int64_t(C::Coefficient[k]) * c(std::size_t(index));
            }
            return sum;
        };
        TElement r;
        TSigned carry = 0;
#pragma GCC unroll 6
        for (std::size_t i = 0; i < N; ++i) {
            const TSigned v = carry + wordSum(2 * i) + (TSigned(wordSum(2 * i + 1)) << 32);
            r[i] = uint64_t(v);
            carry = v >> 64;
        }
        // The carry, a few units either way, goes back in as carry·(2^(64N) mod p): what is
        // left over is at most a unit, so the loops below run once or not at all.
        const int64_t fold = int64_t(carry);
        carry = 0;
#pragma GCC unroll 6
        for (std::size_t i = 0; i < N; ++i) {
            const int64_t f = int64_t(C::Fold[2 * i]) + int64_t(C::Fold[2 * i + 1]) * (int64_t(1) << 32);
            const TSigned v = carry + TSigned(r[i]) + TSigned(f) * fold;
            r[i] = uint64_t(v);
            carry = v >> 64;
        }
        // r + carry·2^(64N) is now the remainder plus at most a unit or two of p.
        while (carry < 0) carry += TSigned(AddTo(r, C::P, r));
        while (carry > 0 || !Less(r, C::P)) carry -= TSigned(SubtractFrom(r, C::P, r));
        return r;
    }

private:
    static uint64_t AddTo(const TElement& a, const TElement& b, TElement& r) {
        uint64_t carry = 0;
        for (std::size_t i = 0; i < N; ++i) {
            const TWide x = TWide(a[i]) + b[i] + carry;
            r[i] = uint64_t(x);
            carry = uint64_t(x >> 64);
        }
        return carry;
    }

    static uint64_t SubtractFrom(const TElement& a, const TElement& b, TElement& r) {
        uint64_t borrow = 0;
        for (std::size_t i = 0; i < N; ++i) {
            const TWide x = TWide(a[i]) - b[i] - borrow;
            r[i] = uint64_t(x);
            borrow = uint64_t(x >> 64) & 1;
        }
        return borrow;
    }
};

}  // namespace quenvail::crypto::nistfield
