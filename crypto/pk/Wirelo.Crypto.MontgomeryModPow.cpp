// Montgomery exponentiation without branches or table indexes on the exponent: the
// exponent's bits only ever select between two computed products by a mask, and every
// loop runs a count fixed by the modulus's length.

#include "crypto/pk/Wirelo.Crypto.MontgomeryModPow.h"

#include "crypto/Wirelo.Crypto.Functions.h"
#include "crypto/Wirelo.Crypto.Support.h"

#include <cstddef>

namespace quenvail::crypto {
namespace {

// A limb array that is zero-filled when it leaves scope, also when an error passes.
class TSecretLimbs {
public:
    explicit TSecretLimbs(std::size_t count) : limbs_(count, 0) {}
    TSecretLimbs(const TSecretLimbs&) = delete;
    TSecretLimbs& operator=(const TSecretLimbs&) = delete;
    ~TSecretLimbs() { SecureZero(limbs_.data(), limbs_.size() * sizeof(uint32_t)); }

    uint32_t* Data() { return limbs_.data(); }
    const uint32_t* Data() const { return limbs_.data(); }
    uint32_t& operator[](std::size_t i) { return limbs_[i]; }
    uint32_t operator[](std::size_t i) const { return limbs_[i]; }

private:
    TLongWordArr limbs_;
};

// out[i] = mask ? ifSet[i] : ifClear[i] for an all-ones or all-zeros mask.
void SelectLimbs(uint32_t* out, const uint32_t* ifSet, const uint32_t* ifClear, uint32_t mask, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] = (ifSet[i] & mask) | (ifClear[i] & ~mask);
}

// difference = a - b over count limbs; answers the final borrow (0 or 1).
uint32_t SubtractLimbs(uint32_t* difference, const uint32_t* a, const uint32_t* b, std::size_t count) {
    uint32_t borrow = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const uint64_t x = uint64_t(a[i]) - b[i] - borrow;
        difference[i] = uint32_t(x);
        borrow = uint32_t(x >> 63);
    }
    return borrow;
}

// The Montgomery product into out (s limbs; may be a or b). scratch holds the 2s + 1
// limbs of the product and its reduction.
void ProductInto(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint32_t* n, uint32_t nPrime,
                 std::size_t s, uint32_t* scratch) {
    uint32_t* t = scratch;
    for (std::size_t i = 0; i <= 2 * s; ++i) t[i] = 0;

    // The full product a·b, no limb skipped.
    for (std::size_t i = 0; i < s; ++i) {
        uint64_t carry = 0;
        for (std::size_t j = 0; j < s; ++j) {
            const uint64_t x = uint64_t(a[i]) * b[j] + t[i + j] + carry;
            t[i + j] = uint32_t(x);
            carry = x >> 32;
        }
        t[i + s] = uint32_t(carry);
    }

    // s reduction steps: adding m·n·2^(32i) clears limb i; the carry runs to the top
    // limb every time, so the work does not depend on where it stops.
    for (std::size_t i = 0; i < s; ++i) {
        const uint32_t m = t[i] * nPrime;
        uint64_t carry = 0;
        for (std::size_t j = 0; j < s; ++j) {
            const uint64_t x = uint64_t(m) * n[j] + t[i + j] + carry;
            t[i + j] = uint32_t(x);
            carry = x >> 32;
        }
        for (std::size_t k = i + s; k <= 2 * s; ++k) {
            const uint64_t x = uint64_t(t[k]) + carry;
            t[k] = uint32_t(x);
            carry = x >> 32;
        }
    }

    // u = the upper s + 1 limbs, below 2n; u - n is kept when it did not borrow. The
    // difference goes to the low limbs, which the reduction has left at zero.
    const uint32_t* u = t + s;
    uint32_t* difference = t;
    const uint32_t lowBorrow = SubtractLimbs(difference, u, n, s);
    const uint64_t top = uint64_t(u[s]) - lowBorrow;
    const uint32_t borrow = uint32_t(top >> 63);
    const uint32_t keepDifference = borrow - 1;  // all ones when u >= n
    SelectLimbs(out, difference, u, keepDifference, s);
}

void CheckOperandSizes(std::size_t a, std::size_t b, std::size_t n) {
    if (n == 0 || a != n || b != n) throw EWireloCryptoError("Invalid Montgomery operand size");
}

