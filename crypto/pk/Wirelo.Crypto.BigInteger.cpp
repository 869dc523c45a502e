/*
 * Carries out signed arithmetic on a sign and a vector of 64-bit limbs, leaving the inner loops to
 * the limbs routines. A typical operation checks its arguments, writes into a TWipedLimbs buffer
 * sized for the largest possible result and hands that to TOps::Make. Reduction by a modulus goes
 * either through plain division or through Barrett reduction, which needs PrepareBarrett to have
 * run on that modulus. ModPow prepares the modulus itself, whereas MultiplyMod and BarrettReduce
 * refuse one that is not ready. The cache is the one thing const methods change; lock_ guards its
 * construction and barrettReady_ publishes it.
 */
#include "crypto/pk/Wirelo.Crypto.BigInteger.h"

#include "crypto/pk/Wirelo.Crypto.BigInteger.Ops.h"
#include "platform/rtl/Rtl.Exceptions.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace quenvail::crypto {

using limbs::TLimb;
using limbs::TWipedLimbs;
using Code = TWireloCryptoErrorCode;

// --- lifetime -------------------------------------------------------------------------

TBigInteger::TBigInteger() = default;

TBigInteger::TBigInteger(TBigInteger&& other) noexcept { TakeFrom(other); }

TBigInteger& TBigInteger::operator=(TBigInteger&& other) noexcept {
    // Without this test a self-assignment would wipe the value before taking it over.
    if (this != &other) {
        Wipe();
        TakeFrom(other);
    }
    return *this;
}

// lock_ stays with its object and is not taken here, so no other thread may be using either value
// during a move. The source ends as a valid zero that can be assigned again.
void TBigInteger::TakeFrom(TBigInteger& other) noexcept {
    limbs_ = std::move(other.limbs_);  // the buffer changes hands; nothing is left to wipe
    length_ = other.length_;
    negative_ = other.negative_;
    barrett_ = std::move(other.barrett_);
    barrettReady_.store(other.barrettReady_.load());
    other.limbs_.clear();
    other.length_ = 0;
    other.negative_ = false;
    other.barrettReady_.store(false);
}

// The cache is wiped too: releasing barrett_ runs the TBarrettCache destructor.
TBigInteger::~TBigInteger() { limbs::WipeLimbs(limbs_); }

// The ready flag falls together with the cache, since mu belongs to the old limbs and
// PreparedCache would otherwise dereference a null pointer.
void TBigInteger::Wipe() {
    limbs::WipeLimbs(limbs_);
    length_ = 0;
    negative_ = false;
    barrettReady_.store(false);
    barrett_.reset();
}

// --- construction ---------------------------------------------------------------------

TBigInteger TBigInteger::CreateInt64(int64_t value, bool asUnsigned) {
    // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude 2^63 does not fit
    // int64_t. With asUnsigned, -1 becomes 2^64 - 1.
    const uint64_t bits = static_cast<uint64_t>(value);
    if (asUnsigned || value >= 0) return TOps::Small(bits, false);
    return TOps::Small(0 - bits, true);
}

TBigInteger TBigInteger::CreateCopy(const TBigInteger& source) {
    return TOps::Copy(TOps::Mag(source), TOps::Len(source), source.negative_);
}

TBigInteger TBigInteger::CreateFromBytes(const TBytes& bytes) { return CreateFromBytes(bytes.data(), bytes.size()); }

TBigInteger TBigInteger::CreateFromBytes(const TBytes& bytes, int64_t offset, int64_t count) {
    const auto size = static_cast<int64_t>(bytes.size());
    // The order matters: once offset is known to lie within 0..size, size - offset cannot
    // overflow, whereas offset + count could.
    if (offset < 0 || count < 0 || offset > size || count > size - offset)
        throw EWireloCryptoError(Code::seInvalidInputArgs);
    return CreateFromBytes(bytes.data() + offset, static_cast<std::size_t>(count));
}

