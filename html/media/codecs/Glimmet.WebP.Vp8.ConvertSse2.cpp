// SSE2 colour conversion for the 4-byte layouts: the upsampled chroma of each pixel is
// formed exactly as the portable conversion forms it, 8 pixel pairs at a time, and the YUV
// to RGB step runs on 8 pixels at once in 16-bit lanes. Every term is the portable one: (x·k) >> 8
// is the high half of (x << 8)·k, and the saturating sums clamp below 0 and above 16383
// where the portable clip does. The 3-byte layouts stay with the portable conversion.

#include "html/media/codecs/Glimmet.WebP.Vp8.Reconstruct.h"

#if defined(__x86_64__) || defined(__SSE2__)
#include <emmintrin.h>

#define QV_SSE2 __attribute__((target("sse2")))

namespace quenvail::html::vp8 {

namespace {

QV_SSE2 inline __m128i Load8(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// 8 bytes as 16-bit lanes holding x << 8: the byte lands in the high half directly.
QV_SSE2 inline __m128i Load8Shifted(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_setzero_si128(), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// (x · k) >> 8 for 16-bit lanes holding x << 8 (x 0..255).
QV_SSE2 inline __m128i MulShift8(__m128i shifted, int k) {
    return _mm_mulhi_epu16(shifted, _mm_set1_epi16(static_cast<int16_t>(k)));
}

// 8 pixels (lanes of Load8Shifted) to 8-bit R, G, B (low 8 bytes of each).
QV_SSE2 inline void ToRgb(__m128i y, __m128i u, __m128i v, __m128i& r, __m128i& g, __m128i& b) {
    const __m128i y1 = MulShift8(y, 19077);
    const __m128i rr = _mm_subs_epu16(_mm_adds_epu16(y1, MulShift8(v, 26149)), _mm_set1_epi16(14234));
    const __m128i gg = _mm_subs_epu16(_mm_subs_epu16(_mm_adds_epu16(y1, _mm_set1_epi16(8708)), MulShift8(u, 6419)),
                                      MulShift8(v, 13320));
    const __m128i bb =
        _mm_subs_epu16(_mm_adds_epu16(y1, MulShift8(u, 33050)), _mm_set1_epi16(static_cast<int16_t>(17685)));
    r = _mm_packus_epi16(_mm_srli_epi16(rr, 6), _mm_setzero_si128());
    g = _mm_packus_epi16(_mm_srli_epi16(gg, 6), _mm_setzero_si128());
    b = _mm_packus_epi16(_mm_srli_epi16(bb, 6), _mm_setzero_si128());
}

// 8 pixels (lanes of Load8Shifted form) to out in layout 0, 1 or 2.
QV_SSE2 inline void StoreEight(__m128i y, __m128i u, __m128i v, uint8_t* out, int layout) {
    const __m128i alpha = _mm_set1_epi8(-1);
    __m128i r, g, b;
    ToRgb(y, u, v, r, g, b);
    __m128i first, second;
    if (layout == 0) {
        first = _mm_unpacklo_epi8(r, g), second = _mm_unpacklo_epi8(b, alpha);
    } else if (layout == 1) {
        first = _mm_unpacklo_epi8(alpha, r), second = _mm_unpacklo_epi8(g, b);
    } else {
        first = _mm_unpacklo_epi8(b, g), second = _mm_unpacklo_epi8(r, alpha);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(first, second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(first, second));
}

// Chroma of the 8 pixel pairs (2k − 1, 2k) from k on of one plane, in 16-bit lanes in pixel
// order: upper[0] holds pixels 2k − 1 .. 2k + 6 of the upper row, upper[1] the next 8, and
// lower the same of the lower row.
QV_SSE2 inline void UpsampleEight(const uint8_t* t, const uint8_t* b, int k, __m128i upper[2], __m128i lower[2]) {
    const __m128i eight = _mm_set1_epi16(8);
    const __m128i tl = Load8(t + k - 1), tr = Load8(t + k), bl = Load8(b + k - 1), br = Load8(b + k);
    const __m128i tr3 = _mm_add_epi16(tr, _mm_add_epi16(tr, tr)), bl3 = _mm_add_epi16(bl, _mm_add_epi16(bl, bl));
    const __m128i tl3 = _mm_add_epi16(tl, _mm_add_epi16(tl, tl)), br3 = _mm_add_epi16(br, _mm_add_epi16(br, br));
    const __m128i d1 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(tl, tr3), _mm_add_epi16(_mm_add_epi16(bl3, br), eight)), 3);
    const __m128i d2 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(tl3, tr), _mm_add_epi16(_mm_add_epi16(bl, br3), eight)), 3);
    const __m128i upOdd = _mm_srli_epi16(_mm_add_epi16(d1, tl), 1);
    const __m128i upEven = _mm_srli_epi16(_mm_add_epi16(d2, tr), 1);
    const __m128i loOdd = _mm_srli_epi16(_mm_add_epi16(d2, bl), 1);
    const __m128i loEven = _mm_srli_epi16(_mm_add_epi16(d1, br), 1);
    upper[0] = _mm_unpacklo_epi16(upOdd, upEven), upper[1] = _mm_unpackhi_epi16(upOdd, upEven);
    lower[0] = _mm_unpacklo_epi16(loOdd, loEven), lower[1] = _mm_unpackhi_epi16(loOdd, loEven);
}

// Converts the 16 pixels of one row at y, their chroma in the lanes UpsampleEight gives.
QV_SSE2 inline void ConvertSixteen(const uint8_t* y, const __m128i u[2], const __m128i v[2], uint8_t* out,
                                   int layout) {
    for (int h = 0; h < 2; ++h)
        StoreEight(Load8Shifted(y + 8 * h), _mm_slli_epi16(u[h], 8), _mm_slli_epi16(v[h], 8), out + 32 * h, layout);
}

QV_SSE2 void ConvertRowPairSse2(const uint8_t* upperY, const uint8_t* lowerY, const uint8_t* upperU,
                                const uint8_t* upperV, const uint8_t* lowerU, const uint8_t* lowerV, uint8_t* upperOut,
                                uint8_t* lowerOut, int width, int layout) {
    // The 3-byte layouts, and rows too short for a group of 8 pairs, take the portable
    // conversion.
    if (layout > 2 || width < 17) {
        ConvertRowPair(upperY, lowerY, upperU, upperV, lowerU, lowerV, upperOut, lowerOut, width, layout);
        return;
    }
    const bool two = lowerY != nullptr && lowerOut != nullptr;
    // Pixel 0, and for an even width the last pixel, see the nearest chroma sample only: the
    // portable conversion of a one-pixel row is that pixel.
    auto edgePixel = [&](int x, int c) {
        ConvertRowPair(upperY + x, two ? lowerY + x : nullptr, upperU + c, upperV + c, lowerU + c, lowerV + c,
                       upperOut + 4 * x, two ? lowerOut + 4 * x : nullptr, 1, layout);
    };
    edgePixel(0, 0);
    // Groups of 8 pairs: the upsampled chroma goes from its lanes straight into the
    // conversion.
    auto group = [&](int k) {
        __m128i uUpper[2], uLower[2], vUpper[2], vLower[2];
        UpsampleEight(upperU, lowerU, k, uUpper, uLower);
        UpsampleEight(upperV, lowerV, k, vUpper, vLower);
        const int x = 2 * k - 1;
        ConvertSixteen(upperY + x, uUpper, vUpper, upperOut + 4 * x, layout);
        if (two) ConvertSixteen(lowerY + x, uLower, vLower, lowerOut + 4 * x, layout);
    };
    const int pairs = (width - 1) >> 1;  // 8 or more
    int k0 = 1;
    for (; k0 + 7 <= pairs; k0 += 8) group(k0);
    // The last few pairs as the group that ends with them: its first pairs are written again
    // with the same bytes.
    if (k0 <= pairs) group(pairs - 7);
    if ((width & 1) == 0) edgePixel(width - 1, width / 2 - 1);
}

}  // namespace

void (*Sse2ConvertRowPair())(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                              const uint8_t*, uint8_t*, uint8_t*, int, int) {
    return ConvertRowPairSse2;
}

}  // namespace quenvail::html::vp8

#endif
