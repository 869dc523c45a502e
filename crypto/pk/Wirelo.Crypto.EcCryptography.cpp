// The curve and point classes: parameters, copying and comparison, point encoding,
// width-5 wNAF scalar multiplication, and ECDSA verification; signing is passed to the
// constant-time backend. The prime-field formulas are in the Fp file.

#include "crypto/pk/Wirelo.Crypto.EcCryptography.h"

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/pk/Wirelo.Crypto.Backend.Nist.h"
#include "crypto/pk/Wirelo.Crypto.EcCryptography.Joint.h"
#include "platform/rtl/Rtl.Exceptions.h"

#include <algorithm>
#include <array>
#include <typeinfo>

namespace quenvail::crypto {
namespace {

using Code = TWireloCryptoErrorCode;

// Deep copy that keeps absence: a null pointer stays null instead of turning into a zero, so a
// copied point or curve lacks the same values as its source and never shares an integer with it.
std::unique_ptr<TBigInteger> CopyOf(const std::unique_ptr<TBigInteger>& value) {
    return value ? std::make_unique<TBigInteger>(TBigInteger::CreateCopy(*value)) : nullptr;
}

// Both absent, or both present and equal.
bool SameValue(const std::unique_ptr<TBigInteger>& a, const std::unique_ptr<TBigInteger>& b) {
    return a ? b && a->IsEqual(*b) : !b;
}

// Accepts 0 to p-1. The value p itself is refused although it is congruent to 0, so each field
// element has a single accepted form.
bool InField(const TBigInteger& value, const TBigInteger& p) { return !value.IsNegative() && value.IsLess(p); }

// Because this never returns, callers may use the result of their cast straight after the check
// without another null test.
[[noreturn]] void CannotAssign(const char* sourceClass, const char* ownClass) {
    throw rtl::EConvertError(std::string("Cannot assign ") + sourceClass + " to " + ownClass);
}

std::unique_ptr<TBigInteger> NewInteger() { return std::make_unique<TBigInteger>(); }

// Window of five bits: digits are odd and below 16 in magnitude.
constexpr int32_t WnafBit = 16;
constexpr int32_t WnafNextBit = 32;
constexpr int32_t WnafMask = 31;
constexpr int32_t WnafWindowBits = 5;
// An odd digit d finds its multiple at index |d|/2: 1 gives 0, 3 gives 1 and 15 gives 7, so eight
// entries cover every nonzero digit.
constexpr std::size_t WnafTableSize = 8;  // P, 3P, …, 15P

}  // namespace

// ---- points ----

TWireloCryptoECPointBI::TWireloCryptoECPointBI(const TBigInteger& x, const TBigInteger& y)
    : X(std::make_unique<TBigInteger>(TBigInteger::CreateCopy(x))),
      Y(std::make_unique<TBigInteger>(TBigInteger::CreateCopy(y))),
      Z(std::make_unique<TBigInteger>(TBigInteger::CreateInt64(1))) {}

// The new point has no coordinates, and since an absent Z counts as infinity, IsInfinity is true
// for it until it is filled.
std::unique_ptr<TWireloCryptoCustomECPoint> TWireloCryptoECPointBI::NewInstance() {
    return std::make_unique<TWireloCryptoECPointBI>();
}

// Writes explicit zeros instead of leaving the coordinates absent. IsInfinity holds either way,
// but IsEqual tells the two forms apart, because it skips coordinates absent on its own side.
std::unique_ptr<TWireloCryptoECPointBI> TWireloCryptoECPointBI::Infinity() {
    auto point = std::make_unique<TWireloCryptoECPointBI>();
    point->X = std::make_unique<TBigInteger>(TBigInteger::CreateInt64(0));
    point->Y = std::make_unique<TBigInteger>(TBigInteger::CreateInt64(0));
    point->Z = std::make_unique<TBigInteger>(TBigInteger::CreateInt64(0));
    return point;
}

void TWireloCryptoECPointBI::Assign(const TWireloCryptoCustomECPoint* source) {
    if (source == nullptr || source == this) return;
    const auto* other = dynamic_cast<const TWireloCryptoECPointBI*>(source);
    // The class is checked before the first coordinate is replaced, so a refused source leaves
    // this point as it was.
    if (other == nullptr) CannotAssign(source->ClassName(), ClassName());
    X = CopyOf(other->X);
    Y = CopyOf(other->Y);
    Z = CopyOf(other->Z);
}

// The comparison runs one way: a point without coordinates equals every point of its class, while
// a point that has them does not equal an empty one. Stored values are compared, not the affine
// point they stand for, so the same point held with two different Z values is unequal; normalise
// both first if that matters.
bool TWireloCryptoECPointBI::IsEqual(const TWireloCryptoCustomECPoint* other) const {
    const auto* point = dynamic_cast<const TWireloCryptoECPointBI*>(other);
    if (point == nullptr) return false;
    const auto sameWherePresent = [](const std::unique_ptr<TBigInteger>& mine, const std::unique_ptr<TBigInteger>& theirs) {
        return !mine || (theirs && mine->IsEqual(*theirs));
    };
    return sameWherePresent(X, point->X) && sameWherePresent(Y, point->Y) && sameWherePresent(Z, point->Z);
}

bool TWireloCryptoECPointBI::IsInfinity() const { return !Z || Z->IsZero(); }

// A non-negative integer with a bit length of 1 can only be 1, so this tests Z = 1 without
// building a constant to compare with.
bool TWireloCryptoECPointBI::IsAffine() const { return Z && !Z->IsNegative() && Z->BitLength() == 1; }

std::unique_ptr<TWireloCryptoECPointBI> TWireloCryptoECPointBI::Copy() const {
    auto copy = std::make_unique<TWireloCryptoECPointBI>();
    copy->Assign(this);
    return copy;
}

// ---- the abstract curve ----

std::unique_ptr<TWireloCryptoCustomECCryptography> TWireloCryptoCustomECCryptography::CreateFromParameters(
    const TWireloCryptoECParameters& parameters) {
    if (parameters.CurveClass == nullptr) throw EWireloCryptoError(Code::seInvalidEllipticCurveParameters);
    std::unique_ptr<TWireloCryptoCustomECCryptography> curve = parameters.CurveClass();
    if (!curve) throw EWireloCryptoError(Code::seInvalidEllipticCurveParameters);
    // The virtual call reaches the subclass, which parses its own values. If that throws, the
    // half-loaded curve is destroyed here and the caller never sees it.
    curve->LoadParameters(parameters);
    return curve;
}

void TWireloCryptoCustomECCryptography::LoadParameters(const TWireloCryptoECParameters& parameters) {
    initialized_ = 1;
    byteLength_ = parameters.ByteLength;
}

void TWireloCryptoCustomECCryptography::Assign(const TWireloCryptoCustomECCryptography* source) {
    if (source == nullptr || source == this) return;
    // The exact dynamic type is compared, so even a subclass is refused. Overrides rely on this
    // for their unchecked downcast, and must therefore call this method before they cast.
    if (typeid(*source) != typeid(*this)) CannotAssign(source->ClassName(), ClassName());
    initialized_ = source->initialized_;
    byteLength_ = source->byteLength_;
}

// ---- curves with big-integer parameters ----

int32_t TWireloCryptoECCryptographyBI::FieldBits() const {
    if (!p_) throw EWireloCryptoError(Code::seEcNotInitialized);
    return p_->BitLength();
}

void TWireloCryptoECCryptographyBI::LoadParameters(const TWireloCryptoECParameters& parameters) {
    TWireloCryptoCustomECCryptography::LoadParameters(parameters);
    const auto parse = [](const std::string& text) {
        return std::make_unique<TBigInteger>(TBigInteger::CreateFromText(text, 16));
    };
    // Each text is read as base 16. The values are stored one at a time, so an exception part way
    // leaves the earlier ones replaced and the later ones untouched.
    p_ = parse(parameters.P);
    a_ = parse(parameters.A);
    b_ = parse(parameters.B);
    n_ = parse(parameters.N);
    g_ = std::make_unique<TWireloCryptoECPointBI>(*parse(parameters.Gx), *parse(parameters.Gy));
    // Must come after p_ and a_ are set, since the subclass derives its reduction state from them.
    // Any code that changes these parameters has to call it again.
    PrepareField();
}

void TWireloCryptoECCryptographyBI::Assign(const TWireloCryptoCustomECCryptography* source) {
    if (source == nullptr || source == this) return;
    // Runs first because it throws on a class mismatch, before any member of this curve has
    // changed.
    TWireloCryptoCustomECCryptography::Assign(source);
    const auto& other = static_cast<const TWireloCryptoECCryptographyBI&>(*source);  // same class, checked above
    spareBytes_ = other.spareBytes_;
    spareValue_ = other.spareValue_;
    p_ = CopyOf(other.p_);
    a_ = CopyOf(other.a_);
    b_ = CopyOf(other.b_);
    n_ = CopyOf(other.n_);
    g_ = other.g_ ? other.g_->Copy() : nullptr;
    // An uninitialised source leaves no prime to prepare.
    if (p_) PrepareField();
}

bool TWireloCryptoECCryptographyBI::IsEqual(const TWireloCryptoCustomECCryptography* other) const {
    if (other == nullptr || typeid(*other) != typeid(*this)) return false;
    const auto& curve = static_cast<const TWireloCryptoECCryptographyBI&>(*other);
    if (byteLength_ != curve.byteLength_) return false;
    if (!SameValue(p_, curve.p_) || !SameValue(a_, curve.a_) || !SameValue(b_, curve.b_) || !SameValue(n_, curve.n_))
        return false;
    return g_ ? curve.g_ && g_->IsEqual(curve.g_.get()) : !curve.g_;
}

TWireloCryptoECPointClass TWireloCryptoECCryptographyBI::PointClass() const { return &TWireloCryptoECPointBI::NewInstance; }

TWireloCryptoIntegerClass TWireloCryptoECCryptographyBI::IntegerClass() const { return &NewInteger; }

std::unique_ptr<TWireloCryptoCustomECPoint> TWireloCryptoECCryptographyBI::DecodePoint(const TBytes& bytes,
                                                                                       int64_t offset, int64_t count) {
    const auto size = static_cast<int64_t>(bytes.size());
    // Comparing count with size - offset avoids the sum offset + count, which could overflow for
    // large arguments. The earlier tests keep that difference from being negative.
    if (offset < 0 || count < 0 || offset > size || count > size - offset)
        throw EWireloCryptoError(Code::seInvalidEcPointFormat);
    // Answered before the check for p_, so infinity can be decoded even on a curve that has no
    // parameters yet.
    if (count == 1 && bytes[std::size_t(offset)] == 0x00) return TWireloCryptoECPointBI::Infinity();
    if (!p_) throw EWireloCryptoError(Code::seEcNotInitialized);
    const auto first = bytes.begin() + std::ptrdiff_t(offset);
    std::unique_ptr<TWireloCryptoECPointBI> point = ReadUncompressedPoint(TBytes(first, first + std::ptrdiff_t(count)));
    // The order matters: a null point must stop the chain before its coordinates are read, and the
    // range checks come before the curve equation, which would otherwise see unreduced
    // coordinates.
    if (!point || !InField(*point->X, *p_) || !InField(*point->Y, *p_) || !IsOnCurve(*point))
        throw EWireloCryptoError(Code::seInvalidEcPointFormat);
    return point;
}

std::unique_ptr<TWireloCryptoECPointBI> TWireloCryptoECCryptographyBI::ReadUncompressedPoint(const TBytes& bytes) const {
    const std::size_t length = byteLength_ > 0 ? std::size_t(byteLength_) : 0;
    // The length must match exactly: with a byte length of 32 only 65 bytes pass, one prefix byte
    // and two coordinates of 32. The length test also comes before bytes[0] is read, so empty
    // input is refused without touching it.
    if (!p_ || length == 0 || bytes.size() != 2 * length + 1 || bytes[0] != 0x04) return nullptr;
    return std::make_unique<TWireloCryptoECPointBI>(TBigInteger::CreateFromBytes(bytes.data() + 1, length),
                                                    TBigInteger::CreateFromBytes(bytes.data() + 1 + length, length));
}

TBytes TWireloCryptoECCryptographyBI::EncodePoint(const TWireloCryptoCustomECPoint& point) {
    const auto* q = dynamic_cast<const TWireloCryptoECPointBI*>(&point);
    if (q == nullptr) throw EWireloCryptoError(Code::seInvalidInputArgs);
    // Tested before the coordinates, so a point without a Z encodes as infinity even when X and Y
    // are absent too.
    if (q->IsInfinity()) return TBytes{0x00};
    if (!q->X || !q->Y) throw EWireloCryptoError(Code::seInvalidInputArgs);
    TBytes out{0x04};
    const TBytes x = q->X->ToBytes(byteLength_);
    const TBytes y = q->Y->ToBytes(byteLength_);
    out.insert(out.end(), x.begin(), x.end());
    out.insert(out.end(), y.begin(), y.end());
    return out;
}

// Slides a five-bit window up from the lowest bit, emitting one digit per step. An odd window
// yields a digit that clears its low bits, so at least four zeros follow each nonzero digit below
// the top. For k = 49 the first window is 17, giving the digit -15 and a carry, and the digits are
// -15, five zeros and 1, since 64 - 15 = 49. Zero gives an empty list.
std::vector<int8_t> WnafDigits(const TBigInteger& k) {
    const bool negative = k.IsNegative();
    const TBigInteger magnitude = negative ? k.Negate() : TBigInteger::CreateCopy(k);
    const int32_t bits = magnitude.BitLength();
    std::vector<int8_t> digits;
    digits.reserve(std::size_t(bits) + 1);
    int32_t window = int32_t(magnitude.LowLimb() & WnafMask);
    // An empty window does not end the loop while higher bits are unread: for k = 64 the window is
    // 0 at first, yet bit 6 still has to come in. Once both conditions fail the last digit pushed
    // is nonzero.
    for (int32_t j = 0; window != 0 || j + WnafWindowBits < bits; ++j) {
        int32_t digit = 0;
        if (window & 1) {
            digit = window;
            // Bit 4 set means the window is 17 to 31. Subtracting 32 gives -15 to -1; in the top
            // window keeping the low four bits gives 1 to 15 instead. So k = 31 becomes 15, three
            // zeros and 1, not -1, four zeros and 1.
            if (window & WnafBit) {
                // Below the top five bits a negative digit leaves a carry for later
                // windows; within them no bits follow, so the positive digit keeps the
                // form one digit shorter and the top digit positive.
                digit = j + WnafWindowBits >= bits ? (window & (WnafBit - 1)) : window - WnafNextBit;
            }
            if (digit <= -WnafBit || digit >= WnafBit || (digit & 1) == 0)
                throw EWireloCryptoError(Code::seWnafFailure);
            window -= digit;
            // What remains is 0 when the digit took the whole window, 32 after a negative digit
            // and 16 after the shortened positive digit at the top. Anything else means the digits
            // no longer add up to k.
            if (window != 0 && window != WnafBit && window != WnafNextBit) throw EWireloCryptoError(Code::seWnafFailure);
        }
        digits.push_back(int8_t(negative ? -digit : digit));
        // Halving moves on one bit and the next unread bit enters at weight 16. A carry of 32
        // becomes 16, and with a set bit becomes 32 again, which is why 32 itself is still allowed
        // by the check below.
        window = (window >> 1) + WnafBit * magnitude.TestBit(j + WnafWindowBits);
        if (window > WnafNextBit) throw EWireloCryptoError(Code::seWnafFailure);
    }
    return digits;
}

std::unique_ptr<TWireloCryptoCustomECPoint> TWireloCryptoECCryptographyBI::MultiplyPoint(
    const TWireloCryptoCustomECPoint& point, const TBigInteger& scalar) {
    if (!p_) throw EWireloCryptoError(Code::seEcNotInitialized);
    const auto* q = dynamic_cast<const TWireloCryptoECPointBI*>(&point);
    // Affine with both coordinates reduced, which the field arithmetic relies on.
    if (q == nullptr || !q->IsAffine() || !q->X || !q->Y || !InField(*q->X, *p_) || !InField(*q->Y, *p_))
        throw EWireloCryptoError(Code::seInvalidInputArgs);
    const std::vector<int8_t> digits = WnafDigits(scalar);

    std::array<std::unique_ptr<TWireloCryptoECPointBI>, WnafTableSize> table;
    table[0] = q->Copy();
    TWireloCryptoECPointBI twice;
    DoublePoint(*q, twice);
    // Each entry is the one before plus 2P, so P, 3P, 5P and so on need one doubling and seven
    // additions.
    for (std::size_t i = 1; i < table.size(); ++i) {
        table[i] = std::make_unique<TWireloCryptoECPointBI>();
        AddPoints(*table[i - 1], twice, *table[i]);
    }
    if (NormalizesPrecomputed())
        for (auto& entry : table) NormalizePoint(*entry);

    // R holds the running sum, or its negation while the flag is set, so that a negative
    // digit needs no subtraction.
    std::unique_ptr<TWireloCryptoECPointBI> r;
    bool negated = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        // Doubling in place relies on DoublePoint allowing its result to be its input. The sum is
        // absent only before the first nonzero digit, where there is nothing to double.
        if (r) DoublePoint(*r, *r);
        const int32_t digit = *it;
        if (digit == 0) continue;
        // With k = 49 the sum reaches 64P, is flipped to -64P for the digit -15, and adding 15P
        // gives -49P. The flag is then still set, and the negation after the loop restores 49P.
        if ((digit < 0) != negated) {
            if (r) NegatePoint(*r);
            negated = !negated;
        }
        const TWireloCryptoECPointBI& entry = *table[std::size_t(std::abs(digit) / 2)];
        if (r)
            AddPoints(*r, entry, *r);
        else
            r = entry.Copy();
    }
    // A zero scalar has no digits and ends here. NormalizePoint then raises sePointAtInfinity, so
    // callers get an exception and never a point at infinity.
    if (!r) r = TWireloCryptoECPointBI::Infinity();
    if (negated) NegatePoint(*r);
    NormalizePoint(*r);
    return r;
}