TBigInteger TBigInteger::CreateFromBytes(const uint8_t* data, std::size_t count) {
    if (data == nullptr && count > 0) throw EWireloCryptoError(Code::seInvalidInputArgs);
    // Rounds up to whole limbs: 9 bytes need 2, with the first byte landing alone in limb 1. The
    // loop only ORs bits in, so it relies on the buffer starting as zeros. A count of 0 gives
    // zero.
    TWipedLimbs r((count + 7) / 8);
    // The last byte is the least significant.
    for (std::size_t i = 0; i < count; ++i) r[i / 8] |= TLimb(data[count - 1 - i]) << (8 * (i % 8));
    return TOps::Make(r, false);
}

void TBigInteger::Assign(const TBigInteger& source) {
    if (this == &source) return;
    // The copy is complete before the old value is wiped, so a failed allocation leaves this
    // object as it was.
    TBigInteger copy = CreateCopy(source);
    *this = std::move(copy);
}

// --- arithmetic -----------------------------------------------------------------------

TBigInteger TBigInteger::Add(const TBigInteger& b) const { return TOps::AddSigned(*this, b, false); }

TBigInteger TBigInteger::Subtract(const TBigInteger& b) const { return TOps::AddSigned(*this, b, true); }

// Negating zero asks for a negative zero, which Make turns back into plain zero.
TBigInteger TBigInteger::Negate() const { return TOps::Copy(TOps::Mag(*this), TOps::Len(*this), !negative_); }

TBigInteger TBigInteger::Multiply(const TBigInteger& b) const {
    const std::size_t an = TOps::Len(*this);
    const std::size_t bn = TOps::Len(b);
    if (an == 0 || bn == 0) return TBigInteger();
    TWipedLimbs r(an + bn);
    // Compares addresses, not values: equal numbers in two objects take the general route, with
    // the same result.
    if (&b == this) {  // a square needs about half the partial products
        limbs::Square(r.Data(), TOps::Mag(*this), an);
    } else {
        limbs::Multiply(r.Data(), TOps::Mag(*this), an, TOps::Mag(b), bn);
    }
    return TOps::Make(r, negative_ != b.negative_);
}

TBigInteger TBigInteger::MultiplyInt(int64_t n) const {
    const bool nNeg = n < 0;
    // Unsigned negation again covers INT64_MIN.
    const uint64_t magnitude = nNeg ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    const std::size_t an = TOps::Len(*this);
    TWipedLimbs r(an + 1);
    r[an] = limbs::MultiplySmall(r.Data(), TOps::Mag(*this), an, magnitude, 0);
    return TOps::Make(r, negative_ != nNeg);
}

TBigInteger TBigInteger::Divide(const TBigInteger& b) const {
    TOps::RequireDivisor(b);
    TBigInteger q;
    TOps::DivideMagnitudes(*this, b, &q, nullptr);
    // The division saw only magnitudes, so the sign is set here: -7 / 2 gives 3 and then -3. A
    // quotient of 0, as for -1 / 2, must stay unsigned.
    q.negative_ = q.length_ > 0 && negative_ != b.negative_;
    return q;
}

TBigInteger TBigInteger::Modulo(const TBigInteger& b) const {
    TOps::RequireDivisor(b);
    TBigInteger r;
    TOps::DivideMagnitudes(*this, b, nullptr, &r);
    if (!negative_ || r.length_ == 0) return r;
    // A negative dividend: |b| − (|a| mod |b|).
    TWipedLimbs out(TOps::Len(b));
    // r lies strictly between 0 and |b| here, so nothing is borrowed and the result stays in
    // range: -7 mod 3 leaves 1 and gives 3 - 1 = 2.
    limbs::Subtract(out.Data(), TOps::Mag(b), TOps::Len(b), TOps::Mag(r), TOps::Len(r));
    return TOps::Make(out, false);
}

TBigInteger TBigInteger::ShiftLeft(int32_t n) const {
    if (n < 0) throw EWireloCryptoError(Code::seInvalidInputArgs);
    const std::size_t an = TOps::Len(*this);
    if (an == 0) return TBigInteger();
    const std::size_t limbShift = static_cast<std::size_t>(n) / 64;
    // Room for the whole-limb shift and for the bits pushed out of the top limb. The limbs below
    // limbShift are never written, so they count on the buffer starting as zeros. A shift of 65
    // moves 3 up one limb and one bit, giving limbs {0, 6}.
    TWipedLimbs r(an + limbShift + 1);
    r[an + limbShift] =
        limbs::ShiftLeftBits(r.Data() + limbShift, TOps::Mag(*this), an, static_cast<unsigned>(n % 64));
    return TOps::Make(r, negative_);
}

