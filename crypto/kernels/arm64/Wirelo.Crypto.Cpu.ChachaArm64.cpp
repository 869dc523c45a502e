// ARM64 kernels of ChaCha20 (NEON: one block, and four blocks at once) and of Poly1305
// (26-bit limbs, NEON four blocks per step in two pairs of lanes). Each lane of a
// Poly1305 step accumulates every fourth block times r^4; the last step multiplies the
// lanes by the descending powers instead and adds them up.

#include "crypto/Wirelo.Crypto.Cpu.h"
#include "crypto/cipher/Wirelo.Crypto.Poly1305Limbs.h"
#include "crypto/Wirelo.Crypto.Functions.h"

#if defined(__aarch64__)

#include <arm_neon.h>

namespace quenvail::crypto {

#define QV_NEON_TARGET __attribute__((target("+simd")))

namespace {

template <int N>
QV_NEON_TARGET inline uint32x4_t Rotl(uint32x4_t x) {
    if constexpr (N == 16)
        return vreinterpretq_u32_u16(vrev32q_u16(vreinterpretq_u16_u32(x)));
    else
        return vsriq_n_u32(vshlq_n_u32(x, N), x, 32 - N);
}

QV_NEON_TARGET inline void QuarterRound(uint32x4_t& a, uint32x4_t& b, uint32x4_t& c, uint32x4_t& d) {
    a = vaddq_u32(a, b);
    d = Rotl<16>(veorq_u32(d, a));
    c = vaddq_u32(c, d);
    b = Rotl<12>(veorq_u32(b, c));
    a = vaddq_u32(a, b);
    d = Rotl<8>(veorq_u32(d, a));
    c = vaddq_u32(c, d);
    b = Rotl<7>(veorq_u32(b, c));
}

QV_NEON_TARGET inline uint32x4_t LoadWords(const uint8_t* p) { return vreinterpretq_u32_u8(vld1q_u8(p)); }
QV_NEON_TARGET inline void StoreWords(uint8_t* p, uint32x4_t v) { vst1q_u8(p, vreinterpretq_u8_u32(v)); }

}  // namespace

// The state's rows in four vectors; the diagonal rounds rotate rows b, c and d into
// columns and back.
QV_NEON_TARGET bool ChachaNeonBlock(uint8_t* block, const uint8_t* state) {
    const uint32x4_t s0 = LoadWords(state), s1 = LoadWords(state + 16);
    const uint32x4_t s2 = LoadWords(state + 32), s3 = LoadWords(state + 48);
    uint32x4_t a = s0, b = s1, c = s2, d = s3;
    for (int i = 0; i < 10; ++i) {
        QuarterRound(a, b, c, d);
        b = vextq_u32(b, b, 1);
        c = vextq_u32(c, c, 2);
        d = vextq_u32(d, d, 3);
        QuarterRound(a, b, c, d);
        b = vextq_u32(b, b, 3);
        c = vextq_u32(c, c, 2);
        d = vextq_u32(d, d, 1);
    }
    StoreWords(block, vaddq_u32(a, s0));
    StoreWords(block + 16, vaddq_u32(b, s1));
    StoreWords(block + 32, vaddq_u32(c, s2));
    StoreWords(block + 48, vaddq_u32(d, s3));
    return true;
}

// Word i of four consecutive blocks in vector i; the counter word steps by lane.
QV_NEON_TARGET bool ChachaNeonFourBlocks(uint8_t* data, uint8_t* state, std::size_t blocks) {
    static constexpr uint32_t LaneSteps[4] = {0, 1, 2, 3};
    uint32x4_t x[16], s[16];
    for (; blocks >= 4; blocks -= 4, data += 256) {
        for (int i = 0; i < 16; ++i) s[i] = vdupq_n_u32(GetUInt32LE(state + 4 * i));
        s[12] = vaddq_u32(s[12], vld1q_u32(LaneSteps));
        for (int i = 0; i < 16; ++i) x[i] = s[i];
        for (int i = 0; i < 10; ++i) {
            QuarterRound(x[0], x[4], x[8], x[12]);
            QuarterRound(x[1], x[5], x[9], x[13]);
            QuarterRound(x[2], x[6], x[10], x[14]);
            QuarterRound(x[3], x[7], x[11], x[15]);
            QuarterRound(x[0], x[5], x[10], x[15]);
            QuarterRound(x[1], x[6], x[11], x[12]);
            QuarterRound(x[2], x[7], x[8], x[13]);
            QuarterRound(x[3], x[4], x[9], x[14]);
        }
        // A 4x4 transpose turns words 4g..4g+3 of the four blocks into 16 bytes of each.
        for (int g = 0; g < 4; ++g) {
            const uint32x4_t a = vaddq_u32(x[4 * g], s[4 * g]), b = vaddq_u32(x[4 * g + 1], s[4 * g + 1]);
            const uint32x4_t c = vaddq_u32(x[4 * g + 2], s[4 * g + 2]), d = vaddq_u32(x[4 * g + 3], s[4 * g + 3]);
            const uint64x2_t t0 = vreinterpretq_u64_u32(vtrn1q_u32(a, b));
            const uint64x2_t t1 = vreinterpretq_u64_u32(vtrn2q_u32(a, b));
            const uint64x2_t t2 = vreinterpretq_u64_u32(vtrn1q_u32(c, d));
            const uint64x2_t t3 = vreinterpretq_u64_u32(vtrn2q_u32(c, d));
            const uint64x2_t out[4] = {vtrn1q_u64(t0, t2), vtrn1q_u64(t1, t3), vtrn2q_u64(t0, t2), vtrn2q_u64(t1, t3)};
            for (int j = 0; j < 4; ++j) {
                uint8_t* p = data + 64 * j + 16 * g;
                vst1q_u8(p, veorq_u8(vld1q_u8(p), vreinterpretq_u8_u64(out[j])));
            }
        }
        PutUInt32LE(GetUInt32LE(state + 48) + 4, state + 48);
    }
    // The key words and keystream may have been spilled here.
    SecureZero(x, sizeof x);
    SecureZero(s, sizeof s);
    return true;
}

namespace {

// d = h * p for one pair of lanes: the limbs of h are below 2^32, p holds r0..r4 and
// 5 r1..5 r4 of each lane.
QV_NEON_TARGET inline void MulLimbs(const uint64x2_t* h, const uint32x2_t* p, uint64x2_t* d) {
    uint32x2_t n[5];
    for (int i = 0; i < 5; ++i) n[i] = vmovn_u64(h[i]);
    // Limb i times limb j lands in limb i + j; past limb 4 it wraps around times 5.
    static constexpr int Index[5][5] = {
        {0, 8, 7, 6, 5}, {1, 0, 8, 7, 6}, {2, 1, 0, 8, 7}, {3, 2, 1, 0, 8}, {4, 3, 2, 1, 0}};
    for (int k = 0; k < 5; ++k) {
        uint64x2_t sum = vmull_u32(n[0], p[Index[k][0]]);
        for (int i = 1; i < 5; ++i) sum = vmlal_u32(sum, n[i], p[Index[k][i]]);
        d[k] = sum;
    }
    SecureZero(n, sizeof n);
}

// Two carry chains side by side (0 -> 1 -> 2 -> 3 -> 4 and 3 -> 4 -> 0 -> 1) keep the
// step short; limbs 1 and 4 may stay a little above 2^26, which the next step allows.
QV_NEON_TARGET inline void CarryLanes(uint64x2_t* d, uint64x2_t* h) {
    const uint64x2_t mask = vdupq_n_u64(0x3FFFFFF);
    uint64x2_t c0 = vshrq_n_u64(d[0], 26), c3 = vshrq_n_u64(d[3], 26);
    d[0] = vandq_u64(d[0], mask);
    d[3] = vandq_u64(d[3], mask);
    d[1] = vaddq_u64(d[1], c0);
    d[4] = vaddq_u64(d[4], c3);
    const uint64x2_t c1 = vshrq_n_u64(d[1], 26), c4 = vshrq_n_u64(d[4], 26);
    d[1] = vandq_u64(d[1], mask);
    d[4] = vandq_u64(d[4], mask);
    d[2] = vaddq_u64(d[2], c1);
    d[0] = vaddq_u64(d[0], vaddq_u64(c4, vshlq_n_u64(c4, 2)));
    const uint64x2_t c2 = vshrq_n_u64(d[2], 26);
    c0 = vshrq_n_u64(d[0], 26);
    d[2] = vandq_u64(d[2], mask);
    d[0] = vandq_u64(d[0], mask);
    d[3] = vaddq_u64(d[3], c2);
    h[1] = vaddq_u64(d[1], c0);
    h[4] = vaddq_u64(d[4], vshrq_n_u64(d[3], 26));
    h[3] = vandq_u64(d[3], mask);
    h[0] = d[0];
    h[2] = d[2];
}

}  // namespace

// powers[4 v + lane] as the backend lays them out for four lanes: r^4, r^2, r^3, r. Pair 0
// (lanes 0 and 1) takes blocks 0 and 2 of each 64 bytes, pair 1 (lanes 2 and 3) blocks 1
// and 3, so that the last step multiplies block k by r^(4 - k).
QV_NEON_TARGET bool Poly1305NeonKernel(uint32_t* hLimbs, const uint64_t* powers, const uint8_t* data,
                                       std::size_t count, uint32_t hibit) {
    if (count < 64) return false;
    uint32x2_t last[2][9], step[9];
    for (int v = 0; v < 9; ++v) {
        last[0][v] = vmovn_u64(vld1q_u64(powers + 4 * v));
        last[1][v] = vmovn_u64(vld1q_u64(powers + 4 * v + 2));
        step[v] = vdup_n_u32(uint32_t(powers[4 * v]));
    }
    const uint64x2_t mask = vdupq_n_u64(0x3FFFFFF), high = vdupq_n_u64(hibit);
    uint64x2_t h[2][5], d[2][5];
    for (int i = 0; i < 5; ++i) {
        h[0][i] = vsetq_lane_u64(hLimbs[i], vdupq_n_u64(0), 0);
        h[1][i] = vdupq_n_u64(0);
    }
    uint64_t sums[5] = {};
    for (; count >= 64; count -= 64, data += 64) {
        for (int pair = 0; pair < 2; ++pair) {
            // Byte loads: the message may start at any address.
            const uint64x2_t first = vreinterpretq_u64_u8(vld1q_u8(data + 16 * pair));
            const uint64x2_t second = vreinterpretq_u64_u8(vld1q_u8(data + 32 + 16 * pair));
            const uint64x2_t lo = vzip1q_u64(first, second), hi = vzip2q_u64(first, second);
            uint64x2_t* limbs = h[pair];
            limbs[0] = vaddq_u64(limbs[0], vandq_u64(lo, mask));
            limbs[1] = vaddq_u64(limbs[1], vandq_u64(vshrq_n_u64(lo, 26), mask));
            limbs[2] = vaddq_u64(limbs[2], vandq_u64(vorrq_u64(vshrq_n_u64(lo, 52), vshlq_n_u64(hi, 12)), mask));
            limbs[3] = vaddq_u64(limbs[3], vandq_u64(vshrq_n_u64(hi, 14), mask));
            limbs[4] = vaddq_u64(limbs[4], vorrq_u64(vshrq_n_u64(hi, 40), high));
            MulLimbs(limbs, count == 64 ? last[pair] : step, d[pair]);
        }
        if (count == 64) {
            for (int i = 0; i < 5; ++i) sums[i] = vaddvq_u64(vaddq_u64(d[0][i], d[1][i]));
            break;
        }
        CarryLanes(d[0], h[0]);
        CarryLanes(d[1], h[1]);
    }
    CarryPoly1305Limbs(sums, hLimbs);
    // Powers of r and the accumulator may have been spilled here.
    SecureZero(last, sizeof last);
    SecureZero(step, sizeof step);
    SecureZero(h, sizeof h);
    SecureZero(d, sizeof d);
    SecureZero(sums, sizeof sums);
    return true;
}

}  // namespace quenvail::crypto

#endif
