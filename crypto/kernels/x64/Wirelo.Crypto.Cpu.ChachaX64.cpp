// x86-64 kernels of ChaCha20 (SSE2: one block and four blocks at once; AVX2: eight) and
// of Poly1305 (26-bit limbs, SSE2 two blocks and AVX2 four blocks per step). Each lane
// of a Poly1305 step accumulates every second (fourth) block times r^2 (r^4); the last
// step multiplies the lanes by the descending powers instead and adds them up.

#include "crypto/Wirelo.Crypto.Cpu.h"
#include "crypto/cipher/Wirelo.Crypto.Poly1305Limbs.h"
#include "crypto/Wirelo.Crypto.Functions.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace quenvail::crypto {

// The helpers carry the attribute too, since a function can be inlined only into one whose target
// includes its own instruction set: SSE2 helpers fit into AVX2 kernels, but not the other way
// round.
#define QV_SSE2_TARGET __attribute__((target("sse2")))
#define QV_AVX2_TARGET __attribute__((target("avx2")))

namespace {

// Unaligned loads and stores throughout, because the kernels take plain byte pointers and ask for
// no alignment.
QV_SSE2_TARGET inline __m128i LoadU(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
QV_SSE2_TARGET inline void StoreU(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
QV_AVX2_TARGET inline __m256i LoadU256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
QV_AVX2_TARGET inline void StoreU256(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// SSE2 has neither a 32-bit rotate nor a byte shuffle, so two shifts are joined. N must lie in
// 1..31. With N = 7, 0x80000001 gives 0x80 from the left shift and 0x40 from the right one,
// together 0xC0.
template <int N>
QV_SSE2_TARGET inline __m128i Rotl(__m128i x) {
    return _mm_or_si128(_mm_slli_epi32(x, N), _mm_srli_epi32(x, 32 - N));
}

// Runs four independent quarter rounds, one per 32-bit lane, and updates the operands in place.
// The lanes are the columns of one block in ChachaSse2Block and four separate blocks in
// DoubleRounds.
QV_SSE2_TARGET inline void QuarterRound(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    a = _mm_add_epi32(a, b);
    d = Rotl<16>(_mm_xor_si128(d, a));
    c = _mm_add_epi32(c, d);
    b = Rotl<12>(_mm_xor_si128(b, c));
    a = _mm_add_epi32(a, b);
    d = Rotl<8>(_mm_xor_si128(d, a));
    c = _mm_add_epi32(c, d);
    b = Rotl<7>(_mm_xor_si128(b, c));
}

// Twenty rounds on four blocks, where x[i] holds word i of each block. The first four calls work
// on the columns and the last four on the diagonals; picking other indices reaches the diagonals,
// so no lane has to be shuffled.
QV_SSE2_TARGET inline void DoubleRounds(__m128i* x) {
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
}

// Rotations by 16 and 8 move whole bytes, so one shuffle replaces two shifts and an OR. For N = 8
// result byte 0 comes from source byte 3, which turns 0x11223344 into 0x22334411. The shuffle
// works within each 128-bit half, which is enough because a word never crosses halves.
template <int N>
QV_AVX2_TARGET inline __m256i Rotl256(__m256i x) {
    if constexpr (N == 16)
        return _mm256_shuffle_epi8(x, _mm256_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2, 13, 12, 15,
                                                      14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2));
    else if constexpr (N == 8)
        return _mm256_shuffle_epi8(x, _mm256_set_epi8(14, 13, 12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3, 14, 13, 12,
                                                      15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3));
    else
        return _mm256_or_si256(_mm256_slli_epi32(x, N), _mm256_srli_epi32(x, 32 - N));
}

QV_AVX2_TARGET inline void QuarterRound256(__m256i& a, __m256i& b, __m256i& c, __m256i& d) {
    a = _mm256_add_epi32(a, b);
    d = Rotl256<16>(_mm256_xor_si256(d, a));
    c = _mm256_add_epi32(c, d);
    b = Rotl256<12>(_mm256_xor_si256(b, c));
    a = _mm256_add_epi32(a, b);
    d = Rotl256<8>(_mm256_xor_si256(d, a));
    c = _mm256_add_epi32(c, d);
    b = Rotl256<7>(_mm256_xor_si256(b, c));
}

// The copy avoids alignment and aliasing trouble, and x86 byte order already matches the
// little-endian words of ChaCha20.
QV_SSE2_TARGET inline uint32_t LoadWord(const uint8_t* p) {
    uint32_t v;
    __builtin_memcpy(&v, p, 4);
    return v;
}
QV_SSE2_TARGET inline void StoreWord(uint8_t* p, uint32_t v) { __builtin_memcpy(p, &v, 4); }

}  // namespace

// Writes the 64 keystream bytes for state into block without XORing any data, and leaves the
// counter in state as it was, so advancing it is up to the caller.
QV_SSE2_TARGET bool ChachaSse2Block(uint8_t* block, const uint8_t* state) {
    const __m128i s0 = LoadU(state), s1 = LoadU(state + 16), s2 = LoadU(state + 32), s3 = LoadU(state + 48);
    __m128i a = s0, b = s1, c = s2, d = s3;
    for (int i = 0; i < 10; ++i) {
        QuarterRound(a, b, c, d);
        // Rotating row b by one lane, c by two and d by three lines the diagonals up as columns:
        // lane 0 then holds words 0, 5, 10 and 15, and the same quarter round serves both halves
        // of the double round.
        b = _mm_shuffle_epi32(b, 0x39);
        c = _mm_shuffle_epi32(c, 0x4E);
        d = _mm_shuffle_epi32(d, 0x93);
        QuarterRound(a, b, c, d);
        // The opposite rotations put each word back in its own column. Without them the next
        // column round would mix the wrong words.
        b = _mm_shuffle_epi32(b, 0x93);
        c = _mm_shuffle_epi32(c, 0x4E);
        d = _mm_shuffle_epi32(d, 0x39);
    }
    // ChaCha20 adds the input state to the permuted one, which is why s0..s3 are kept unchanged;
    // without this addition the rounds could be run backwards to recover the key.
    StoreU(block, _mm_add_epi32(a, s0));
    StoreU(block + 16, _mm_add_epi32(b, s1));
    StoreU(block + 32, _mm_add_epi32(c, s2));
    StoreU(block + 48, _mm_add_epi32(d, s3));
    return true;
}

// XORs keystream into data in place, in whole groups of four blocks, and moves the counter in
// state past them. A remainder is left untouched: with blocks = 6 the first 256 bytes are
// processed, the counter grows by 4 and two blocks remain for other code.
QV_SSE2_TARGET bool ChachaSse2FourBlocks(uint8_t* data, uint8_t* state, std::size_t blocks) {
    __m128i x[16], s[16];
    for (; blocks >= 4; blocks -= 4, data += 256) {
        for (int i = 0; i < 16; ++i) s[i] = _mm_set1_epi32(int(LoadWord(state + 4 * i)));
        // Lane j works on counter + j. The addition wraps modulo 2^32 and does not carry into word
        // 13.
        s[12] = _mm_add_epi32(s[12], _mm_set_epi32(3, 2, 1, 0));
        for (int i = 0; i < 16; ++i) x[i] = s[i];
        DoubleRounds(x);
        // The lanes hold blocks, but the output needs consecutive words of one block, so each
        // group of four words is transposed. The 32-bit unpacks give a0 b0 a1 b1 and c0 d0 c1 d1,
        // and the 64-bit ones join them to a0 b0 c0 d0 for block 0 and a1 b1 c1 d1 for block 1.
        for (int g = 0; g < 4; ++g) {
            const __m128i a = _mm_add_epi32(x[4 * g], s[4 * g]), b = _mm_add_epi32(x[4 * g + 1], s[4 * g + 1]);
            const __m128i c = _mm_add_epi32(x[4 * g + 2], s[4 * g + 2]), d = _mm_add_epi32(x[4 * g + 3], s[4 * g + 3]);
            const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(c, d);
            const __m128i t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(c, d);
            const __m128i out[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1), _mm_unpacklo_epi64(t2, t3),
                                    _mm_unpackhi_epi64(t2, t3)};
            for (int j = 0; j < 4; ++j) {
                // Group g is the 16-byte row g of block j; j = 1 and g = 2 land at offset 96.
                uint8_t* p = data + 64 * j + 16 * g;
                StoreU(p, _mm_xor_si128(LoadU(p), out[j]));
            }
        }
        // Stored within the loop, because the next pass reads its whole starting state from here
        // again.
        StoreWord(state + 48, LoadWord(state + 48) + 4);
    }
    // The key words and keystream may have been spilled here.
    SecureZero(x, sizeof x);
    SecureZero(s, sizeof s);
    return true;
}

// The eight-lane counterpart of ChachaSse2FourBlocks, with the same contract: only whole groups of
// eight are processed, the counter advances by the blocks done, and up to seven blocks stay
// untouched.
QV_AVX2_TARGET bool ChachaAvx2EightBlocks(uint8_t* data, uint8_t* state, std::size_t blocks) {
    __m256i x[16], s[16], v[4][4];
    for (; blocks >= 8; blocks -= 8, data += 512) {
        for (int i = 0; i < 16; ++i) s[i] = _mm256_set1_epi32(int(LoadWord(state + 4 * i)));
        s[12] = _mm256_add_epi32(s[12], _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0));
        for (int i = 0; i < 16; ++i) x[i] = s[i];
        for (int i = 0; i < 10; ++i) {
            QuarterRound256(x[0], x[4], x[8], x[12]);
            QuarterRound256(x[1], x[5], x[9], x[13]);
            QuarterRound256(x[2], x[6], x[10], x[14]);
            QuarterRound256(x[3], x[7], x[11], x[15]);
            QuarterRound256(x[0], x[5], x[10], x[15]);
            QuarterRound256(x[1], x[6], x[11], x[12]);
            QuarterRound256(x[2], x[7], x[8], x[13]);
            QuarterRound256(x[3], x[4], x[9], x[14]);
        }
        // After the 4x4 transposes, group g of block j sits in the low half of v[g][j]
        // and that of block j + 4 in the high half.
        for (int g = 0; g < 4; ++g) {
            const __m256i a = _mm256_add_epi32(x[4 * g], s[4 * g]), b = _mm256_add_epi32(x[4 * g + 1], s[4 * g + 1]);
            const __m256i c = _mm256_add_epi32(x[4 * g + 2], s[4 * g + 2]);
            const __m256i d = _mm256_add_epi32(x[4 * g + 3], s[4 * g + 3]);
            const __m256i t0 = _mm256_unpacklo_epi32(a, b), t1 = _mm256_unpacklo_epi32(c, d);
            const __m256i t2 = _mm256_unpackhi_epi32(a, b), t3 = _mm256_unpackhi_epi32(c, d);
            v[g][0] = _mm256_unpacklo_epi64(t0, t1);
            v[g][1] = _mm256_unpackhi_epi64(t0, t1);
            v[g][2] = _mm256_unpacklo_epi64(t2, t3);
            v[g][3] = _mm256_unpackhi_epi64(t2, t3);
        }
        // Selector 0x20 joins the low halves of two groups, giving 32 consecutive bytes of block
        // j, and 0x31 joins the high halves for block j + 4. For j = 1 the outputs go to offsets
        // 64 and 320.
        for (int j = 0; j < 4; ++j) {
            uint8_t* p = data + 64 * j;
            uint8_t* q = data + 64 * (j + 4);
            StoreU256(p, _mm256_xor_si256(LoadU256(p), _mm256_permute2x128_si256(v[0][j], v[1][j], 0x20)));
            StoreU256(p + 32, _mm256_xor_si256(LoadU256(p + 32), _mm256_permute2x128_si256(v[2][j], v[3][j], 0x20)));
            StoreU256(q, _mm256_xor_si256(LoadU256(q), _mm256_permute2x128_si256(v[0][j], v[1][j], 0x31)));
            StoreU256(q + 32, _mm256_xor_si256(LoadU256(q + 32), _mm256_permute2x128_si256(v[2][j], v[3][j], 0x31)));
        }
        StoreWord(state + 48, LoadWord(state + 48) + 8);
    }
    // v is wiped as well, since it holds the finished keystream of the last eight blocks.
    SecureZero(x, sizeof x);
    SecureZero(s, sizeof s);
    SecureZero(v, sizeof v);
    return true;
}