TBigInteger TBigInteger::ShiftRight(int32_t n) const {
    if (n < 0) throw EWireloCryptoError(Code::seInvalidInputArgs);
    const std::size_t an = TOps::Len(*this);
    const std::size_t limbShift = static_cast<std::size_t>(n) / 64;
    // Every bit is shifted out. The floor of a small negative fraction is -1, not 0.
    if (limbShift >= an) return negative_ ? CreateInt64(-1) : TBigInteger();
    TWipedLimbs r(an - limbShift + 1);
    const TLimb* a = TOps::Mag(*this);
    // lost records whether any set bit fell off, first within the partly shifted limb and then in
    // the limbs skipped entirely. It decides the rounding: -5 shifted by 1 has magnitude 2 with a
    // bit lost, so it becomes 3 and the result is -3.
    bool lost = limbs::ShiftRightBits(r.Data(), a + limbShift, an - limbShift, static_cast<unsigned>(n % 64)) != 0;
    for (std::size_t i = 0; i < limbShift && !lost; ++i) lost = a[i] != 0;
    // Flooring: a negative value that lost set bits moves one further from zero.
    if (negative_ && lost) {
        const TLimb one = 1;
        limbs::Add(r.Data(), r.Data(), r.Size(), &one, 1);  // the spare top limb takes the carry
    }
    return TOps::Make(r, negative_);
}

TBigInteger TBigInteger::ModInverse(const TBigInteger& m) const {
    TOps::RequireDivisor(m);
    TBigInteger modulus = TOps::Copy(TOps::Mag(m), TOps::Len(m), false);
    // Brings a negative or oversized value into [0, |m|) before either algorithm starts.
    TBigInteger r1 = Modulo(modulus);
    // Must come before the zero test: modulo 1 every remainder is 0, and that test would throw.
    if (TOps::Len(modulus) == 1 && TOps::Mag(modulus)[0] == 1) return TBigInteger();  // everything is 0 mod 1
    if (r1.IsZero()) throw EWireloCryptoError(Code::seValueHasNoInverse);
    if (modulus.IsOdd()) {  // the curves' primes and orders: the binary method on limbs
        TWipedLimbs x(TOps::Len(modulus));
        if (!limbs::InverseOdd(x.Data(), TOps::Mag(r1), TOps::Len(r1), TOps::Mag(modulus), TOps::Len(modulus)))
            throw EWireloCryptoError(Code::seValueHasNoInverse);
        return TOps::Make(x, false);
    }
    // Extended Euclid for an even modulus, tracking only the coefficient of this value.
    TBigInteger r0 = CreateCopy(modulus);
    TBigInteger t0;
    TBigInteger t1 = CreateInt64(1);
    // Each round keeps r0 ≡ t0 · this and r1 ≡ t1 · this modulo m. For 3 modulo 10, r0 runs 10, 3,
    // 1 while t0 runs 0, 1, -3; the final Modulo turns -3 into 7, and 3 · 7 = 21 ≡ 1.
    while (!r1.IsZero()) {
        TBigInteger q;
        TBigInteger r2;
        TOps::DivideMagnitudes(r0, r1, &q, &r2);
        r0 = std::move(r1);
        r1 = std::move(r2);
        TBigInteger t2 = t0.Subtract(q.Multiply(t1));
        t0 = std::move(t1);
        t1 = std::move(t2);
    }
    // r0 now holds the gcd, and an inverse exists only if that is 1.
    if (TOps::Len(r0) != 1 || TOps::Mag(r0)[0] != 1) throw EWireloCryptoError(Code::seValueHasNoInverse);
    return t0.Modulo(modulus);
}

