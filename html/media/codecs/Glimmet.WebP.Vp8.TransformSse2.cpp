// SSE2 inverse DCT (and its DC-only form) with the residue added to the prediction, in
// 16-bit lanes. The 16-bit
// forms of the two multiplications are exact ((x·20091) >> 16 is the high half of the
// product; (x·35468) >> 16 is the high half of x·(35468 − 65536) plus x), and with every
// coefficient within ±2047 no sum leaves 16 bits; larger (rare) blocks take the portable
// transform, so the bytes are always the portable ones.

#include <cstring>

#include "html/media/codecs/Glimmet.WebP.Vp8.Reconstruct.h"

#if defined(__x86_64__) || defined(__SSE2__)
#include <emmintrin.h>

#define QV_SSE2 __attribute__((target("sse2")))

namespace quenvail::html::vp8 {

namespace {

QV_SSE2 inline __m128i Mul1(__m128i x) { return _mm_add_epi16(x, _mm_mulhi_epi16(x, _mm_set1_epi16(20091))); }
QV_SSE2 inline __m128i Mul2(__m128i x) {
    return _mm_add_epi16(x, _mm_mulhi_epi16(x, _mm_set1_epi16(static_cast<int16_t>(35468 - 65536))));
}

QV_SSE2 inline void Transpose4(__m128i a, __m128i b, __m128i c, __m128i d, __m128i& lo, __m128i& hi) {
    const __m128i ab = _mm_unpacklo_epi16(a, b), cd = _mm_unpacklo_epi16(c, d);
    lo = _mm_unpacklo_epi32(ab, cd);  // column 0 | column 1
    hi = _mm_unpackhi_epi32(ab, cd);  // column 2 | column 3
}

QV_SSE2 inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

QV_SSE2 inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The 4×4 prediction at dst as 16-bit lanes: rows 0 | 1 in p01, rows 2 | 3 in p23.
QV_SSE2 inline void LoadPrediction(const uint8_t* dst, int stride, __m128i& p01, __m128i& p23) {
    const __m128i zero = _mm_setzero_si128();
    p01 = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(Load32(dst))),
                                               _mm_cvtsi32_si128(static_cast<int>(Load32(dst + stride)))),
                            zero);
    p23 = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(Load32(dst + 2 * stride))),
                                               _mm_cvtsi32_si128(static_cast<int>(Load32(dst + 3 * stride)))),
                            zero);
}

// Prediction plus residue (rows as in LoadPrediction), clamped to 0..255 and stored.
QV_SSE2 inline void StoreSum(__m128i p01, __m128i p23, __m128i r01, __m128i r23, uint8_t* dst, int stride) {
    const __m128i out = _mm_packus_epi16(_mm_add_epi16(p01, r01), _mm_add_epi16(p23, r23));
    Store32(dst, static_cast<uint32_t>(_mm_cvtsi128_si32(out)));
    Store32(dst + stride, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(out, 4))));
    Store32(dst + 2 * stride, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(out, 8))));
    Store32(dst + 3 * stride, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(out, 12))));
}

}  // namespace

QV_SSE2 void InverseDctAddSse2(const int16_t* in, uint8_t* dst, int stride) {
    const __m128i in01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i in23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
    // Blocks with a coefficient beyond ±2047 take the portable transform.
    const __m128i limit = _mm_set1_epi16(2047), negLimit = _mm_set1_epi16(-2047);
    const __m128i outside = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi16(in01, limit), _mm_cmplt_epi16(in01, negLimit)),
                                         _mm_or_si128(_mm_cmpgt_epi16(in23, limit), _mm_cmplt_epi16(in23, negLimit)));
    if (_mm_movemask_epi8(outside) != 0) {
        InverseDctAdd(in, dst, stride);
        return;
    }
    const __m128i r0 = in01, r1 = _mm_srli_si128(in01, 8), r2 = in23, r3 = _mm_srli_si128(in23, 8);
    // Columns (lanes are columns).
    __m128i a = _mm_add_epi16(r0, r2), b = _mm_sub_epi16(r0, r2);
    __m128i c = _mm_sub_epi16(Mul2(r1), Mul1(r3)), d = _mm_add_epi16(Mul1(r1), Mul2(r3));
    __m128i lo, hi;
    Transpose4(_mm_add_epi16(a, d), _mm_add_epi16(b, c), _mm_sub_epi16(b, c), _mm_sub_epi16(a, d), lo, hi);
    // Rows (lanes are rows now).
    const __m128i s0 = lo, s1 = _mm_srli_si128(lo, 8), s2 = hi, s3 = _mm_srli_si128(hi, 8);
    const __m128i four = _mm_set1_epi16(4);
    a = _mm_add_epi16(_mm_add_epi16(s0, s2), four);
    b = _mm_add_epi16(_mm_sub_epi16(s0, s2), four);
    c = _mm_sub_epi16(Mul2(s1), Mul1(s3));
    d = _mm_add_epi16(Mul1(s1), Mul2(s3));
    Transpose4(_mm_srai_epi16(_mm_add_epi16(a, d), 3), _mm_srai_epi16(_mm_add_epi16(b, c), 3),
               _mm_srai_epi16(_mm_sub_epi16(b, c), 3), _mm_srai_epi16(_mm_sub_epi16(a, d), 3), lo, hi);
    // lo: residue rows 0 | 1, hi: rows 2 | 3.
    __m128i p01, p23;
    LoadPrediction(dst, stride, p01, p23);
    StoreSum(p01, p23, lo, hi, dst, stride);
}

// The residue (dc + 4) >> 3 lies within ±4096, so prediction plus residue fits 16-bit lanes
// and the saturating pack is the portable clamp.
QV_SSE2 void InverseDcAddSse2(int16_t dc, uint8_t* dst, int stride) {
    const __m128i residue = _mm_set1_epi16(static_cast<int16_t>((dc + 4) >> 3));
    __m128i p01, p23;
    LoadPrediction(dst, stride, p01, p23);
    StoreSum(p01, p23, residue, residue, dst, stride);
}

}  // namespace quenvail::html::vp8

#endif
