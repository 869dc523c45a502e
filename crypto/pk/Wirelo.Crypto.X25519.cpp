// X25519 on Curve25519 (RFC 7748 section 5) with its own arithmetic modulo p = 2^255 - 19.
// A field element is ten signed limbs of alternately 26 and 25 bits (limb i weighs
// 2^ceil(25.5 i)); sums and differences are left uncarried, products are formed in 64 bits
// and carried back. Every loop runs a fixed number of times and every array index is a
// loop counter, so neither the time nor the addresses touched depend on the scalar or on
// a field value.

#include "crypto/pk/Wirelo.Crypto.X25519.h"

#include "crypto/Wirelo.Crypto.Functions.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quenvail::crypto {
namespace {

constexpr int Limbs = 10;
using Fe = std::array<int32_t, Limbs>;
using WideFe = std::array<int64_t, Limbs>;

// Bits per limb: 26 for even limbs, 25 for odd ones.
constexpr int LimbBits(int i) { return (i & 1) != 0 ? 25 : 26; }

// Moves limb i's bits above its width into limb i + 1 (limb 9 into limb 0, times 19),
// rounding to the nearest so that the limb left behind is signed and small. The arithmetic
// below reads limbs through plain pointers: a lightly optimised build leaves the arrays'
// element accessor as a call, which then outweighed the arithmetic itself.
__attribute__((always_inline)) inline void CarryLimb(int64_t* h, int i) {
    const int bits = LimbBits(i);
    const int64_t carry = (h[i] + (int64_t(1) << (bits - 1))) >> bits;
    h[i] -= carry * (int64_t(1) << bits);
    if (i == Limbs - 1)
        h[0] += carry * 19;
    else
        h[i + 1] += carry;
}

// Brings 64-bit limbs back into their nominal widths (limb 1 may keep a few bits more).
Fe Carry(WideFe& wide) {
    static constexpr int order[] = {0, 4, 1, 5, 2, 6, 3, 7, 4, 8, 9, 0};
    int64_t* h = wide.data();
#pragma GCC unroll 12
    for (int i : order) CarryLimb(h, i);
    Fe out;
    int32_t* o = out.data();
    for (int i = 0; i < Limbs; ++i) o[i] = int32_t(h[i]);
    return out;
}

Fe Zero() { return Fe{}; }
Fe One() {
    Fe one{};
    one[0] = 1;
    return one;
}

Fe Add(const Fe& f, const Fe& g) {
    Fe h;
    for (int i = 0; i < Limbs; ++i) h[i] = f[i] + g[i];
    return h;
}

Fe Sub(const Fe& f, const Fe& g) {
    Fe h;
    for (int i = 0; i < Limbs; ++i) h[i] = f[i] - g[i];
    return h;
}

// Schoolbook product: f_i·g_j lands in limb (i + j) mod 10. Two odd limbs overshoot the
// weight of that limb by one bit (times 2), and what passes 2^255 folds back as 19. The
// doubled and 19-fold operands are formed once, and the fully unrolled sums then see only
// plain products with fixed operands.
Fe Mul(const Fe& fe, const Fe& ge) {
    const int32_t* f = fe.data();
    const int32_t* g = ge.data();
    WideFe f2e, g19e, he{};
    int64_t* f2 = f2e.data();
    int64_t* g19 = g19e.data();
    int64_t* h = he.data();
    for (int i = 0; i < Limbs; ++i) {
        f2[i] = 2 * int64_t(f[i]);
        g19[i] = 19 * int64_t(g[i]);
    }
#pragma GCC unroll 10
    for (int i = 0; i < Limbs; ++i)
#pragma GCC unroll 10
        for (int j = 0; j < Limbs; ++j) {
            const int64_t a = (i & j & 1) != 0 ? f2[i] : int64_t(f[i]);
            const int64_t b = i + j >= Limbs ? g19[j] : int64_t(g[j]);
            h[(i + j) % Limbs] += a * b;
        }
    return Carry(he);
}

// As Mul, with each pair f_i·f_j (i < j) formed once and doubled.
Fe Square(const Fe& fe) {
    const int32_t* f = fe.data();
    WideFe f2e, f19e, f38e, he{};
    int64_t* f2 = f2e.data();
    int64_t* f19 = f19e.data();
    int64_t* f38 = f38e.data();
    int64_t* h = he.data();
    for (int i = 0; i < Limbs; ++i) {
        f2[i] = 2 * int64_t(f[i]);
        f19[i] = 19 * int64_t(f[i]);
        f38[i] = 38 * int64_t(f[i]);
    }
#pragma GCC unroll 10
    for (int i = 0; i < Limbs; ++i)
#pragma GCC unroll 10
        for (int j = i; j < Limbs; ++j) {
            const bool wraps = i + j >= Limbs, oddPair = (i & j & 1) != 0;
            const int64_t a = i != j ? f2[i] : int64_t(f[i]);
            const int64_t b = wraps ? (oddPair ? f38[j] : f19[j]) : (oddPair ? f2[j] : int64_t(f[j]));
            h[(i + j) % Limbs] += a * b;
        }
    return Carry(he);
}

Fe SquareTimes(Fe f, int count) {
    for (int n = 0; n < count; ++n) f = Square(f);
    return f;
}

Fe Mul121666(const Fe& f) {
    WideFe h;
    for (int i = 0; i < Limbs; ++i) h[i] = int64_t(f[i]) * 121666;
    return Carry(h);
}

// z^(p-2) = z^(2^255 - 21), which is 1/z for z != 0 and 0 for z = 0: 254 squarings and
// 11 multiplications.
Fe Invert(const Fe& z) {
    Fe z2 = Square(z);                                      // z^2
    Fe z9 = Mul(SquareTimes(z2, 2), z);                     // z^9
    Fe z11 = Mul(z9, z2);                                   // z^11
    Fe t = Mul(Square(z11), z9);                            // z^(2^5 - 1)
    Fe z2_10 = Mul(SquareTimes(t, 5), t);                   // z^(2^10 - 1)
    Fe z2_20 = Mul(SquareTimes(z2_10, 10), z2_10);          // z^(2^20 - 1)
    t = Mul(SquareTimes(z2_20, 20), z2_20);                 // z^(2^40 - 1)
    Fe z2_50 = Mul(SquareTimes(t, 10), z2_10);              // z^(2^50 - 1)
    Fe z2_100 = Mul(SquareTimes(z2_50, 50), z2_50);         // z^(2^100 - 1)
    t = Mul(SquareTimes(z2_100, 100), z2_100);              // z^(2^200 - 1)
    t = Mul(SquareTimes(t, 50), z2_50);                     // z^(2^250 - 1)
    Fe result = Mul(SquareTimes(t, 5), z11);                // z^(2^255 - 21)
    for (Fe* e : {&z2, &z9, &z11, &t, &z2_10, &z2_20, &z2_50, &z2_100}) SecureZero(e->data(), sizeof(Fe));
    return result;
}

// Exchanges f and g when bit is 1 and leaves both when it is 0, by a mask.
void ConditionalSwap(Fe& f, Fe& g, uint32_t bit) {
    const int32_t mask = int32_t(0u - bit);
    for (int i = 0; i < Limbs; ++i) {
        const int32_t t = mask & (f[i] ^ g[i]);
        f[i] ^= t;
        g[i] ^= t;
    }
}

uint64_t Load3(const uint8_t* s) { return uint64_t(s[0]) | (uint64_t(s[1]) << 8) | (uint64_t(s[2]) << 16); }
uint64_t Load4(const uint8_t* s) { return Load3(s) | (uint64_t(s[3]) << 24); }

// 32 bytes little-endian with bit 255 ignored; values from p up to 2^255 - 1 are
// accepted and end up reduced by the arithmetic that follows.
Fe Decode(const uint8_t s[32]) {
    // Each limb takes a disjoint run of bits starting at its weight (bits 0-31, 32-55,
    // 56-79, ...), read from a 4- or 3-byte group and shifted into place.
    struct Group {
        int offset, bytes, shift;
    };
    static constexpr Group groups[Limbs] = {{0, 4, 0},  {4, 3, 6},  {7, 3, 5},  {10, 3, 3}, {13, 3, 2},
                                            {16, 4, 0}, {20, 3, 7}, {23, 3, 5}, {26, 3, 4}, {29, 3, 2}};
    WideFe h;
    for (int i = 0; i < Limbs; ++i) {
        const Group& g = groups[i];
        const uint64_t v = g.bytes == 4 ? Load4(s + g.offset) : Load3(s + g.offset);
        h[i] = int64_t(v << g.shift);
    }
    h[Limbs - 1] &= (int64_t(1) << 25) - 1;  // bit 255
    Fe out = Carry(h);
    SecureZero(h.data(), sizeof h);
    return out;
}

// The canonical value below p, 32 bytes little-endian.
void Encode(uint8_t s[32], const Fe& f) {
    WideFe h;
    for (int i = 0; i < Limbs; ++i) h[i] = f[i];
    // q = floor(value / p), which for carried limbs is 0, 1 (value at least p) or -1 (value
    // slightly below 0): whether adding 19 carries out of bit 255, and in which direction.
    int64_t q = (19 * h[Limbs - 1] + (int64_t(1) << 24)) >> 25;
    for (int i = 0; i < Limbs; ++i) q = (h[i] + q) >> LimbBits(i);
    // Subtract q·p: add 19q, then drop what carries past bit 255.
    h[0] += 19 * q;
    for (int i = 0; i < Limbs; ++i) {
        const int64_t carry = h[i] >> LimbBits(i);
        h[i] -= carry * (int64_t(1) << LimbBits(i));
        if (i + 1 < Limbs) h[i + 1] += carry;
    }
    // Every limb now lies in [0, 2^width); pack the 255 bits.
    uint64_t acc = 0;
    int accBits = 0, out = 0;
    for (int i = 0; i < Limbs; ++i) {
        acc |= uint64_t(h[i]) << accBits;
        accBits += LimbBits(i);
        for (; accBits >= 8; accBits -= 8, acc >>= 8) s[out++] = uint8_t(acc);
    }
    s[out] = uint8_t(acc);
    SecureZero(h.data(), sizeof h);
    SecureZero(&q, sizeof q);
    SecureZero(&acc, sizeof acc);
}

// The field elements of the ladder, kept together so that one wipe clears them all.
struct Ladder {
    Fe x1, x2, z2, x3, z3, t0, t1;
};

// One Montgomery ladder step: (x2:z2) doubled, (x3:z3) = (x2:z2) + (x3:z3) with the
// difference x1. The doubling adds 121666·E to BB where RFC 7748 adds 121665·E to AA;
// both give the same z2 because AA - BB = E.
void LadderStep(Ladder& l) {
    l.t0 = Sub(l.x3, l.z3);      // D
    l.t1 = Sub(l.x2, l.z2);      // B
    l.x2 = Add(l.x2, l.z2);      // A
    l.z2 = Add(l.x3, l.z3);      // C
    l.z3 = Mul(l.t0, l.x2);      // DA
    l.z2 = Mul(l.z2, l.t1);      // CB
    l.t0 = Square(l.t1);         // BB
    l.t1 = Square(l.x2);         // AA
    l.x3 = Add(l.z3, l.z2);      // DA + CB
    l.z2 = Sub(l.z3, l.z2);      // DA - CB
    l.x2 = Mul(l.t1, l.t0);      // x2 = AA·BB
    l.t1 = Sub(l.t1, l.t0);      // E = AA - BB
    l.z2 = Square(l.z2);         // (DA - CB)^2
    l.z3 = Mul121666(l.t1);      // 121666·E
    l.x3 = Square(l.x3);         // x3 = (DA + CB)^2
    l.t0 = Add(l.t0, l.z3);      // BB + 121666·E
    l.z3 = Mul(l.x1, l.z2);      // z3 = x1·(DA - CB)^2
    l.z2 = Mul(l.t1, l.t0);      // z2 = E·(BB + 121666·E)
}

}  // namespace