// Big-endian bytes into s little-endian limbs; the modulus's width bounds every input.
void BytesToLimbs(uint32_t* limbs, const TBytes& bytes, std::size_t s) {
    if (bytes.size() > 4 * s) throw EWireloCryptoError("Integer is wider than the modulus");
    const std::size_t count = bytes.size();
    for (std::size_t i = 0; i < count; ++i) limbs[i / 4] |= uint32_t(bytes[count - 1 - i]) << (8 * (i % 4));
}

// R² mod n by 64·s doublings of 1, each followed by a subtraction of n taken by mask.
void ComputeRSquared(uint32_t* r, const uint32_t* n, std::size_t s, uint32_t* difference) {
    for (std::size_t i = 0; i < s; ++i) r[i] = 0;
    r[0] = 1;
    for (std::size_t step = 0; step < 64 * s; ++step) {
        uint32_t carry = 0;
        for (std::size_t i = 0; i < s; ++i) {
            const uint32_t next = r[i] >> 31;
            r[i] = (r[i] << 1) | carry;
            carry = next;
        }
        // The doubled value is carry·R + r; it is at least n when it carried or did not borrow.
        const uint32_t borrow = SubtractLimbs(difference, r, n, s);
        const uint32_t take = 0u - (carry | (borrow ^ 1u));
        SelectLimbs(r, difference, r, take, s);
    }
}

}  // namespace

uint32_t MontgomeryNPrime(uint32_t lowestLimb) {
    // Newton's iteration doubles the correct low bits each step: 1 → 2 → … → 32.
    uint32_t x = 1;
    for (int i = 0; i < 5; ++i) x *= 2u - lowestLimb * x;
    return 0u - x;
}

TLongWordArr MontgomeryProduct(const TLongWordArr& a, const TLongWordArr& b, const TLongWordArr& n,
                               uint32_t nPrime) {
    CheckOperandSizes(a.size(), b.size(), n.size());
    const std::size_t s = n.size();
    TSecretLimbs scratch(2 * s + 1);
    TLongWordArr out(s);
    ProductInto(out.data(), a.data(), b.data(), n.data(), nPrime, s, scratch.Data());
    return out;
}

TBytes MontgomeryModPow(const TBytes& base, const TBytes& exponent, const TBytes& modulus) {
    const std::size_t s = (modulus.size() + 3) / 4;
    if (s == 0) throw EWireloCryptoError("Modulus must not be empty");

    TSecretLimbs n(s), x(s), e(s);
    BytesToLimbs(n.Data(), modulus, s);
    BytesToLimbs(x.Data(), base, s);
    BytesToLimbs(e.Data(), exponent, s);

    TSecretLimbs scratch(2 * s + 1);
    // The base is public (a generator or the peer's value); only the exponent is secret.
    if (SubtractLimbs(scratch.Data(), x.Data(), n.Data(), s) == 0)
        throw EWireloCryptoError("Base must be smaller than the modulus");
    if ((n[0] & 1) == 0) throw EWireloCryptoError("Modulus must be odd");
    const uint32_t nPrime = MontgomeryNPrime(n[0]);

    TSecretLimbs rSquared(s), one(s), baseMont(s), accumulator(s), square(s), multiplied(s);
    ComputeRSquared(rSquared.Data(), n.Data(), s, scratch.Data());
    one[0] = 1;
    ProductInto(baseMont.Data(), x.Data(), rSquared.Data(), n.Data(), nPrime, s, scratch.Data());
    ProductInto(accumulator.Data(), one.Data(), rSquared.Data(), n.Data(), nPrime, s, scratch.Data());

    // Only the bits of the exponent's array: its length is public (DHE exponents are a fixed
    // 32 bytes), and the modulus's further width would square through leading zeros.
    for (std::size_t bit = 8 * exponent.size(); bit-- > 0;) {
        ProductInto(square.Data(), accumulator.Data(), accumulator.Data(), n.Data(), nPrime, s, scratch.Data());
        ProductInto(multiplied.Data(), square.Data(), baseMont.Data(), n.Data(), nPrime, s, scratch.Data());
        const uint32_t mask = 0u - ((e[bit / 32] >> (bit % 32)) & 1u);
        SelectLimbs(accumulator.Data(), multiplied.Data(), square.Data(), mask, s);
    }

    ProductInto(accumulator.Data(), accumulator.Data(), one.Data(), n.Data(), nPrime, s, scratch.Data());
    TBytes result(modulus.size());
    const std::size_t length = result.size();
    for (std::size_t i = 0; i < length; ++i) result[length - 1 - i] = uint8_t(accumulator[i / 4] >> (8 * (i % 4)));
    return result;
}

}  // namespace quenvail::crypto
