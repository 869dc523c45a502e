/*
 * Turns message blocks into updated SHA-512 chaining words. Each block's sixteen big-endian words
 * enter a circular schedule, eighty rounds mix them with K512 into working copies of the state,
 * and the copies are added back. The macros nest from an eight-round step through a single round
 * to the source of its word, so loaded and computed words share one round body. Initial values,
 * padding and output bytes are the caller's part, and state must hold the result of the preceding
 * block on entry.
 */
#pragma once
// Round constants of SHA-256 and SHA-512 and the portable SHA-512 compression, shared
// by the digest classes and the x86-64 kernels. The compression is always inlined, so
// a caller compiled for another instruction set (BMI2) gets its own machine code.

#include "crypto/Wirelo.Crypto.Functions.h"

#include <cstddef>
#include <cstdint>

namespace quenvail::crypto::shacore {

// The 16-byte alignment permits aligned 128-bit loads of four constants at a time.
alignas(16) inline constexpr uint32_t K256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Indexed by round number. The upper halves of the first 64 entries equal K256, which gives a
// quick check after an edit.
inline constexpr uint64_t K512[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

// n must lie between 1 and 63: with 0 the left shift would be by 64, which is undefined for a
// 64-bit value.
constexpr uint64_t Ror64(uint64_t x, unsigned n) { return (x >> n) | (x << (64 - n)); }

// Compresses whole 128-byte blocks into the eight chaining words; the schedule is
// wiped once at the end, since it may hold key material (HMAC pads).
__attribute__((always_inline)) inline void Sha512Compress(uint64_t* state, const uint8_t* data,
                                                           std::size_t blocks) {
    // Sixteen words are enough, since word i depends on nothing older than word i - 16 and can
    // take over its slot, i & 15.
    uint64_t w[16];
    // Eight rounds per step with the roles of the working variables rotated by name,
    // so that no round moves values between registers.
#define QV_SHA512_LOAD(i) (w[i] = GetUInt64BE(data + 8 * (i)))
// Slot i & 15 still holds word i - 16, so adding in place supplies that term; offsets 14, 9 and 1
// reach words i - 2, i - 7 and i - 15. For i = 16, slot 0 gains terms from slots 14, 9 and 1.
// Indices must come in rising order, each evaluated once, or later words are wrong.
#define QV_SHA512_SCHED(i)                                                                      \
    (w[(i) & 15] += (Ror64(w[((i) + 14) & 15], 19) ^ Ror64(w[((i) + 14) & 15], 61) ^               \
                     (w[((i) + 14) & 15] >> 6)) +                                               \
                    w[((i) + 9) & 15] +                                                         \
                    (Ror64(w[((i) + 1) & 15], 1) ^ Ror64(w[((i) + 1) & 15], 8) ^ (w[((i) + 1) & 15] >> 7)))
// W(i) appears once because it writes to w. The round changes just d and h, which serve as e and a
// in the next round. The term with f ^ g takes bits of f where e has ones and bits of g elsewhere;
// the last term is the bitwise majority of a, b and c.
#define QV_SHA512_ROUND(a, b, c, d, e, f, g, h, i, W)                                                \
    do {                                                                                           \
        const uint64_t t1 = h + (Ror64(e, 14) ^ Ror64(e, 18) ^ Ror64(e, 41)) + (g ^ (e & (f ^ g))) + \
                            K512[i] + W(i);                                                        \
        d += t1;                                                                                   \
        h = t1 + (Ror64(a, 28) ^ Ror64(a, 34) ^ Ror64(a, 39)) + ((a & b) | (c & (a | b)));          \
    } while (0)
// After eight rounds the names are back in their first roles, so the next step can use the same
// argument order. A step of another length would leave them shifted when state is updated.
#define QV_SHA512_ROUND8(i, W)                          \
    do {                                                \
        QV_SHA512_ROUND(a, b, c, d, e, f, g, h, i + 0, W); \
        QV_SHA512_ROUND(h, a, b, c, d, e, f, g, i + 1, W); \
        QV_SHA512_ROUND(g, h, a, b, c, d, e, f, i + 2, W); \
        QV_SHA512_ROUND(f, g, h, a, b, c, d, e, i + 3, W); \
        QV_SHA512_ROUND(e, f, g, h, a, b, c, d, i + 4, W); \
        QV_SHA512_ROUND(d, e, f, g, h, a, b, c, i + 5, W); \
        QV_SHA512_ROUND(c, d, e, f, g, h, a, b, i + 6, W); \
        QV_SHA512_ROUND(b, c, d, e, f, g, h, a, i + 7, W); \
    } while (0)
    // With zero blocks, data is not read and state stays as it was.
    for (std::size_t blk = 0; blk < blocks; ++blk, data += 128) {
        uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
        QV_SHA512_ROUND8(0, QV_SHA512_LOAD);
        QV_SHA512_ROUND8(8, QV_SHA512_LOAD);
        // Eight steps, with i from 16 to 72, cover rounds 16 to 79. Both load steps must come
        // first, as they fill the sixteen slots that the schedule reads.
        for (unsigned i = 16; i < 80; i += 8) QV_SHA512_ROUND8(i, QV_SHA512_SCHED);
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
#undef QV_SHA512_ROUND8
#undef QV_SHA512_ROUND
#undef QV_SHA512_SCHED
#undef QV_SHA512_LOAD
    // SecureZero is used because a plain memset on a local that is not read again may be optimised
    // away.
    SecureZero(w, sizeof w);
}

}  // namespace quenvail::crypto::shacore