void X25519ScalarMult(uint8_t output[32], const uint8_t scalar[32], const uint8_t uCoordinate[32]) {
    std::array<uint8_t, 32> k;
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = scalar[i];
    k[0] &= 0xF8;
    k[31] = uint8_t((k[31] & 0x7F) | 0x40);

    Ladder l;
    l.x1 = Decode(uCoordinate);
    l.x2 = One();
    l.z2 = Zero();
    l.x3 = l.x1;
    l.z3 = One();
    uint32_t swap = 0, bit = 0;
    for (int t = 254; t >= 0; --t) {
        bit = (k[std::size_t(t >> 3)] >> (t & 7)) & 1u;
        swap ^= bit;
        ConditionalSwap(l.x2, l.x3, swap);
        ConditionalSwap(l.z2, l.z3, swap);
        swap = bit;
        LadderStep(l);
    }
    ConditionalSwap(l.x2, l.x3, swap);
    ConditionalSwap(l.z2, l.z3, swap);

    // A small-order u leaves z2 = 0, whose "inverse" is 0: the output is then all zeros.
    l.t0 = Invert(l.z2);
    l.t1 = Mul(l.x2, l.t0);
    Encode(output, l.t1);

    SecureZero(&l, sizeof l);
    SecureZero(k.data(), k.size());
    SecureZero(&swap, sizeof swap);
    SecureZero(&bit, sizeof bit);
}

}  // namespace quenvail::crypto
