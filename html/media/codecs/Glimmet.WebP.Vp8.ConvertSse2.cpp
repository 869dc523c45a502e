// SSE2 colour conversion for the 4-byte layouts: the upsampled chroma of each pixel is
// formed exactly as the portable conversion forms it, a chunk at a time, and the YUV to RGB
// step runs on 8 pixels at once in 16-bit lanes. Every term is the portable one: (x·k) >> 8
// is the high half of (x << 8)·k, and the saturating sums clamp below 0 and above 16383
// where the portable clip does. The 3-byte layouts stay with the portable conversion.

#include "html/media/codecs/Glimmet.WebP.Vp8.Reconstruct.h"

#if defined(__x86_64__) || defined(__SSE2__)
#include <emmintrin.h>

#define QV_SSE2 __attribute__((target("sse2")))

namespace quenvail::html::vp8 {

namespace {

constexpr int kChunk = 128;

// Upsampled chroma of pixels [begin, end) of the upper and lower rows of a pair.
inline void UpsampleChunk(const uint8_t* t, const uint8_t* b, int width, int begin, int end, uint8_t* upper,
                          uint8_t* lower) {
    for (int i = begin; i < end; ++i) {
        int up, lo;
        if (i == 0) {
            up = (3 * t[0] + b[0] + 2) >> 2;
            lo = (3 * b[0] + t[0] + 2) >> 2;
        } else if ((width & 1) == 0 && i == width - 1) {
            const int c = width / 2 - 1;
            up = (3 * t[c] + b[c] + 2) >> 2;
            lo = (3 * b[c] + t[c] + 2) >> 2;
        } else {
            const int k = (i + 1) >> 1;
            const int tl = t[k - 1], tr = t[k], bl = b[k - 1], br = b[k];
            const int d1 = (tl + 3 * tr + 3 * bl + br + 8) >> 3;
            const int d2 = (3 * tl + tr + bl + 3 * br + 8) >> 3;
            if (i & 1) {
                up = (d1 + tl) >> 1;
                lo = (d2 + bl) >> 1;
            } else {
                up = (d2 + tr) >> 1;
                lo = (d1 + br) >> 1;
            }
        }
        upper[i - begin] = static_cast<uint8_t>(up);
        lower[i - begin] = static_cast<uint8_t>(lo);
    }
}

QV_SSE2 inline __m128i Load8(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// (x · k) >> 8 for 16-bit lanes holding 0..255.
QV_SSE2 inline __m128i MulShift8(__m128i x, int k) {
    return _mm_mulhi_epu16(_mm_slli_epi16(x, 8), _mm_set1_epi16(static_cast<int16_t>(k)));
}

// 8 pixels to 8-bit R, G, B (low 8 bytes of each).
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

QV_SSE2 void ConvertLine(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int n, int layout) {
    const __m128i alpha = _mm_set1_epi8(-1);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i r, g, b;
        ToRgb(Load8(y + i), Load8(u + i), Load8(v + i), r, g, b);
        __m128i first, second;
        if (layout == 0) {
            first = _mm_unpacklo_epi8(r, g), second = _mm_unpacklo_epi8(b, alpha);
        } else if (layout == 1) {
            first = _mm_unpacklo_epi8(alpha, r), second = _mm_unpacklo_epi8(g, b);
        } else {
            first = _mm_unpacklo_epi8(b, g), second = _mm_unpacklo_epi8(r, alpha);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_unpacklo_epi16(first, second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 16), _mm_unpackhi_epi16(first, second));
    }
    if (i < n) {
        // The tail through the same arithmetic, via a padded copy.
        uint8_t ty[8] = {}, tu[8] = {}, tv[8] = {}, px[32];
        for (int k = 0; k < n - i; ++k) ty[k] = y[i + k], tu[k] = u[i + k], tv[k] = v[i + k];
        ConvertLine(ty, tu, tv, px, 8, layout);
        for (int k = 0; k < 4 * (n - i); ++k) out[4 * i + k] = px[k];
    }
}

QV_SSE2 void ConvertRowPairSse2(const uint8_t* upperY, const uint8_t* lowerY, const uint8_t* upperU,
                                const uint8_t* upperV, const uint8_t* lowerU, const uint8_t* lowerV, uint8_t* upperOut,
                                uint8_t* lowerOut, int width, int layout) {
    if (layout > 2) {
        ConvertRowPair(upperY, lowerY, upperU, upperV, lowerU, lowerV, upperOut, lowerOut, width, layout);
        return;
    }
    alignas(16) uint8_t uUp[kChunk], uLo[kChunk], vUp[kChunk], vLo[kChunk];
    for (int begin = 0; begin < width; begin += kChunk) {
        const int end = begin + kChunk < width ? begin + kChunk : width;
        UpsampleChunk(upperU, lowerU, width, begin, end, uUp, uLo);
        UpsampleChunk(upperV, lowerV, width, begin, end, vUp, vLo);
        ConvertLine(upperY + begin, uUp, vUp, upperOut + 4 * begin, end - begin, layout);
        if (lowerY != nullptr && lowerOut != nullptr) {
            ConvertLine(lowerY + begin, uLo, vLo, lowerOut + 4 * begin, end - begin, layout);
        }
    }
}

}  // namespace

void (*Sse2ConvertRowPair())(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                              const uint8_t*, uint8_t*, uint8_t*, int, int) {
    return ConvertRowPairSse2;
}

}  // namespace quenvail::html::vp8

#endif
