#pragma once
// Signed multi-precision integers for the public-key code: RSA's modular power on
// big-endian byte strings, and the prime-field arithmetic of the elliptic-curve classes
// (constants from hexadecimal text, products reduced by a cached Barrett context,
// inversion, shifts, bit tests).
//
// Values are immutable: every operation answers a new value and leaves its operands as
// they were, except that a value used as a modulus keeps its Barrett cache. Results are
// normalised, so equal values compare equal whatever produced them. This arithmetic is
// variable-time and meant for public values only.

#include "crypto/Wirelo.Crypto.Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::crypto {

class TBigInteger {
public:
    // The empty value: no limbs; reads as zero for IsNotPositive, BitLength and LowLimb.
    TBigInteger();
    TBigInteger(TBigInteger&& other) noexcept;
    TBigInteger& operator=(TBigInteger&& other) noexcept;
    TBigInteger(const TBigInteger&) = delete;             // copies are explicit: CreateCopy
    TBigInteger& operator=(const TBigInteger&) = delete;  // or Assign
    // Zero-fills the limbs and the Barrett cache before releasing them.
    ~TBigInteger();

    // Signed: the value; asUnsigned: the 64 bits read as an unsigned number.
    static TBigInteger CreateInt64(int64_t value, bool asUnsigned = false);
    static TBigInteger CreateCopy(const TBigInteger& source);
    // Unsigned big-endian; never negative. A range outside the array: seInvalidInputArgs.
    static TBigInteger CreateFromBytes(const TBytes& bytes);
    static TBigInteger CreateFromBytes(const TBytes& bytes, int64_t offset, int64_t count);
    static TBigInteger CreateFromBytes(const uint8_t* data, std::size_t count);
    // Radix 2..36, an optional leading "-", case-insensitive digits, surrounding control
    // characters and spaces ignored. Errors: seInvalidIntegerRadix, seInvalidInputArgs,
    // seNegativeUnderflow ("-0"), sePositiveOverflow.
    static TBigInteger CreateFromText(std::string_view text, int32_t radix);

    // Copies the value of another integer (not its Barrett cache).
    void Assign(const TBigInteger& source);

    TBigInteger Add(const TBigInteger& b) const;
    TBigInteger Subtract(const TBigInteger& b) const;
    TBigInteger Negate() const;
    TBigInteger Multiply(const TBigInteger& b) const;
    TBigInteger MultiplyInt(int64_t n) const;
    // Quotient truncated toward zero. A zero divisor raises rtl::EDivByZero.
    TBigInteger Divide(const TBigInteger& b) const;
    // Remainder in [0, |b|); the sign of b is ignored. A zero divisor raises rtl::EDivByZero.
    TBigInteger Modulo(const TBigInteger& b) const;
    // this × 2^n for a non-negative value. A negative n: seInvalidInputArgs.
    TBigInteger ShiftLeft(int32_t n) const;
    // floor(this / 2^n), also for negative values. A negative n: seInvalidInputArgs.
    TBigInteger ShiftRight(int32_t n) const;
    // x in [0, |m|) with this·x ≡ 1 (mod m); seValueHasNoInverse when gcd(this, m) ≠ 1,
    // also for 0. A zero m raises rtl::EDivByZero.
    TBigInteger ModInverse(const TBigInteger& m) const;
    // this^e mod |m|; a negative base or exponent: seNegativeExponent.
    TBigInteger ModPow(const TBigInteger& e, const TBigInteger& m) const;
    // (this × b) reduced by m, which must have been prepared (PrepareBarrett).
    TBigInteger MultiplyMod(const TBigInteger& b, const TBigInteger& m) const;
    // this mod m for 0 ≤ this < 2^(2·bits of m's limbs); m must have been prepared.
    // Other values (negative or longer) are reduced by plain division, with the same result.
    TBigInteger BarrettReduce(const TBigInteger& m) const;
    // Called on a modulus: builds its Barrett cache once, safely from several threads.
    // A zero modulus raises rtl::EDivByZero.
    void PrepareBarrett() const;

    bool IsNegative() const;
    // Negative, zero or empty.
    bool IsNotPositive() const;
    bool IsOdd() const;
    bool IsZero() const;
    bool IsEqual(const TBigInteger& b) const;
    bool IsGreater(const TBigInteger& b) const;
    bool IsLess(const TBigInteger& b) const;
    bool IsGreaterOrEqual(const TBigInteger& b) const;
    // Bit n of a non-negative value (0 beyond its significant bits; also for negatives,
    // whose bits are those of the two's complement in whole 32-bit words of |value|).
    int32_t TestBit(int32_t n) const;
    // The low 32 bits; 0 for the empty value.
    uint32_t LowLimb() const;
    // Significant bits of a non-negative value (0 for zero and the empty value); a
    // negative value raises seNegativeUnderflow.
    int32_t BitLength() const;
    // Unsigned big-endian: size -1 gives the minimal width (one zero byte for zero), a
    // positive size exactly that many bytes. Size 0, below -1 or too small:
    // seInvalidInputArgs; a negative value: seNegativeUnderflow.
    TBytes ToBytes(int32_t size = -1) const;
    // Radix 2..36 (upper-case digits, "-" in front of a negative value).
    std::string ToString(int32_t radix = 10) const;

    // In place: the value becomes zero.
    void SetZero();
    // In place: drops zero top limbs of a non-negative value.
    void Normalize();

private:
    struct TBarrettCache;
    // The routines of the implementation that build values from limbs.
    struct TOps;
    // Zero-fills and drops the value and the Barrett cache; the value becomes zero.
    void Wipe();
    // Takes over the value and the cache of another, which becomes zero (this must be zero).
    void TakeFrom(TBigInteger& other) noexcept;
    // The internal layout (limb width, sign limb, scratch) is the implementation's own:
    // sign and magnitude, 64-bit limbs least significant first, limbs_[length_ - 1] ≠ 0,
    // zero has length_ 0 and is never negative.
    std::vector<uint64_t> limbs_;
    int32_t length_ = 0;
    bool negative_ = false;
    mutable std::mutex lock_;
    mutable std::atomic<bool> barrettReady_{false};
    mutable std::unique_ptr<TBarrettCache> barrett_;
};

}  // namespace quenvail::crypto
