// x86-64 kernels of AES (AES-NI: single blocks and eight-block counter mode) and of GHASH
// (PCLMULQDQ, eight blocks per reduction with the powers H..H^8 and Karatsuba products). Each function carries
// its own target attribute; the backend installs them only when the processor has the
// instructions.

#include "crypto/Wirelo.Crypto.Cpu.h"
#include "crypto/Wirelo.Crypto.Functions.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

namespace quenvail::crypto {

#define QV_AESNI_TARGET __attribute__((target("aes,sse2")))
#define QV_CLMUL_TARGET __attribute__((target("pclmul,ssse3,sse2")))

namespace {

inline __m128i LoadU(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void StoreU(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

inline uint64_t LoadBE64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}
inline void StoreBE64(uint8_t* p, uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// The next n counter blocks from counter, built in registers; counter is left at the
// one after them. The counter is public (it comes from the IV), so its carry may branch.
QV_AESNI_TARGET inline void NextCounters(uint8_t* counter, __m128i* out, int n, bool counter32) {
    if (counter32) {
        uint32_t low;
        std::memcpy(&low, counter + 12, 4);
        low = __builtin_bswap32(low);
        const __m128i prefix = _mm_and_si128(LoadU(counter), _mm_set_epi32(0, -1, -1, -1));
        for (int i = 0; i < n; ++i)
            out[i] = _mm_or_si128(prefix, _mm_slli_si128(_mm_cvtsi32_si128(int(__builtin_bswap32(low + uint32_t(i)))), 12));
        const uint32_t be = __builtin_bswap32(low + uint32_t(n));
        std::memcpy(counter + 12, &be, 4);
        return;
    }
    uint64_t high = LoadBE64(counter), low = LoadBE64(counter + 8);
    for (int i = 0; i < n; ++i) {
        out[i] = _mm_set_epi64x(int64_t(__builtin_bswap64(low)), int64_t(__builtin_bswap64(high)));
        ++low;
        high += low == 0;
    }
    StoreBE64(counter, high);
    StoreBE64(counter + 8, low);
}

}  // namespace

QV_AESNI_TARGET bool AesNiEncryptBlock(uint8_t* block, const uint8_t* roundKeys, int rounds) {
    __m128i b = _mm_xor_si128(LoadU(block), LoadU(roundKeys));
    for (int i = 1; i < rounds; ++i) b = _mm_aesenc_si128(b, LoadU(roundKeys + 16 * i));
    StoreU(block, _mm_aesenclast_si128(b, LoadU(roundKeys + 16 * rounds)));
    return true;
}

QV_AESNI_TARGET bool AesNiDecryptBlock(uint8_t* block, const uint8_t* roundKeys, int rounds) {
    __m128i b = _mm_xor_si128(LoadU(block), LoadU(roundKeys));
    for (int i = 1; i < rounds; ++i) b = _mm_aesdec_si128(b, LoadU(roundKeys + 16 * i));
    StoreU(block, _mm_aesdeclast_si128(b, LoadU(roundKeys + 16 * rounds)));
    return true;
}

QV_AESNI_TARGET bool AesNiCtrKernel(uint8_t* data, std::size_t blocks, uint8_t* counter, const uint8_t* roundKeys,
                                    int rounds, bool counter32) {
    __m128i k[15];
    for (int i = 0; i <= rounds; ++i) k[i] = LoadU(roundKeys + 16 * i);
    __m128i b[8] = {};
    while (blocks > 0) {
        const int n = blocks >= 8 ? 8 : int(blocks);
        NextCounters(counter, b, n, counter32);
        for (int j = 0; j < 8; ++j) b[j] = _mm_xor_si128(b[j], k[0]);
        for (int i = 1; i < rounds; ++i)
            for (int j = 0; j < 8; ++j) b[j] = _mm_aesenc_si128(b[j], k[i]);
        for (int j = 0; j < 8; ++j) b[j] = _mm_aesenclast_si128(b[j], k[rounds]);
        for (int j = 0; j < n; ++j) StoreU(data + 16 * j, _mm_xor_si128(LoadU(data + 16 * j), b[j]));
        data += 16 * std::size_t(n);
        blocks -= std::size_t(n);
    }
    // Round keys and keystream may have been spilled here.
    SecureZero(k, sizeof k);
    SecureZero(b, sizeof b);
    return true;
}

namespace {

QV_CLMUL_TARGET inline __m128i ByteSwap(__m128i v) {
    return _mm_shuffle_epi8(v, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// Unreduced 256-bit product of a and b, accumulated into lo, mid and hi.
QV_CLMUL_TARGET inline void MulAccumulate(__m128i a, __m128i b, __m128i& lo, __m128i& mid, __m128i& hi) {
    lo = _mm_xor_si128(lo, _mm_clmulepi64_si128(a, b, 0x00));
    hi = _mm_xor_si128(hi, _mm_clmulepi64_si128(a, b, 0x11));
    mid = _mm_xor_si128(mid, _mm_clmulepi64_si128(a, b, 0x01));
    mid = _mm_xor_si128(mid, _mm_clmulepi64_si128(a, b, 0x10));
}

// Reduces lo/mid/hi modulo x^128 + x^7 + x^2 + x + 1 in the reflected bit order: the
// product is shifted left by one bit, then folded with shifts by 1, 2, 7 and 63, 62, 57.
QV_CLMUL_TARGET inline __m128i Reduce(__m128i lo, __m128i mid, __m128i hi) {
    __m128i t3 = _mm_xor_si128(lo, _mm_slli_si128(mid, 8));
    __m128i t6 = _mm_xor_si128(hi, _mm_srli_si128(mid, 8));
    __m128i t7 = _mm_srli_epi32(t3, 31);
    __m128i t8 = _mm_srli_epi32(t6, 31);
    t3 = _mm_slli_epi32(t3, 1);
    t6 = _mm_slli_epi32(t6, 1);
    const __m128i t9 = _mm_srli_si128(t7, 12);
    t8 = _mm_slli_si128(t8, 4);
    t7 = _mm_slli_si128(t7, 4);
    t3 = _mm_or_si128(t3, t7);
    t6 = _mm_or_si128(_mm_or_si128(t6, t8), t9);
    t7 = _mm_xor_si128(_mm_xor_si128(_mm_slli_epi32(t3, 31), _mm_slli_epi32(t3, 30)), _mm_slli_epi32(t3, 25));
    t8 = _mm_srli_si128(t7, 4);
    t7 = _mm_slli_si128(t7, 12);
    t3 = _mm_xor_si128(t3, t7);
    __m128i t2 = _mm_xor_si128(_mm_xor_si128(_mm_srli_epi32(t3, 1), _mm_srli_epi32(t3, 2)), _mm_srli_epi32(t3, 7));
    t2 = _mm_xor_si128(t2, t8);
    t3 = _mm_xor_si128(t3, t2);
    return _mm_xor_si128(t6, t3);
}

QV_CLMUL_TARGET inline __m128i GfMul(__m128i a, __m128i b) {
    __m128i lo = _mm_setzero_si128(), mid = lo, hi = lo;
    MulAccumulate(a, b, lo, mid, hi);
    return Reduce(lo, mid, hi);
}

}  // namespace

// table: H^1 .. H^8 byte-reversed, then for each power the XOR of its two halves (the
// Karatsuba middle operand) in the low 64 bits.
QV_CLMUL_TARGET bool GhashClmulPrepare(const uint8_t* h, uint8_t* table) {
    const __m128i h1 = ByteSwap(LoadU(h));
    __m128i power = h1;
    for (int i = 0; i < 8; ++i) {
        if (i > 0) power = GfMul(power, h1);
        StoreU(table + 16 * i, power);
        StoreU(table + 128 + 16 * i, _mm_xor_si128(power, _mm_shuffle_epi32(power, 0x4E)));
    }
    return true;
}

QV_CLMUL_TARGET bool GhashClmulAbsorb(uint8_t* xBytes, const uint8_t* table, const uint8_t* data, std::size_t blocks) {
    __m128i x = ByteSwap(LoadU(xBytes));
    while (blocks >= 8) {
        // Eight blocks times H^8 .. H^1 with three products each, one reduction.
        __m128i lo = _mm_setzero_si128(), middle = lo, hi = lo;
        for (int j = 0; j < 8; ++j) {
            __m128i a = ByteSwap(LoadU(data + 16 * j));
            if (j == 0) a = _mm_xor_si128(a, x);
            const __m128i power = LoadU(table + 16 * (7 - j));
            lo = _mm_xor_si128(lo, _mm_clmulepi64_si128(a, power, 0x00));
            hi = _mm_xor_si128(hi, _mm_clmulepi64_si128(a, power, 0x11));
            const __m128i folded = _mm_xor_si128(a, _mm_shuffle_epi32(a, 0x4E));
            middle = _mm_xor_si128(middle, _mm_clmulepi64_si128(folded, LoadU(table + 128 + 16 * (7 - j)), 0x00));
        }
        x = Reduce(lo, _mm_xor_si128(middle, _mm_xor_si128(lo, hi)), hi);
        data += 128;
        blocks -= 8;
    }
    const __m128i h1 = LoadU(table);
    for (; blocks > 0; --blocks, data += 16) x = GfMul(_mm_xor_si128(x, ByteSwap(LoadU(data))), h1);
    StoreU(xBytes, ByteSwap(x));
    return true;
}

}  // namespace quenvail::crypto

#endif