// Walks the exponent from its lowest bit, squaring base at each step and multiplying it into
// result where the bit is set. For 3^5 mod 7, result becomes 3, base goes 3, 2, 4, and the top bit
// gives 3 · 4 = 12 ≡ 5.
TBigInteger TBigInteger::ModPow(const TBigInteger& e, const TBigInteger& m) const {
    if (negative_ || e.negative_) throw EWireloCryptoError(Code::seNegativeExponent);
    // Declared at function scope because params points into it, or into its cache, until the end.
    // A negative modulus therefore gets a fresh cache on every call, while a positive one keeps
    // its own for later calls.
    TBigInteger absolute;
    const TBigInteger* mod = &m;
    if (m.negative_) {
        absolute = m.Negate();
        mod = &absolute;
    }
    mod->PrepareBarrett();
    const limbs::TBarrettParams params = TOps::Params(*mod, TOps::PreparedCache(*mod));
    const std::size_t k = params.k;

    // Working limbs, allocated once for the whole exponentiation.
    TWipedLimbs base(k);
    TWipedLimbs result(k);
    TWipedLimbs product(2 * k);
    TWipedLimbs scratch(limbs::BarrettScratchSize(k));
    std::size_t baseLength = 0;
    if (TOps::CompareMagnitudes(*this, *mod) < 0) {
        baseLength = TOps::Len(*this);
        std::copy(TOps::Mag(*this), TOps::Mag(*this) + baseLength, base.Data());
    } else {
        TBigInteger reduced;
        TOps::DivideMagnitudes(*this, *mod, nullptr, &reduced);
        baseLength = TOps::Len(reduced);
        std::copy(TOps::Mag(reduced), TOps::Mag(reduced) + baseLength, base.Data());
    }
    std::size_t resultLength = 0;
    // Modulo 1 the result starts at 0, which also makes an exponent of 0 answer 0; for any other
    // modulus it starts at 1.
    if (k > 1 || params.m[0] != 1) {
        result[0] = 1;
        resultLength = 1;
    }

    // Right-to-left binary method.
    const std::size_t bits = static_cast<std::size_t>(e.BitLength());
    for (std::size_t i = 0; i < bits; ++i) {
        if (TOps::Bit(e, i) != 0) {
            if (resultLength == 0 || baseLength == 0) {
                resultLength = 0;
            } else {
                limbs::Multiply(product.Data(), result.Data(), resultLength, base.Data(), baseLength);
                // The product can have a zero top limb, and the reduction is given the trimmed
                // length.
                const std::size_t pn = limbs::Trim(product.Data(), resultLength + baseLength);
                resultLength = limbs::BarrettReduce(result.Data(), product.Data(), pn, params, scratch.Data());
            }
        }
        // The square after the top bit would never be used.
        if (i + 1 == bits) break;
        if (baseLength == 0) {
            resultLength = 0;  // the top bit is still to come, and it multiplies by zero
            break;
        }
        limbs::Square(product.Data(), base.Data(), baseLength);
        const std::size_t pn = limbs::Trim(product.Data(), 2 * baseLength);
        baseLength = limbs::BarrettReduce(base.Data(), product.Data(), pn, params, scratch.Data());
        if (baseLength == 1 && base[0] == 1) break;  // every later power is 1 as well
    }
    return TOps::Copy(result.Data(), resultLength, false);
}

TBigInteger TBigInteger::MultiplyMod(const TBigInteger& b, const TBigInteger& m) const {
    // Otherwise a factor pair would be multiplied in full before BarrettReduce threw.
    TOps::PreparedCache(m);  // refuses an unprepared modulus before the product is formed
    return Multiply(b).BarrettReduce(m);
}

TBigInteger TBigInteger::BarrettReduce(const TBigInteger& m) const {
    const TBarrettCache& cache = TOps::PreparedCache(m);
    const limbs::TBarrettParams params = TOps::Params(m, cache);
    // Outside the method's range (negative, or 2k limbs exceeded): plain division.
    if (negative_ || TOps::Len(*this) > 2 * params.k) return Modulo(m);
    TWipedLimbs out(params.k);
    TWipedLimbs scratch(limbs::BarrettScratchSize(params.k));
    limbs::BarrettReduce(out.Data(), TOps::Mag(*this), TOps::Len(*this), params, scratch.Data());
    return TOps::Make(out, false);
}

