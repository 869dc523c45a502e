/*
 * Turns limb buffers into normalised values and keeps the sign rules that sit above the raw limb
 * routines. Results pass through TOps::Make, which takes a buffer over, trims it and settles the
 * sign; Copy and Small are short ways into it. Signed addition and comparison pick a magnitude
 * operation from the two signs, while DivideMagnitudes ignores signs and leaves them to its
 * callers. Barrett work starts at PreparedCache, which hands out the mu of a modulus only once
 * PrepareBarrett has published it, and Params then bundles borrowed pointers for the reduction.
 */
#pragma once
// The implementation's view of TBigInteger: the Barrett cache of a modulus and the
// routines that build values from limbs. Only the big-integer sources include this.

#include "crypto/Wirelo.Crypto.Support.h"
#include "crypto/pk/Wirelo.Crypto.BigInteger.h"
#include "crypto/pk/Wirelo.Crypto.BigInteger.Limbs.h"
#include "platform/rtl/Rtl.Exceptions.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <vector>

namespace quenvail::crypto {

struct TBigInteger::TBarrettCache {
    using TLimb = limbs::TLimb;
    std::vector<TLimb> mu;  // floor(2^(128k) / |m|) for the k limbs of the modulus
    TBarrettCache() = default;
    // Not copyable, so mu exists in one place only and the destructor wipes that place.
    TBarrettCache(const TBarrettCache&) = delete;
    TBarrettCache& operator=(const TBarrettCache&) = delete;
    ~TBarrettCache() { limbs::WipeLimbs(mu); }
};

struct TBigInteger::TOps {
    using TLimb = limbs::TLimb;
    using TWipedLimbs = limbs::TWipedLimbs;
    using Code = TWireloCryptoErrorCode;

    static const TLimb* Mag(const TBigInteger& v) { return v.limbs_.data(); }
    // Counts the significant limbs. The vector itself can be longer, because Make records the
    // trimmed length without shrinking the buffer, so limbs_.size() is no substitute.
    static std::size_t Len(const TBigInteger& v) { return static_cast<std::size_t>(v.length_); }

    // Takes the limbs over and normalises: zero top limbs dropped, zero never negative.
    static TBigInteger Make(std::vector<TLimb>&& magnitude, bool negative) {
        TBigInteger r;
        const std::size_t n = limbs::Trim(magnitude.data(), magnitude.size());
        // length_ is an int32_t and cannot hold a larger count. The limbs are wiped before the
        // throw because they still belong to the caller's plain vector, which would release them
        // unerased.
        if (n > static_cast<std::size_t>(INT32_MAX)) {
            limbs::WipeLimbs(magnitude);
            throw EWireloCryptoError(Code::sePositiveOverflow);
        }
        r.limbs_ = std::move(magnitude);
        r.length_ = static_cast<int32_t>(n);
        // CompareSigned looks at the signs first, so a zero marked negative would compare as less
        // than an ordinary zero.
        r.negative_ = negative && n > 0;
        return r;
    }
    static TBigInteger Make(TWipedLimbs& magnitude, bool negative) { return Make(magnitude.Release(), negative); }
    static TBigInteger Copy(const TLimb* magnitude, std::size_t n, bool negative) {
        return Make(std::vector<TLimb>(magnitude, magnitude + n), negative);
    }
    static TBigInteger Small(TLimb magnitude, bool negative) { return Make(std::vector<TLimb>{magnitude}, negative); }

    static int CompareMagnitudes(const TBigInteger& a, const TBigInteger& b) {
        return limbs::Compare(Mag(a), Len(a), Mag(b), Len(b));
    }
    static int CompareSigned(const TBigInteger& a, const TBigInteger& b) {
        if (a.negative_ != b.negative_) return a.negative_ ? -1 : 1;
        const int c = CompareMagnitudes(a, b);
        // Between two negatives the larger magnitude is the smaller number: for -5 and -3 the
        // magnitudes give 1, which is turned into -1.
        return a.negative_ ? -c : c;
    }

