#include "crypto/pk/Wirelo.Crypto.BigInteger.Limbs.h"

#include "crypto/Wirelo.Crypto.Functions.h"

#include <algorithm>
#include <cstring>

namespace quenvail::crypto::limbs {
namespace {

using TWide = unsigned __int128;

inline TLimb Low(TWide v) { return static_cast<TLimb>(v); }
inline TLimb High(TWide v) { return static_cast<TLimb>(v >> 64); }

// a − b − borrow; borrow becomes the borrow out (0 or 1).
inline TLimb SubtractStep(TLimb a, TLimb b, TLimb& borrow) {
    const TLimb d = a - b;
    const TLimb out = d - borrow;
    borrow = TLimb(a < b) | TLimb(d < borrow);
    return out;
}

// A shift by zero bits: a copy, with nothing shifted out (a shift by 64 would be undefined).
TLimb CopyUnshifted(TLimb* r, const TLimb* a, std::size_t an) {
    if (r != a) std::memmove(r, a, an * sizeof(TLimb));
    return 0;
}

}  // namespace

void WipeLimbs(std::vector<TLimb>& limbs) {
    SecureZero(limbs.data(), limbs.size() * sizeof(TLimb));
    std::vector<TLimb>().swap(limbs);
}

int Compare(const TLimb* a, std::size_t an, const TLimb* b, std::size_t bn) {
    if (an != bn) return an < bn ? -1 : 1;
    for (std::size_t i = an; i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

TLimb Add(TLimb* r, const TLimb* a, std::size_t an, const TLimb* b, std::size_t bn) {
    TLimb carry = 0;
    for (std::size_t i = 0; i < bn; ++i) {
        const TWide s = TWide(a[i]) + b[i] + carry;
        r[i] = Low(s);
        carry = High(s);
    }
    for (std::size_t i = bn; i < an; ++i) {
        const TLimb s = a[i] + carry;
        carry = s < carry ? 1 : 0;
        r[i] = s;
    }
    return carry;
}

TLimb Subtract(TLimb* r, const TLimb* a, std::size_t an, const TLimb* b, std::size_t bn) {
    TLimb borrow = 0;
    for (std::size_t i = 0; i < an; ++i) {
        r[i] = SubtractStep(a[i], i < bn ? b[i] : 0, borrow);
    }
    return borrow;
}

void Multiply(TLimb* r, const TLimb* a, std::size_t an, const TLimb* b, std::size_t bn) {
    std::fill(r, r + an + bn, TLimb{0});
    for (std::size_t i = 0; i < an; ++i) {
        const TLimb ai = a[i];
        if (ai == 0) continue;  // cheap for sparse values such as powers of two
        TLimb carry = 0;
        TLimb* row = r + i;
        for (std::size_t j = 0; j < bn; ++j) {
            const TWide t = TWide(ai) * b[j] + row[j] + carry;
            row[j] = Low(t);
            carry = High(t);
        }
        row[bn] = carry;
    }
}

void Square(TLimb* r, const TLimb* a, std::size_t an) {
    std::fill(r, r + 2 * an, TLimb{0});
    // The products a[i]·a[j] with i < j once, then doubled, then the squares added.
    for (std::size_t i = 0; i + 1 < an; ++i) {
        const TLimb ai = a[i];
        TLimb carry = 0;
        for (std::size_t j = i + 1; j < an; ++j) {
            const TWide t = TWide(ai) * a[j] + r[i + j] + carry;
            r[i + j] = Low(t);
            carry = High(t);
        }
        r[i + an] = carry;
    }
    ShiftLeftBits(r, r, 2 * an, 1);
    TLimb carry = 0;
    for (std::size_t i = 0; i < an; ++i) {
        const TWide p = TWide(a[i]) * a[i];
        const TWide lo = TWide(r[2 * i]) + Low(p) + carry;
        r[2 * i] = Low(lo);
        const TWide hi = TWide(r[2 * i + 1]) + High(p) + High(lo);
        r[2 * i + 1] = Low(hi);
        carry = High(hi);
    }
}

TLimb MultiplySmall(TLimb* r, const TLimb* a, std::size_t an, TLimb m, TLimb add) {
    TLimb carry = add;
    for (std::size_t i = 0; i < an; ++i) {
        const TWide t = TWide(a[i]) * m + carry;
        r[i] = Low(t);
        carry = High(t);
    }
    return carry;
}

TLimb DivideSmall(TLimb* q, const TLimb* a, std::size_t an, TLimb d) {
    TLimb rem = 0;
    for (std::size_t i = an; i-- > 0;) {
        const TWide cur = (TWide(rem) << 64) | a[i];
        q[i] = Low(cur / d);
        rem = Low(cur % d);
    }
    return rem;
}

TLimb ShiftLeftBits(TLimb* r, const TLimb* a, std::size_t an, unsigned bits) {
    if (bits == 0) return CopyUnshifted(r, a, an);
    TLimb out = 0;
    for (std::size_t i = 0; i < an; ++i) {
        const TLimb v = a[i];
        r[i] = (v << bits) | out;
        out = v >> (64 - bits);
    }
    return out;
}

TLimb ShiftRightBits(TLimb* r, const TLimb* a, std::size_t an, unsigned bits) {
    if (bits == 0) return CopyUnshifted(r, a, an);
    TLimb out = 0;
    for (std::size_t i = an; i-- > 0;) {
        const TLimb v = a[i];
        r[i] = (v >> bits) | out;
        out = v << (64 - bits);
    }
    return out;
}

// Knuth's algorithm D on 64-bit limbs with 128-bit intermediates: the divisor is shifted
// until its top bit is set, so that each estimated quotient limb is at most two too big.
void Divide(TLimb* q, TLimb* r, const TLimb* u, std::size_t un, const TLimb* v, std::size_t vn) {
    const unsigned shift = static_cast<unsigned>(__builtin_clzll(v[vn - 1]));
    TWipedLimbs vs(vn);
    TWipedLimbs us(un + 1);
    ShiftLeftBits(vs.Data(), v, vn, shift);
    us[un] = ShiftLeftBits(us.Data(), u, un, shift);
    const TLimb vTop = vs[vn - 1];
    const TLimb vNext = vs[vn - 2];
    const TWide base = TWide(1) << 64;
    for (std::size_t j = un - vn + 1; j-- > 0;) {
        TLimb* window = us.Data() + j;
        const TWide num = (TWide(window[vn]) << 64) | window[vn - 1];
        TWide qhat = num / vTop;
        TWide rhat = num % vTop;
        while (qhat >= base || qhat * vNext > ((rhat << 64) | window[vn - 2])) {
            --qhat;
            rhat += vTop;
            if (rhat >= base) break;
        }
        // window -= qhat × vs
        const TLimb qd = Low(qhat);
        TLimb carry = 0;
        TLimb borrow = 0;
        for (std::size_t i = 0; i < vn; ++i) {
            const TWide p = TWide(qd) * vs[i] + carry;
            carry = High(p);
            window[i] = SubtractStep(window[i], Low(p), borrow);
        }
        const TLimb top = window[vn];
        const TWide sub = TWide(carry) + borrow;
        window[vn] = top - Low(sub);
        TLimb qlimb = qd;
        if (TWide(top) < sub) {
            // qhat was one too big: add the divisor back.
            --qlimb;
            window[vn] += Add(window, window, vn, vs.Data(), vn);
        }
        if (q != nullptr) q[j] = qlimb;
    }
    if (r != nullptr) ShiftRightBits(r, us.Data(), vn, shift);
}

namespace {

bool IsOne(const TLimb* p, std::size_t n) { return n == 1 && p[0] == 1; }

// Halves p (n significant limbs) until it is odd, halving x modulo m along with it.
void HalveUntilOdd(TLimb* p, std::size_t& n, TLimb* x, const TLimb* m, std::size_t k) {
    while ((p[0] & 1) == 0) {
        ShiftRightBits(p, p, n, 1);
        n = Trim(p, n);
        if ((x[0] & 1) != 0) x[k] = Add(x, x, k, m, k);  // x + m is even, and below 2m
        ShiftRightBits(x, x, k + 1, 1);
    }
}

// x = (x − y) mod m for x, y in [0, m).
void SubtractMod(TLimb* x, const TLimb* y, const TLimb* m, std::size_t k) {
    if (Subtract(x, x, k, y, k) != 0) Add(x, x, k, m, k);
}

}  // namespace

// Binary extended Euclid: x1·a ≡ u and x2·a ≡ v (mod m) hold throughout, while u and v
// shrink by halving and subtraction until one of them is 1 (or 0: a common factor).
bool InverseOdd(TLimb* out, const TLimb* a, std::size_t an, const TLimb* m, std::size_t k) {
    TWipedLimbs u(k);
    TWipedLimbs v(k);
    TWipedLimbs x1(k + 1);
    TWipedLimbs x2(k + 1);
    std::copy(a, a + an, u.Data());
    std::copy(m, m + k, v.Data());
    std::size_t un = an;
    std::size_t vn = k;
    x1[0] = 1;
    while (!IsOne(u.Data(), un) && !IsOne(v.Data(), vn)) {
        if (un == 0 || vn == 0) return false;
        HalveUntilOdd(u.Data(), un, x1.Data(), m, k);
        HalveUntilOdd(v.Data(), vn, x2.Data(), m, k);
        if (Compare(u.Data(), un, v.Data(), vn) >= 0) {
            Subtract(u.Data(), u.Data(), un, v.Data(), vn);
            un = Trim(u.Data(), un);
            SubtractMod(x1.Data(), x2.Data(), m, k);
        } else {
            Subtract(v.Data(), v.Data(), vn, u.Data(), un);
            vn = Trim(v.Data(), vn);
            SubtractMod(x2.Data(), x1.Data(), m, k);
        }
    }
    const TLimb* x = IsOne(u.Data(), un) ? x1.Data() : x2.Data();
    std::copy(x, x + k, out);
    return true;
}

std::vector<TLimb> BarrettMu(const TLimb* m, std::size_t k) {
    TWipedLimbs power(2 * k + 1);
    power[2 * k] = 1;
    TWipedLimbs mu(k + 2);
    if (k == 1) {
        DivideSmall(mu.Data(), power.Data(), 2 * k + 1, m[0]);
    } else {
        Divide(mu.Data(), nullptr, power.Data(), 2 * k + 1, m, k);
    }
    std::vector<TLimb> out = mu.Release();
    out.resize(Trim(out.data(), out.size()));
    return out;
}

std::size_t BarrettReduce(TLimb* out, const TLimb* x, std::size_t xn, const TBarrettParams& p, TLimb* scratch) {
    const std::size_t k = p.k;
    if (xn < k) {
        std::copy(x, x + xn, out);
        return xn;
    }
    // q3 = floor(floor(x / b^(k-1)) × mu / b^(k+1))
    const TLimb* q1 = x + (k - 1);
    const std::size_t q1n = xn - (k - 1);
    TLimb* q2 = scratch;
    const std::size_t q2n = q1n + p.muLength;
    Multiply(q2, q1, q1n, p.mu, p.muLength);
    const TLimb* q3 = q2 + (k + 1);
    const std::size_t q3n = q2n > k + 1 ? Trim(q3, q2n - (k + 1)) : 0;
    // r2 = (q3 × m) mod b^(k+1), only the partial products below limb k + 1
    TLimb* r2 = q2 + q2n;
    std::fill(r2, r2 + k + 1, TLimb{0});
    for (std::size_t i = 0; i < q3n && i <= k; ++i) {
        TLimb carry = 0;
        std::size_t j = 0;
        for (; j < k && i + j <= k; ++j) {
            const TWide t = TWide(q3[i]) * p.m[j] + r2[i + j] + carry;
            r2[i + j] = Low(t);
            carry = High(t);
        }
        if (i + j <= k) r2[i + j] += carry;
    }
    // r = (x mod b^(k+1)) - r2, modulo b^(k+1)
    TLimb* r = r2 + (k + 1);
    const std::size_t r1n = std::min(xn, k + 1);
    std::copy(x, x + r1n, r);
    std::fill(r + r1n, r + k + 1, TLimb{0});
    Subtract(r, r, k + 1, r2, k + 1);
    std::size_t rn = Trim(r, k + 1);
    while (Compare(r, rn, p.m, k) >= 0) {
        Subtract(r, r, rn, p.m, k);
        rn = Trim(r, rn);
    }
    std::copy(r, r + rn, out);
    return rn;
}

}  // namespace quenvail::crypto::limbs
