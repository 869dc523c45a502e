// x86-64 kernels of the SHA compressions: SHA-NI for SHA-1 and SHA-256, and the
// portable SHA-512 rounds compiled with BMI2 (RORX) rotations. Each function carries
// its own target attribute, so the rest of the program runs on any x86-64 and these
// run only when the backend has seen the features.

#include "crypto/Wirelo.Crypto.Cpu.h"

#if defined(__x86_64__)

#include "crypto/hash/Wirelo.Crypto.ShaCore.h"

#include <immintrin.h>

namespace quenvail::crypto {

#define QV_SHANI_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace {

QV_SHANI_TARGET inline __m128i LoadU(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// Four SHA-256 rounds on the message words w (already in host order).
QV_SHANI_TARGET inline void Sha256Quad(__m128i& abef, __m128i& cdgh, __m128i w, unsigned quad) {
    __m128i msg = _mm_add_epi32(w, LoadU(&shacore::K256[4 * quad]));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);
    msg = _mm_shuffle_epi32(msg, 0x0E);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, msg);
}

}  // namespace

QV_SHANI_TARGET bool Sha256ShaNiKernel(uint32_t* state, const uint8_t* data, std::size_t blocks) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The round instructions keep the state as ABEF and CDGH.
    __m128i dcba = LoadU(state);
    __m128i hgfe = LoadU(state + 4);
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefSaved = abef, cdghSaved = cdgh;
        __m128i m0 = _mm_shuffle_epi8(LoadU(data), byteSwap);
        __m128i m1 = _mm_shuffle_epi8(LoadU(data + 16), byteSwap);
        __m128i m2 = _mm_shuffle_epi8(LoadU(data + 32), byteSwap);
        __m128i m3 = _mm_shuffle_epi8(LoadU(data + 48), byteSwap);
        // Quad i uses the words of the current group; the schedule completes the group
        // i + 1 (second step) and starts the group i - 1 (first step) as it goes.
#define QV_SHA256_QUAD(i, cur, next, prev)                                                               \
    Sha256Quad(abef, cdgh, cur, i);                                                                       \
    if ((i) >= 3 && (i) <= 14)                                                                            \
        next = _mm_sha256msg2_epu32(_mm_add_epi32(next, _mm_alignr_epi8(cur, prev, 4)), cur);             \
    if ((i) >= 1 && (i) <= 12) prev = _mm_sha256msg1_epu32(prev, cur);
        QV_SHA256_QUAD(0, m0, m1, m3)
        QV_SHA256_QUAD(1, m1, m2, m0)
        QV_SHA256_QUAD(2, m2, m3, m1)
        QV_SHA256_QUAD(3, m3, m0, m2)
        QV_SHA256_QUAD(4, m0, m1, m3)
        QV_SHA256_QUAD(5, m1, m2, m0)
        QV_SHA256_QUAD(6, m2, m3, m1)
        QV_SHA256_QUAD(7, m3, m0, m2)
        QV_SHA256_QUAD(8, m0, m1, m3)
        QV_SHA256_QUAD(9, m1, m2, m0)
        QV_SHA256_QUAD(10, m2, m3, m1)
        QV_SHA256_QUAD(11, m3, m0, m2)
        QV_SHA256_QUAD(12, m0, m1, m3)
        QV_SHA256_QUAD(13, m1, m2, m0)
        QV_SHA256_QUAD(14, m2, m3, m1)
        QV_SHA256_QUAD(15, m3, m0, m2)
#undef QV_SHA256_QUAD
        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
    return true;
}

QV_SHANI_TARGET bool Sha1ShaNiKernel(uint32_t* state, const uint8_t* data, std::size_t blocks) {
    // Reverses all 16 bytes: big-endian words, first word in the highest lane.
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
    __m128i abcd = _mm_shuffle_epi32(LoadU(state), 0x1B);
    __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
    __m128i e1 = _mm_setzero_si128();

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abcdSaved = abcd, eSaved = e0;
        __m128i m0 = _mm_shuffle_epi8(LoadU(data), byteSwap);
        __m128i m1 = _mm_shuffle_epi8(LoadU(data + 16), byteSwap);
        __m128i m2 = _mm_shuffle_epi8(LoadU(data + 32), byteSwap);
        __m128i m3 = _mm_shuffle_epi8(LoadU(data + 48), byteSwap);
        // Group i: four rounds of function i / 5. Its words finish the schedule of the
        // group i + 1 (msg2), i + 2 (xor) and i + 3 (msg1) words held in the other registers.
#define QV_SHA1_GROUP(i, cur, eCur, eNext, next, after, prev)                   \
    eCur = (i) == 0 ? _mm_add_epi32(eCur, cur) : _mm_sha1nexte_epu32(eCur, cur); \
    eNext = abcd;                                                               \
    if ((i) >= 3 && (i) <= 18) next = _mm_sha1msg2_epu32(next, cur);           \
    abcd = _mm_sha1rnds4_epu32(abcd, eCur, (i) / 5);                            \
    if ((i) >= 1 && (i) <= 16) prev = _mm_sha1msg1_epu32(prev, cur);            \
    if ((i) >= 2 && (i) <= 17) after = _mm_xor_si128(after, cur);
        QV_SHA1_GROUP(0, m0, e0, e1, m1, m2, m3)
        QV_SHA1_GROUP(1, m1, e1, e0, m2, m3, m0)
        QV_SHA1_GROUP(2, m2, e0, e1, m3, m0, m1)
        QV_SHA1_GROUP(3, m3, e1, e0, m0, m1, m2)
        QV_SHA1_GROUP(4, m0, e0, e1, m1, m2, m3)
        QV_SHA1_GROUP(5, m1, e1, e0, m2, m3, m0)
        QV_SHA1_GROUP(6, m2, e0, e1, m3, m0, m1)
        QV_SHA1_GROUP(7, m3, e1, e0, m0, m1, m2)
        QV_SHA1_GROUP(8, m0, e0, e1, m1, m2, m3)
        QV_SHA1_GROUP(9, m1, e1, e0, m2, m3, m0)
        QV_SHA1_GROUP(10, m2, e0, e1, m3, m0, m1)
        QV_SHA1_GROUP(11, m3, e1, e0, m0, m1, m2)
        QV_SHA1_GROUP(12, m0, e0, e1, m1, m2, m3)
        QV_SHA1_GROUP(13, m1, e1, e0, m2, m3, m0)
        QV_SHA1_GROUP(14, m2, e0, e1, m3, m0, m1)
        QV_SHA1_GROUP(15, m3, e1, e0, m0, m1, m2)
        QV_SHA1_GROUP(16, m0, e0, e1, m1, m2, m3)
        QV_SHA1_GROUP(17, m1, e1, e0, m2, m3, m0)
        QV_SHA1_GROUP(18, m2, e0, e1, m3, m0, m1)
        QV_SHA1_GROUP(19, m3, e1, e0, m0, m1, m2)
#undef QV_SHA1_GROUP
        e0 = _mm_sha1nexte_epu32(e0, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }

    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = uint32_t(_mm_extract_epi32(e0, 3));
    return true;
}

__attribute__((target("bmi2"))) bool Sha512Bmi2Kernel(uint64_t* state, const uint8_t* data,
                                                      std::size_t blocks) {
    shacore::Sha512Compress(state, data, blocks);
    return true;
}

}  // namespace quenvail::crypto

#endif
