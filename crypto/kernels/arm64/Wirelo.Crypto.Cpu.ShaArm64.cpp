// ARM64 kernels of the SHA compressions with the ARMv8 SHA instructions: SHA1C/SHA1P/
// SHA1M/SHA1H with SHA1SU0/SHA1SU1, SHA256H/SHA256H2 with SHA256SU0/SHA256SU1 (the
// cryptography extension), and SHA512H/SHA512H2 with SHA512SU0/SHA512SU1 (ARMv8.2).
// Each function carries its own target attribute, so the rest of the program runs on any
// ARMv8-A and these run only when the backend has seen the features.

#include "crypto/Wirelo.Crypto.Cpu.h"

#if defined(__aarch64__)

#include "crypto/hash/Wirelo.Crypto.ShaCore.h"

#include <arm_neon.h>

namespace quenvail::crypto {

#define QV_SHA2_TARGET __attribute__((target("+crypto")))
#define QV_SHA512_TARGET __attribute__((target("arch=armv8.2-a+sha3")))

namespace {

// Sixteen big-endian 32-bit message words as four vectors in host order.
inline void LoadWords32(const uint8_t* data, uint32x4_t* m) {
    for (int i = 0; i < 4; ++i) m[i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(data + 16 * i)));
}

}  // namespace

QV_SHA2_TARGET bool Sha1Armv8Kernel(uint32_t* state, const uint8_t* data, std::size_t blocks) {
    static constexpr uint32_t K[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    uint32x4_t abcd = vld1q_u32(state);
    uint32_t e = state[4];
    for (; blocks > 0; --blocks, data += 64) {
        const uint32x4_t abcdSaved = abcd;
        const uint32_t eSaved = e;
        uint32x4_t m[4];
        LoadWords32(data, m);
        // Group i: four rounds of function i / 5 on words 4i..4i+3; the E of the next
        // group is A of this one rotated, which SHA1H computes.
        for (int i = 0; i < 20; ++i) {
            uint32x4_t& w = m[i % 4];
            const uint32x4_t wk = vaddq_u32(w, vdupq_n_u32(K[i / 5]));
            const uint32_t eNext = vsha1h_u32(vgetq_lane_u32(abcd, 0));
            if (i < 5)
                abcd = vsha1cq_u32(abcd, e, wk);
            else if (i < 10 || i >= 15)
                abcd = vsha1pq_u32(abcd, e, wk);
            else
                abcd = vsha1mq_u32(abcd, e, wk);
            e = eNext;
            // The words of group i + 4 replace those of group i.
            if (i < 16) w = vsha1su1q_u32(vsha1su0q_u32(w, m[(i + 1) % 4], m[(i + 2) % 4]), m[(i + 3) % 4]);
        }
        abcd = vaddq_u32(abcd, abcdSaved);
        e += eSaved;
    }
    vst1q_u32(state, abcd);
    state[4] = e;
    return true;
}

QV_SHA2_TARGET bool Sha256Armv8Kernel(uint32_t* state, const uint8_t* data, std::size_t blocks) {
    uint32x4_t abcd = vld1q_u32(state);
    uint32x4_t efgh = vld1q_u32(state + 4);
    for (; blocks > 0; --blocks, data += 64) {
        const uint32x4_t abcdSaved = abcd, efghSaved = efgh;
        uint32x4_t m[4];
        LoadWords32(data, m);
        for (int i = 0; i < 16; ++i) {
            uint32x4_t& w = m[i % 4];
            const uint32x4_t wk = vaddq_u32(w, vld1q_u32(&shacore::K256[4 * i]));
            const uint32x4_t abcdBefore = abcd;
            abcd = vsha256hq_u32(abcd, efgh, wk);
            efgh = vsha256h2q_u32(efgh, abcdBefore, wk);
            // The words of quad i + 4 replace those of quad i.
            if (i < 12) w = vsha256su1q_u32(vsha256su0q_u32(w, m[(i + 1) % 4]), m[(i + 2) % 4], m[(i + 3) % 4]);
        }
        abcd = vaddq_u32(abcd, abcdSaved);
        efgh = vaddq_u32(efgh, efghSaved);
    }
    vst1q_u32(state, abcd);
    vst1q_u32(state + 4, efgh);
    return true;
}

// The state lives in four pairs, AB, CD, EF and GH (the first letter in lane 0). SHA512H
// takes GH plus the two round constants and words (swapped), FG and DE, and gives the two
// rounds' T1 values; SHA512H2 adds the new A values from them, CD and AB. After two rounds
// the pairs are: the new AB, the old AB as CD, CD plus the T1 values as EF, the old EF as GH.
QV_SHA512_TARGET bool Sha512Armv8Kernel(uint64_t* state, const uint8_t* data, std::size_t blocks) {
    uint64x2_t ab = vld1q_u64(state), cd = vld1q_u64(state + 2);
    uint64x2_t ef = vld1q_u64(state + 4), gh = vld1q_u64(state + 6);
    for (; blocks > 0; --blocks, data += 128) {
        const uint64x2_t abSaved = ab, cdSaved = cd, efSaved = ef, ghSaved = gh;
        uint64x2_t m[8];
        for (int i = 0; i < 8; ++i) m[i] = vreinterpretq_u64_u8(vrev64q_u8(vld1q_u8(data + 16 * i)));
        for (int i = 0; i < 40; ++i) {
            uint64x2_t& w = m[i % 8];
            const uint64x2_t kw = vaddq_u64(w, vld1q_u64(&shacore::K512[2 * i]));
            const uint64x2_t sum = vaddq_u64(gh, vextq_u64(kw, kw, 1));
            const uint64x2_t t1 = vsha512hq_u64(sum, vextq_u64(ef, gh, 1), vextq_u64(cd, ef, 1));
            const uint64x2_t abNext = vsha512h2q_u64(t1, cd, ab);
            gh = ef;
            ef = vaddq_u64(cd, t1);
            cd = ab;
            ab = abNext;
            // The words of pair i + 8 replace those of pair i: W0 + s0(W1) + W9 + s1(W14).
            if (i < 32)
                w = vsha512su1q_u64(vsha512su0q_u64(w, m[(i + 1) % 8]), m[(i + 7) % 8],
                                    vextq_u64(m[(i + 4) % 8], m[(i + 5) % 8], 1));
        }
        ab = vaddq_u64(ab, abSaved);
        cd = vaddq_u64(cd, cdSaved);
        ef = vaddq_u64(ef, efSaved);
        gh = vaddq_u64(gh, ghSaved);
    }
    vst1q_u64(state, ab);
    vst1q_u64(state + 2, cd);
    vst1q_u64(state + 4, ef);
    vst1q_u64(state + 6, gh);
    return true;
}

}  // namespace quenvail::crypto

#endif
