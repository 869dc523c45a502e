// ARM64 kernels of AES with the ARMv8 cryptography extension (AESE/AESMC and
// AESD/AESIMC: single blocks and eight-block counter mode) and of GHASH with PMULL
// (eight blocks per reduction with the powers H..H^8). Each function carries its own
// target attribute; the backend installs them only when the processor has the instructions.

#include "crypto/Wirelo.Crypto.Cpu.h"
#include "crypto/Wirelo.Crypto.Functions.h"

#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstring>

namespace quenvail::crypto {

#define QV_ARMV8_CRYPTO_TARGET __attribute__((target("+crypto")))

namespace {

inline uint64_t LoadBE64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}
inline void StoreBE64(uint8_t* p, uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// The next n counter blocks from counter, written to out; counter is left at the one
// after them. The counter is public (it comes from the IV), so its carry may branch.
void NextCounters(uint8_t* counter, uint8_t (*out)[16], int n, bool counter32) {
    if (counter32) {
        const uint32_t low = GetUInt32BE(counter + 12);
        for (int i = 0; i < n; ++i) {
            std::memcpy(out[i], counter, 12);
            PutUInt32BE(low + uint32_t(i), out[i], 12);
        }
        PutUInt32BE(low + uint32_t(n), counter, 12);
        return;
    }
    uint64_t high = LoadBE64(counter), low = LoadBE64(counter + 8);
    for (int i = 0; i < n; ++i) {
        StoreBE64(out[i], high);
        StoreBE64(out[i] + 8, low);
        ++low;
        high += low == 0;
    }
    StoreBE64(counter, high);
    StoreBE64(counter + 8, low);
}

}  // namespace

// AESE adds the round key before SubBytes and ShiftRows, so the keys come one round
// early against the textbook rounds and the last one is added on its own.
QV_ARMV8_CRYPTO_TARGET bool AesArmv8EncryptBlock(uint8_t* block, const uint8_t* roundKeys, int rounds) {
    uint8x16_t b = vld1q_u8(block);
    for (int i = 0; i < rounds - 1; ++i) b = vaesmcq_u8(vaeseq_u8(b, vld1q_u8(roundKeys + 16 * i)));
    b = veorq_u8(vaeseq_u8(b, vld1q_u8(roundKeys + 16 * (rounds - 1))), vld1q_u8(roundKeys + 16 * rounds));
    vst1q_u8(block, b);
    return true;
}

// roundKeys: the equivalent inverse cipher's keys, last encryption round key first.
QV_ARMV8_CRYPTO_TARGET bool AesArmv8DecryptBlock(uint8_t* block, const uint8_t* roundKeys, int rounds) {
    uint8x16_t b = vld1q_u8(block);
    for (int i = 0; i < rounds - 1; ++i) b = vaesimcq_u8(vaesdq_u8(b, vld1q_u8(roundKeys + 16 * i)));
    b = veorq_u8(vaesdq_u8(b, vld1q_u8(roundKeys + 16 * (rounds - 1))), vld1q_u8(roundKeys + 16 * rounds));
    vst1q_u8(block, b);
    return true;
}

QV_ARMV8_CRYPTO_TARGET bool AesArmv8CtrKernel(uint8_t* data, std::size_t blocks, uint8_t* counter,
                                              const uint8_t* roundKeys, int rounds, bool counter32) {
    uint8x16_t k[15];
    for (int i = 0; i <= rounds; ++i) k[i] = vld1q_u8(roundKeys + 16 * i);
    uint8_t counters[8][16];
    uint8x16_t b[8];
    while (blocks > 0) {
        const int n = blocks >= 8 ? 8 : int(blocks);
        NextCounters(counter, counters, n, counter32);
        for (int j = 0; j < 8; ++j) b[j] = vld1q_u8(counters[j]);
        for (int i = 0; i < rounds - 1; ++i)
            for (int j = 0; j < 8; ++j) b[j] = vaesmcq_u8(vaeseq_u8(b[j], k[i]));
        for (int j = 0; j < 8; ++j) b[j] = veorq_u8(vaeseq_u8(b[j], k[rounds - 1]), k[rounds]);
        for (int j = 0; j < n; ++j) vst1q_u8(data + 16 * j, veorq_u8(vld1q_u8(data + 16 * j), b[j]));
        data += 16 * std::size_t(n);
        blocks -= std::size_t(n);
    }
    // Round keys and keystream may have been spilled here.
    SecureZero(k, sizeof k);
    SecureZero(b, sizeof b);
    SecureZero(counters, sizeof counters);
    return true;
}

namespace {

// GHASH works on bits in the reflected order: bit 7 of byte 0 is the coefficient of x^0.
// Reversing the bits of every byte turns a block, read as a little-endian 128-bit number,
// into the polynomial with coefficient k at bit k, which PMULL multiplies directly.
inline uint64x2_t LoadPoly(const uint8_t* p) { return vreinterpretq_u64_u8(vrbitq_u8(vld1q_u8(p))); }
inline void StorePoly(uint8_t* p, uint64x2_t v) { vst1q_u8(p, vrbitq_u8(vreinterpretq_u8_u64(v))); }

QV_ARMV8_CRYPTO_TARGET inline uint64x2_t Pmull(uint64_t a, uint64_t b) {
    return vreinterpretq_u64_p128(vmull_p64(poly64_t(a), poly64_t(b)));
}

// The unreduced 256-bit product of a and b, accumulated into lo, mid and hi (mid is the
// middle 128 bits, to be added at bit 64).
QV_ARMV8_CRYPTO_TARGET inline void MulAccumulate(uint64x2_t a, uint64x2_t b, uint64x2_t& lo, uint64x2_t& mid,
                                                 uint64x2_t& hi) {
    const uint64_t a0 = vgetq_lane_u64(a, 0), a1 = vgetq_lane_u64(a, 1);
    const uint64_t b0 = vgetq_lane_u64(b, 0), b1 = vgetq_lane_u64(b, 1);
    lo = veorq_u64(lo, Pmull(a0, b0));
    hi = veorq_u64(hi, Pmull(a1, b1));
    mid = veorq_u64(mid, veorq_u64(Pmull(a0, b1), Pmull(a1, b0)));
}

// lo + mid x^64 + hi x^128 modulo x^128 + x^7 + x^2 + x + 1: x^128 is folded back as
// x^7 + x^2 + x + 1 (0x87), the top 64 bits first, then the 64 bits that fold produces.
QV_ARMV8_CRYPTO_TARGET inline uint64x2_t Reduce(uint64x2_t lo, uint64x2_t mid, uint64x2_t hi) {
    const uint64x2_t zero = vdupq_n_u64(0);
    lo = veorq_u64(lo, vextq_u64(zero, mid, 1));
    hi = veorq_u64(hi, vextq_u64(mid, zero, 1));
    // hi1 x^192 = hi1 * 0x87 x^64: at most 71 bits, added at bit 64.
    const uint64x2_t t = Pmull(vgetq_lane_u64(hi, 1), 0x87);
    lo = veorq_u64(lo, vextq_u64(zero, t, 1));
    const uint64_t top = vgetq_lane_u64(hi, 0) ^ vgetq_lane_u64(t, 1);
    return veorq_u64(lo, Pmull(top, 0x87));
}

QV_ARMV8_CRYPTO_TARGET inline uint64x2_t GfMul(uint64x2_t a, uint64x2_t b) {
    uint64x2_t lo = vdupq_n_u64(0), mid = lo, hi = lo;
    MulAccumulate(a, b, lo, mid, hi);
    return Reduce(lo, mid, hi);
}

}  // namespace

// table: H^1 .. H^8 as polynomials (16 bytes each).
QV_ARMV8_CRYPTO_TARGET bool GhashPmullPrepare(const uint8_t* h, uint8_t* table) {
    const uint64x2_t h1 = LoadPoly(h);
    uint64x2_t power = h1;
    for (int i = 0; i < 8; ++i) {
        if (i > 0) power = GfMul(power, h1);
        vst1q_u8(table + 16 * i, vreinterpretq_u8_u64(power));
    }
    return true;
}

QV_ARMV8_CRYPTO_TARGET bool GhashPmullAbsorb(uint8_t* xBytes, const uint8_t* table, const uint8_t* data,
                                             std::size_t blocks) {
    const auto power = [table](int i) { return vreinterpretq_u64_u8(vld1q_u8(table + 16 * i)); };
    uint64x2_t x = LoadPoly(xBytes);
    while (blocks >= 8) {
        // Eight blocks times H^8 .. H^1, one reduction.
        uint64x2_t lo = vdupq_n_u64(0), mid = lo, hi = lo;
        for (int j = 0; j < 8; ++j) {
            uint64x2_t a = LoadPoly(data + 16 * j);
            if (j == 0) a = veorq_u64(a, x);
            MulAccumulate(a, power(7 - j), lo, mid, hi);
        }
        x = Reduce(lo, mid, hi);
        data += 128;
        blocks -= 8;
    }
    const uint64x2_t h1 = power(0);
    for (; blocks > 0; --blocks, data += 16) x = GfMul(veorq_u64(x, LoadPoly(data)), h1);
    StorePoly(xBytes, x);
    return true;
}

}  // namespace quenvail::crypto

#endif