// Double-checked locking: the first test avoids the lock once the cache exists, the second catches
// a thread that waited while another built it. The cache is filled as a local and stored before
// the flag is released, so readers never meet a half-built one, and an exception leaves the
// modulus unprepared.
void TBigInteger::PrepareBarrett() const {
    if (barrettReady_.load(std::memory_order_acquire)) return;
    TOps::RequireDivisor(*this);
    std::lock_guard<std::mutex> guard(lock_);
    if (barrettReady_.load(std::memory_order_acquire)) return;  // another thread finished meanwhile
    auto cache = std::make_unique<TBarrettCache>();
    cache->mu = limbs::BarrettMu(TOps::Mag(*this), TOps::Len(*this));
    barrett_ = std::move(cache);
    barrettReady_.store(true, std::memory_order_release);
}

// --- tests ----------------------------------------------------------------------------

bool TBigInteger::IsNegative() const { return negative_; }
bool TBigInteger::IsNotPositive() const { return negative_ || length_ == 0; }
// Zero may have no limbs at all, so the length is tested before limb 0 is read.
bool TBigInteger::IsOdd() const { return length_ > 0 && (limbs_[0] & 1) != 0; }
bool TBigInteger::IsZero() const { return length_ == 0; }
bool TBigInteger::IsEqual(const TBigInteger& b) const { return TOps::CompareSigned(*this, b) == 0; }
bool TBigInteger::IsGreater(const TBigInteger& b) const { return TOps::CompareSigned(*this, b) > 0; }
bool TBigInteger::IsLess(const TBigInteger& b) const { return TOps::CompareSigned(*this, b) < 0; }
bool TBigInteger::IsGreaterOrEqual(const TBigInteger& b) const { return TOps::CompareSigned(*this, b) >= 0; }

// Negative values are answered from the magnitude without building the complement. For -5,
// magnitude 101 in binary, bit 0 is the lowest set bit and reads 1, bit 1 reads 1, bit 2 reads 0,
// and bits 3 to 31 read 1.
int32_t TBigInteger::TestBit(int32_t n) const {
    if (n < 0 || length_ == 0) return 0;
    const auto bit = static_cast<std::size_t>(n);
    if (!negative_) return static_cast<int32_t>(TOps::Bit(*this, bit));
    // Two's complement of x over its whole 32-bit words: ~(x − 1). Below the lowest set
    // bit t of x that is 0, at t it is 1, above t the complement of x's bit.
    const std::size_t width = (TOps::MagnitudeBits(*this) + 31) / 32 * 32;
    // The complement is not sign-extended: from the end of its last 32-bit word on, bits read 0,
    // so -1 has exactly 32 ones.
    if (bit >= width) return 0;
    std::size_t lowest = 0;
    while (TOps::Bit(*this, lowest) == 0) ++lowest;
    if (bit < lowest) return 0;
    if (bit == lowest) return 1;
    return static_cast<int32_t>(1 - TOps::Bit(*this, bit));
}

uint32_t TBigInteger::LowLimb() const {
    if (length_ == 0) return 0;
    const auto low = static_cast<uint32_t>(limbs_[0]);
    // Unsigned wrap-around yields the low word of the two's complement: -5 gives 0xFFFFFFFB.
    return negative_ ? 0u - low : low;
}

int32_t TBigInteger::BitLength() const {
    if (negative_) throw EWireloCryptoError(Code::seNegativeUnderflow);
    const std::size_t bits = TOps::MagnitudeBits(*this);
    // The vector may hold more bits than an int32_t can count, so the total is checked before
    // narrowing.
    if (bits > static_cast<std::size_t>(INT32_MAX)) throw EWireloCryptoError(Code::sePositiveOverflow);
    return static_cast<int32_t>(bits);
}

// --- in place -------------------------------------------------------------------------

void TBigInteger::SetZero() { Wipe(); }

// Only length_ shrinks; the buffer keeps its size. Values that came through Make are already
// trimmed and do not change.
void TBigInteger::Normalize() {
    length_ = static_cast<int32_t>(limbs::Trim(limbs_.data(), TOps::Len(*this)));
    if (length_ == 0) negative_ = false;
}

}  // namespace quenvail::crypto
