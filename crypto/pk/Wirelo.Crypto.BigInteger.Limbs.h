#pragma once
// Unsigned arithmetic on little-endian arrays of 64-bit limbs: the layer under
// TBigInteger. Lengths count limbs; "normalised" means no zero top limb (zero has length
// 0). Output arrays never overlap the inputs unless a routine says otherwise.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace quenvail::crypto::limbs {

using TLimb = uint64_t;

// Zero-fills the limbs, then releases them.
void WipeLimbs(std::vector<TLimb>& limbs);

// Limb storage for temporaries: zero-filled when it goes out of scope, also when an
// exception passes.
class TWipedLimbs {
public:
    explicit TWipedLimbs(std::size_t count) : limbs_(count, 0) {}
    TWipedLimbs(const TWipedLimbs&) = delete;
    TWipedLimbs& operator=(const TWipedLimbs&) = delete;
    ~TWipedLimbs() { WipeLimbs(limbs_); }

    TLimb* Data() { return limbs_.data(); }
    const TLimb* Data() const { return limbs_.data(); }
    std::size_t Size() const { return limbs_.size(); }
    TLimb& operator[](std::size_t i) { return limbs_[i]; }
    // Hands the storage to a new owner, which takes over the duty to wipe it.
    std::vector<TLimb> Release() { return std::move(limbs_); }

private:
    std::vector<TLimb> limbs_;
};

// Length without zero top limbs.
inline std::size_t Trim(const TLimb* a, std::size_t n) {
    while (n > 0 && a[n - 1] == 0) --n;
    return n;
}

// -1, 0 or 1 for normalised a and b.
int Compare(const TLimb* a, std::size_t an, const TLimb* b, std::size_t bn);

// r = a + b over an limbs (an >= bn); answers the carry out. r may be a.
TLimb Add(TLimb* r, const TLimb* a, std::size_t an, const TLimb* b, std::size_t bn);
// r = a - b over an limbs (an >= bn); answers the borrow out. r may be a.
TLimb Subtract(TLimb* r, const TLimb* a, std::size_t an, const TLimb* b, std::size_t bn);

// r = a × b into an + bn limbs (all written).
void Multiply(TLimb* r, const TLimb* a, std::size_t an, const TLimb* b, std::size_t bn);
// r = a² into 2·an limbs (all written); about half the partial products of Multiply.
void Square(TLimb* r, const TLimb* a, std::size_t an);
// r = a × m + add over an limbs; answers the limb carried out. r may be a.
TLimb MultiplySmall(TLimb* r, const TLimb* a, std::size_t an, TLimb m, TLimb add);

// q = a div d over an limbs (d ≠ 0); answers the remainder. q may be a.
TLimb DivideSmall(TLimb* q, const TLimb* a, std::size_t an, TLimb d);
// Long division of normalised u by normalised v with vn ≥ 2 and un ≥ vn: q gets
// un − vn + 1 limbs, r gets vn limbs; either may be null when not wanted.
void Divide(TLimb* q, TLimb* r, const TLimb* u, std::size_t un, const TLimb* v, std::size_t vn);

// r = a << bits over an limbs (bits < 64); answers the bits shifted out. r may be a.
TLimb ShiftLeftBits(TLimb* r, const TLimb* a, std::size_t an, unsigned bits);
// r = a >> bits over an limbs (bits < 64); answers the bits shifted out, at the top of
// the limb. r may be a.
TLimb ShiftRightBits(TLimb* r, const TLimb* a, std::size_t an, unsigned bits);

// out = a^-1 mod m for an odd modulus m > 1 of k limbs and 0 < a < m (an limbs); out has
// k limbs. False when a and m have a common factor.
bool InverseOdd(TLimb* out, const TLimb* a, std::size_t an, const TLimb* m, std::size_t k);

// A modulus m of k limbs (normalised, non-zero) with mu = floor(2^(128k) / m).
struct TBarrettParams {
    const TLimb* m;
    std::size_t k;
    const TLimb* mu;
    std::size_t muLength;
};

// mu for the modulus, normalised.
std::vector<TLimb> BarrettMu(const TLimb* m, std::size_t k);
// Scratch limbs that BarrettReduce needs for a modulus of k limbs.
inline std::size_t BarrettScratchSize(std::size_t k) { return 4 * k + 8; }
// out = x mod m for normalised x with xn ≤ 2k; out has room for k limbs and must not
// overlap x. Answers the normalised length of out.
std::size_t BarrettReduce(TLimb* out, const TLimb* x, std::size_t xn, const TBarrettParams& p, TLimb* scratch);

}  // namespace quenvail::crypto::limbs