namespace {

// Multiplies only the low 32 bits of each 64-bit lane into a full 64-bit product, so limbs must
// stay below 2^32 when they get here.
QV_SSE2_TARGET inline __m128i Mul(__m128i x, __m128i y) { return _mm_mul_epu32(x, y); }
QV_AVX2_TARGET inline __m256i Mul(__m256i x, __m256i y) { return _mm256_mul_epu32(x, y); }
QV_AVX2_TARGET inline __m256i Add(__m256i x, __m256i y) { return _mm256_add_epi64(x, y); }

}  // namespace

// powers[2 v + lane], v = r0..r4 then 5 r1..5 r4; lane 0 holds r^2, lane 1 r.
QV_SSE2_TARGET bool Poly1305Sse2Kernel(uint32_t* hLimbs, const uint64_t* powers, const uint8_t* data,
                                       std::size_t count, uint32_t hibit) {
    // Too short an input is refused with hLimbs untouched. Otherwise count, in bytes, must be a
    // multiple of 32: only the pass that sees exactly 32 left fills sums, from which the result is
    // built.
    if (count < 32) return false;
    __m128i last[9], step[9];
    for (int v = 0; v < 9; ++v) {
        last[v] = LoadU(powers + 2 * v);
        // Both lanes get r^2, because between passes each lane moves on by two blocks.
        step[v] = _mm_unpacklo_epi64(last[v], last[v]);
    }
    // hibit goes into limb 4, which starts at bit 104, so its bit 24 stands for the 2^128 that
    // Poly1305 appends to a full block.
    const __m128i mask = _mm_set1_epi64x(0x3FFFFFF), high = _mm_set1_epi64x(hibit);
    __m128i h[5];
    // The running accumulator enters lane 0 alone, so it is added once, to the first block.
    for (int i = 0; i < 5; ++i) h[i] = _mm_set_epi64x(0, hLimbs[i]);
    uint64_t sums[5] = {};
    for (; count >= 32; count -= 32, data += 32) {
        const __m128i a = LoadU(data), b = LoadU(data + 16);
        // Regrouped so that lo has the low 64 bits of both blocks and hi the high 64 bits. The
        // limbs start at bits 0, 26, 52, 78 and 104; limb 2 straddles the halves, with 12 bits
        // from lo and 14 from hi.
        const __m128i lo = _mm_unpacklo_epi64(a, b), hi = _mm_unpackhi_epi64(a, b);
        h[0] = _mm_add_epi64(h[0], _mm_and_si128(lo, mask));
        h[1] = _mm_add_epi64(h[1], _mm_and_si128(_mm_srli_epi64(lo, 26), mask));
        h[2] = _mm_add_epi64(h[2], _mm_and_si128(_mm_or_si128(_mm_srli_epi64(lo, 52), _mm_slli_epi64(hi, 12)), mask));
        h[3] = _mm_add_epi64(h[3], _mm_and_si128(_mm_srli_epi64(hi, 14), mask));
        h[4] = _mm_add_epi64(h[4], _mm_or_si128(_mm_srli_epi64(hi, 40), high));
        // For 64 bytes, the first pass multiplies h + m0 and m1 by r^2, and the last adds m2 and
        // m3 and multiplies by r^2 and r. The total is (h + m0) r^4 + m1 r^3 + m2 r^2 + m3 r, just
        // as block by block.
        const __m128i* p = count == 32 ? last : step;
        __m128i d[5];
        // Schoolbook product modulo 2^130 - 5. Terms of weight 2^130 or more wrap round with
        // factor 5, so h1 times r4 lands in d[0] through p[8] = 5 r4. With h limbs below 2^28 and
        // power limbs below 2^26, each product is below 2^57 and the sum of five below 2^60.
        d[0] = _mm_add_epi64(_mm_add_epi64(_mm_add_epi64(Mul(h[0], p[0]), Mul(h[1], p[8])),
                                           _mm_add_epi64(Mul(h[2], p[7]), Mul(h[3], p[6]))), Mul(h[4], p[5]));
        d[1] = _mm_add_epi64(_mm_add_epi64(_mm_add_epi64(Mul(h[0], p[1]), Mul(h[1], p[0])),
                                           _mm_add_epi64(Mul(h[2], p[8]), Mul(h[3], p[7]))), Mul(h[4], p[6]));
        d[2] = _mm_add_epi64(_mm_add_epi64(_mm_add_epi64(Mul(h[0], p[2]), Mul(h[1], p[1])),
                                           _mm_add_epi64(Mul(h[2], p[0]), Mul(h[3], p[8]))), Mul(h[4], p[7]));
        d[3] = _mm_add_epi64(_mm_add_epi64(_mm_add_epi64(Mul(h[0], p[3]), Mul(h[1], p[2])),
                                           _mm_add_epi64(Mul(h[2], p[1]), Mul(h[3], p[0]))), Mul(h[4], p[8]));
        d[4] = _mm_add_epi64(_mm_add_epi64(_mm_add_epi64(Mul(h[0], p[4]), Mul(h[1], p[3])),
                                           _mm_add_epi64(Mul(h[2], p[2]), Mul(h[3], p[1]))), Mul(h[4], p[0]));
        if (count == 32) {
            // The last pass skips the lane carries and adds the two lanes; sums has 64-bit room
            // for the uncarried totals.
            for (int i = 0; i < 5; ++i)
                sums[i] = uint64_t(_mm_cvtsi128_si64(d[i])) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(d[i], d[i])));
            break;
        }
        // Limbs 0 and 3 start two interleaved carry chains. They bring the limbs back near 26
        // bits, so that the next pass can add a block and multiply without overflow.
        __m128i c0 = _mm_srli_epi64(d[0], 26), c3 = _mm_srli_epi64(d[3], 26);
        d[0] = _mm_and_si128(d[0], mask);
        d[3] = _mm_and_si128(d[3], mask);
        d[1] = _mm_add_epi64(d[1], c0);
        d[4] = _mm_add_epi64(d[4], c3);
        const __m128i c1 = _mm_srli_epi64(d[1], 26), c4 = _mm_srli_epi64(d[4], 26);
        d[1] = _mm_and_si128(d[1], mask);
        d[4] = _mm_and_si128(d[4], mask);
        d[2] = _mm_add_epi64(d[2], c1);
        // A carry out of limb 4 has weight 2^130, which is 5 modulo the prime, so c4 + 4 c4 is
        // added to limb 0: a carry of 3 adds 15.
        d[0] = _mm_add_epi64(d[0], _mm_add_epi64(c4, _mm_slli_epi64(c4, 2)));
        const __m128i c2 = _mm_srli_epi64(d[2], 26);
        c0 = _mm_srli_epi64(d[0], 26);
        d[2] = _mm_and_si128(d[2], mask);
        d[0] = _mm_and_si128(d[0], mask);
        d[3] = _mm_add_epi64(d[3], c2);
        h[1] = _mm_add_epi64(d[1], c0);
        h[4] = _mm_add_epi64(d[4], _mm_srli_epi64(d[3], 26));
        h[3] = _mm_and_si128(d[3], mask);
        h[0] = d[0];
        h[2] = d[2];
    }
    // The result goes back to hLimbs, where the next call picks it up, so a long message can be
    // split over several calls.
    CarryPoly1305Limbs(sums, hLimbs);
    // Powers of r and the accumulator may have been spilled here.
    SecureZero(last, sizeof last);
    SecureZero(step, sizeof step);
    SecureZero(h, sizeof h);
    SecureZero(sums, sizeof sums);
    return true;
}