void TWireloCryptoECCryptographyBI::GenerateKeyPair(std::unique_ptr<TBigInteger>&,
                                                    std::unique_ptr<TWireloCryptoCustomECPoint>&) {
    throw EWireloCryptoError("Use the Wirelo.Crypto facade to generate NIST EC keys");
}

TBytes TWireloCryptoECCryptographyBI::SignDigest(const TBytes& digest, const TBigInteger& privateKey) {
    TWireloCryptoCurve curve;
    switch (byteLength_) {
        case 32: curve = TWireloCryptoCurve::ecP256; break;
        case 48: curve = TWireloCryptoCurve::ecP384; break;
        case 66: curve = TWireloCryptoCurve::ecP521; break;
        default: throw EWireloCryptoError("Unsupported ECDSA curve size");
    }
    TBytes key = privateKey.ToBytes(byteLength_);
    // Declared after the key, so it is destroyed first and wipes the bytes while they still exist.
    // As a destructor it also runs when the signing call throws.
    struct WipeOnExit {
        TBytes& bytes;
        ~WipeOnExit() { WipeBytes(bytes); }
    } wipeKey{key};
    return NistEcdsaSign(curve, digest, key);
}

bool TWireloCryptoECCryptographyBI::VerifyDigest(const TBytes& digest, const TBytes& signature,
                                                 const TWireloCryptoCustomECPoint& publicPoint) {
    const auto* q = dynamic_cast<const TWireloCryptoECPointBI*>(&publicPoint);
    // A wrong class or a non-affine point, infinity included, is a caller's error and raises; the
    // later checks on the key's values return false.
    if (q == nullptr || !q->IsAffine()) throw EWireloCryptoError(Code::seInvalidInputArgs);
    if (!p_ || !n_ || !g_) throw EWireloCryptoError(Code::seEcNotInitialized);
    if (!q->X || !q->Y || !InField(*q->X, *p_) || !InField(*q->Y, *p_) || !IsOnCurve(*q)) return false;

    // e: the leftmost bits of the digest, as many as n has.
    const int64_t used = std::min<int64_t>(int64_t(digest.size()), byteLength_);
    TBigInteger e = TBigInteger::CreateFromBytes(digest, 0, used);
    // Only whole bytes were cut so far, and n need not fill its last byte. For a 521-bit n, 66
    // digest bytes hold 528 bits and are shifted right by 7, while a 64-byte digest gives -9 and
    // stays whole.
    const int64_t excess = 8 * used - n_->BitLength();
    if (excess > 0) e = e.ShiftRight(int32_t(excess));

    const std::optional<TEcdsaSignatureValues> values = ParseDerSignature(signature);
    if (!values) return false;
    const TBigInteger& r = values->R;
    const TBigInteger& s = values->S;
    // Must come before the inversion, as zero has no inverse modulo n. The upper bound also stops
    // r + n or s + n from passing as a second form of the same signature.
    if (r.IsNotPositive() || s.IsNotPositive() || r.IsGreaterOrEqual(*n_) || s.IsGreaterOrEqual(*n_)) return false;

    const TBigInteger w = s.ModInverse(*n_);
    const TBigInteger u1 = e.Multiply(w).Modulo(*n_);
    const TBigInteger u2 = r.Multiply(w).Modulo(*n_);
    // u1 = 0 puts u1·G at infinity, which is refused as a product of its own (u2 is never
    // 0: r and w are units modulo the prime n).
    if (u1.IsZero() || u2.IsZero()) return false;
    // P-256 and P-384 take the joint sum on fixed-size arithmetic; other curves the
    // general point arithmetic below.
    if (const std::optional<bool> fast = NistJointVerify(*this, u1, u2, *q, r)) return *fast;
    std::unique_ptr<TWireloCryptoCustomECPoint> r1, r2;
    try {
        r1 = MultiplyPoint(*g_, u1);
        r2 = MultiplyPoint(*q, u2);
    } catch (const EWireloCryptoError& error) {
        // A product at infinity only means the signature does not match. Other errors are passed
        // on, so a failure in the arithmetic is not reported as a bad signature.
        if (error.Code() == Code::sePointAtInfinity) return false;
        throw;
    }
    const auto* p1 = dynamic_cast<const TWireloCryptoECPointBI*>(r1.get());
    const auto* p2 = dynamic_cast<const TWireloCryptoECPointBI*>(r2.get());
    if (p1 == nullptr || p2 == nullptr) throw EWireloCryptoError(Code::seInvalidInputArgs);
    TWireloCryptoECPointBI sum;
    AddPoints(*p1, *p2, sum);
    // Tested before normalising, which raises for a zero Z; here infinity has to come out as
    // false.
    if (sum.IsInfinity()) return false;
    NormalizePoint(sum);
    // X is reduced modulo p but r modulo n, so X may be n or more and needs this second reduction
    // before the two can be compared.
    return sum.X->Modulo(*n_).IsEqual(r);
}

}  // namespace quenvail::crypto