    // a + b, or a − b when subtract is set.
    static TBigInteger AddSigned(const TBigInteger& a, const TBigInteger& b, bool subtract) {
        const bool aNeg = a.negative_;
        // Subtraction is addition with b's sign flipped: 5 - (-3) makes bNeg false, so both signs
        // agree and the magnitudes are added to 8.
        const bool bNeg = b.negative_ != subtract;
        const TBigInteger* big = &a;
        const TBigInteger* small = &b;
        bool sign = aNeg;
        if (aNeg == bNeg) {
            if (Len(a) < Len(b)) std::swap(big, small);
            // One limb more than the longer operand, to hold the carry out of the top.
            TWipedLimbs r(Len(*big) + 1);
            r[Len(*big)] = limbs::Add(r.Data(), Mag(*big), Len(*big), Mag(*small), Len(*small));
            return Make(r, sign);
        }
        // With opposite signs the smaller magnitude is taken from the larger, so no borrow is left
        // over. For 3 + (-5) the operands swap, 5 - 3 gives 2 and b's sign makes it -2. Equal
        // magnitudes leave zero, whose sign Make drops.
        if (CompareMagnitudes(a, b) < 0) {
            std::swap(big, small);
            sign = bNeg;
        }
        TWipedLimbs r(Len(*big));
        limbs::Subtract(r.Data(), Mag(*big), Len(*big), Mag(*small), Len(*small));
        return Make(r, sign);
    }

    // Quotient and remainder of the magnitudes (either output may be null); b ≠ 0.
    static void DivideMagnitudes(const TBigInteger& a, const TBigInteger& b, TBigInteger* quotient,
                                 TBigInteger* remainder) {
        const std::size_t an = Len(a);
        const std::size_t bn = Len(b);
        // Operands are normalised, so fewer limbs means a smaller magnitude: the quotient is 0 and
        // the remainder is a. The quotient is assigned before a is read, so it must not be a
        // itself.
        if (an < bn) {
            if (quotient != nullptr) *quotient = TBigInteger();
            if (remainder != nullptr) *remainder = Copy(Mag(a), an, false);
            return;
        }
        TWipedLimbs q(an - bn + 1);
        TWipedLimbs r(bn);
        if (bn == 1) {
            r[0] = limbs::DivideSmall(q.Data(), Mag(a), an, Mag(b)[0]);
        } else {
            limbs::Divide(q.Data(), r.Data(), Mag(a), an, Mag(b), bn);
        }
        if (quotient != nullptr) *quotient = Make(q, false);
        if (remainder != nullptr) *remainder = Make(r, false);
    }

    static void RequireDivisor(const TBigInteger& b) {
        if (b.length_ == 0) throw rtl::EDivByZero();
    }

    // The cache of a prepared modulus; an unprepared one is refused.
    static const TBarrettCache& PreparedCache(const TBigInteger& m) {
        // The acquire load pairs with the release store in PrepareBarrett, so a reader that sees
        // true also sees the finished cache.
        if (!m.barrettReady_.load(std::memory_order_acquire)) throw EWireloCryptoError(Code::seInvalidInputArgs);
        return *m.barrett_;
    }
    // The result only borrows: m and its cache must stay alive and unchanged while it is in use.
    static limbs::TBarrettParams Params(const TBigInteger& m, const TBarrettCache& cache) {
        return {Mag(m), Len(m), cache.mu.data(), cache.mu.size()};
    }

    // Significant bits of |v|.
    static std::size_t MagnitudeBits(const TBigInteger& v) {
        const std::size_t n = Len(v);
        // Counting leading zeros is undefined for 0, hence the test for n == 0; otherwise the top
        // limb is nonzero. Limbs {0, 1} give 128 - 63 = 65 bits.
        return n == 0 ? 0 : 64 * n - static_cast<std::size_t>(__builtin_clzll(v.limbs_[n - 1]));
    }

    static TLimb Bit(const TBigInteger& v, std::size_t n) {
        const std::size_t limb = n / 64;
        return limb < Len(v) ? (v.limbs_[limb] >> (n % 64)) & 1 : 0;
    }
};

}  // namespace quenvail::crypto