// powers[4 v + lane]; the lanes take blocks 0, 2, 1, 3 of each 64 bytes, so they hold
// r^4, r^2, r^3, r.
QV_AVX2_TARGET bool Poly1305Avx2Kernel(uint32_t* hLimbs, const uint64_t* powers, const uint8_t* data,
                                       std::size_t count, uint32_t hibit) {
    // The same contract as the SSE2 kernel with 64-byte steps: count must be a multiple of 64, and
    // a shorter input returns false before anything changes.
    if (count < 64) return false;
    __m256i last[9], step[9];
    for (int v = 0; v < 9; ++v) {
        last[v] = LoadU256(powers + 4 * v);
        // Copies lane 0, r^4, to all lanes, since each lane skips four blocks between passes.
        step[v] = _mm256_permute4x64_epi64(last[v], 0x00);
    }
    const __m256i mask = _mm256_set1_epi64x(0x3FFFFFF), high = _mm256_set1_epi64x(hibit);
    __m256i h[5];
    for (int i = 0; i < 5; ++i) h[i] = _mm256_set_epi64x(0, 0, 0, hLimbs[i]);
    uint64_t sums[5] = {};
    for (; count >= 64; count -= 64, data += 64) {
        const __m256i a = LoadU256(data), b = LoadU256(data + 32);
        // The unpacks work inside each 128-bit half, a holding blocks 0 and 1 and b blocks 2 and
        // 3, hence the lane order 0, 2, 1, 3. Ordering the powers to match saves a permute on
        // every pass.
        const __m256i lo = _mm256_unpacklo_epi64(a, b), hi = _mm256_unpackhi_epi64(a, b);
        h[0] = _mm256_add_epi64(h[0], _mm256_and_si256(lo, mask));
        h[1] = _mm256_add_epi64(h[1], _mm256_and_si256(_mm256_srli_epi64(lo, 26), mask));
        h[2] = _mm256_add_epi64(
            h[2], _mm256_and_si256(_mm256_or_si256(_mm256_srli_epi64(lo, 52), _mm256_slli_epi64(hi, 12)), mask));
        h[3] = _mm256_add_epi64(h[3], _mm256_and_si256(_mm256_srli_epi64(hi, 14), mask));
        h[4] = _mm256_add_epi64(h[4], _mm256_or_si256(_mm256_srli_epi64(hi, 40), high));
        // With 128 bytes, block 0 is multiplied by r^4 twice and ends at r^8, block 1 in lane 2
        // gets r^4 and then r^3 for r^7, and block 7 gets just r. Changing the lane order of
        // either the data or the powers alone would break this.
        const __m256i* p = count == 64 ? last : step;
        __m256i d[5];
        d[0] = Add(Add(Add(Mul(h[0], p[0]), Mul(h[1], p[8])), Add(Mul(h[2], p[7]), Mul(h[3], p[6]))), Mul(h[4], p[5]));
        d[1] = Add(Add(Add(Mul(h[0], p[1]), Mul(h[1], p[0])), Add(Mul(h[2], p[8]), Mul(h[3], p[7]))), Mul(h[4], p[6]));
        d[2] = Add(Add(Add(Mul(h[0], p[2]), Mul(h[1], p[1])), Add(Mul(h[2], p[0]), Mul(h[3], p[8]))), Mul(h[4], p[7]));
        d[3] = Add(Add(Add(Mul(h[0], p[3]), Mul(h[1], p[2])), Add(Mul(h[2], p[1]), Mul(h[3], p[0]))), Mul(h[4], p[8]));
        d[4] = Add(Add(Add(Mul(h[0], p[4]), Mul(h[1], p[3])), Add(Mul(h[2], p[2]), Mul(h[3], p[1]))), Mul(h[4], p[0]));
        if (count == 64) {
            for (int i = 0; i < 5; ++i) {
                // Folds four lanes to two and then to one; the order no longer matters, as each
                // lane already carries its own power.
                const __m128i pair =
                    _mm_add_epi64(_mm256_castsi256_si128(d[i]), _mm256_extracti128_si256(d[i], 1));
                sums[i] = uint64_t(_mm_cvtsi128_si64(pair)) + uint64_t(_mm_extract_epi64(pair, 1));
            }
            break;
        }
        // Two carry chains side by side (0 -> 1 -> 2 -> 3 -> 4 and 3 -> 4 -> 0 -> 1) keep
        // the step short; limbs 1 and 4 may stay a little above 2^26, which the next step allows.
        __m256i c0 = _mm256_srli_epi64(d[0], 26), c3 = _mm256_srli_epi64(d[3], 26);
        d[0] = _mm256_and_si256(d[0], mask);
        d[3] = _mm256_and_si256(d[3], mask);
        d[1] = Add(d[1], c0);
        d[4] = Add(d[4], c3);
        const __m256i c1 = _mm256_srli_epi64(d[1], 26), c4 = _mm256_srli_epi64(d[4], 26);
        d[1] = _mm256_and_si256(d[1], mask);
        d[4] = _mm256_and_si256(d[4], mask);
        d[2] = Add(d[2], c1);
        d[0] = Add(d[0], Add(c4, _mm256_slli_epi64(c4, 2)));
        const __m256i c2 = _mm256_srli_epi64(d[2], 26);
        c0 = _mm256_srli_epi64(d[0], 26);
        d[2] = _mm256_and_si256(d[2], mask);
        d[0] = _mm256_and_si256(d[0], mask);
        d[3] = Add(d[3], c2);
        h[1] = Add(d[1], c0);
        // Limb 3 passes its excess on last, and limb 4 is not masked again, so no further wrap
        // into limb 0 is needed in this pass.
        h[4] = Add(d[4], _mm256_srli_epi64(d[3], 26));
        h[3] = _mm256_and_si256(d[3], mask);
        h[0] = d[0];
        h[2] = d[2];
    }
    CarryPoly1305Limbs(sums, hLimbs);
    // Powers of r and the accumulator may have been spilled here.
    SecureZero(last, sizeof last);
    SecureZero(step, sizeof step);
    SecureZero(h, sizeof h);
    SecureZero(sums, sizeof sums);
    return true;
}

}  // namespace quenvail::crypto

#endif
