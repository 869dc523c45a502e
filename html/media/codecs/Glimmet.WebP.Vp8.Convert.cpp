// Colour conversion of the decoded planes: chroma upsampled linearly between the two chroma
// rows around each pair of luma rows, then BT.601 limited-range YUV to RGB in 14-bit fixed
// point, integer arithmetic only.

#include "html/media/codecs/Glimmet.WebP.Vp8.Reconstruct.h"

namespace quenvail::html::vp8 {

namespace {

// A single test covers both ends, because a negative v also has bits set above the low 14. In
// range, 16383 >> 6 = 255.
inline int Clip8(int v) { return (v & ~16383) == 0 ? v >> 6 : (v < 0 ? 0 : 255); }

template <int Layout>
inline void WritePixel(uint8_t* out, int y, int u, int v) {
    // The constants fold in the luma offset of 16, the chroma offset of 128 and half a unit of
    // rounding. With neutral chroma, y = 16 gives red 1192 + 13074 - 14234 = 32, which clips to 0,
    // and y = 235 gives 17512 + 13074 - 14234 = 16352, which becomes 255.
    const int y1 = (y * 19077) >> 8;
    const uint8_t r = static_cast<uint8_t>(Clip8(y1 + ((v * 26149) >> 8) - 14234));
    const uint8_t g = static_cast<uint8_t>(Clip8(y1 - ((u * 6419) >> 8) - ((v * 13320) >> 8) + 8708));
    const uint8_t b = static_cast<uint8_t>(Clip8(y1 + ((u * 33050) >> 8) - 17685));
    if constexpr (Layout == 0) {
        out[0] = r, out[1] = g, out[2] = b, out[3] = 255;
    } else if constexpr (Layout == 1) {
        out[0] = 255, out[1] = r, out[2] = g, out[3] = b;
    } else if constexpr (Layout == 2) {
        out[0] = b, out[1] = g, out[2] = r, out[3] = 255;
    } else if constexpr (Layout == 3) {
        out[0] = r, out[1] = g, out[2] = b;
    } else {
        out[0] = b, out[1] = g, out[2] = r;
    }
}

template <int Layout>
void ConvertRows(const uint8_t* ty, const uint8_t* by, const uint8_t* tu, const uint8_t* tv, const uint8_t* bu,
                 const uint8_t* bv, uint8_t* tOut, uint8_t* bOut, int width) {
    constexpr int kBpp = Layout >= 3 ? 3 : 4;
    // Pixel 0 has no chroma sample to its left, so it blends only vertically, 3 to 1 in favour of
    // its own row.
    WritePixel<Layout>(tOut, ty[0], (3 * tu[0] + bu[0] + 2) >> 2, (3 * tv[0] + bv[0] + 2) >> 2);
    if (bOut) WritePixel<Layout>(bOut, by[0], (3 * bu[0] + tu[0] + 2) >> 2, (3 * bv[0] + tv[0] + 2) >> 2);
    // Pair k covers pixels 2k - 1 and 2k, between chroma samples k - 1 and k. Widths 5 and 6 both
    // have 2 pairs; width 6 leaves pixel 5 over.
    const int pairs = (width - 1) >> 1;
    for (int k = 1; k <= pairs; ++k) {
        const int tlu = tu[k - 1], tru = tu[k], blu = bu[k - 1], bru = bu[k];
        // Each pixel weighs its four samples 9, 3, 3 and 1 in 16ths, nearest first. The two
        // diagonal sums serve all four pixels, each adding its nearest sample. For tlu 100 and the
        // rest 116, d1u is 920 >> 3 = 115 and the upper left pixel gets (115 + 100) >> 1 = 107.
        // The SSE2 conversion repeats these roundings, so both must change together.
        const int d1u = (tlu + 3 * tru + 3 * blu + bru + 8) >> 3;
        const int d2u = (3 * tlu + tru + blu + 3 * bru + 8) >> 3;
        const int tlv = tv[k - 1], trv = tv[k], blv = bv[k - 1], brv = bv[k];
        const int d1v = (tlv + 3 * trv + 3 * blv + brv + 8) >> 3;
        const int d2v = (3 * tlv + trv + blv + 3 * brv + 8) >> 3;
        const int left = 2 * k - 1, right = 2 * k;
        WritePixel<Layout>(tOut + left * kBpp, ty[left], (d1u + tlu) >> 1, (d1v + tlv) >> 1);
        WritePixel<Layout>(tOut + right * kBpp, ty[right], (d2u + tru) >> 1, (d2v + trv) >> 1);
        if (bOut) {
            WritePixel<Layout>(bOut + left * kBpp, by[left], (d2u + blu) >> 1, (d2v + blv) >> 1);
            WritePixel<Layout>(bOut + right * kBpp, by[right], (d1u + bru) >> 1, (d1v + brv) >> 1);
        }
    }
    if ((width & 1) == 0) {
        const int last = width - 1, c = width / 2 - 1;
        const int tlu = tu[c], blu = bu[c], tlv = tv[c], blv = bv[c];
        WritePixel<Layout>(tOut + last * kBpp, ty[last], (3 * tlu + blu + 2) >> 2, (3 * tlv + blv + 2) >> 2);
        if (bOut) WritePixel<Layout>(bOut + last * kBpp, by[last], (3 * blu + tlu + 2) >> 2, (3 * blv + tlv + 2) >> 2);
    }
}

}  // namespace

void ConvertRowPair(const uint8_t* upperY, const uint8_t* lowerY, const uint8_t* upperU, const uint8_t* upperV,
                    const uint8_t* lowerU, const uint8_t* lowerV, uint8_t* upperOut, uint8_t* lowerOut, int width,
                    int layout) {
    // A null lowerY or lowerOut converts the upper row alone, but lowerU and lowerV are still read
    // for its blending and must be valid. The width must be at least 1.
    if (lowerY == nullptr) lowerOut = nullptr;
    switch (layout) {
        case 0: ConvertRows<0>(upperY, lowerY, upperU, upperV, lowerU, lowerV, upperOut, lowerOut, width); break;
        case 1: ConvertRows<1>(upperY, lowerY, upperU, upperV, lowerU, lowerV, upperOut, lowerOut, width); break;
        case 2: ConvertRows<2>(upperY, lowerY, upperU, upperV, lowerU, lowerV, upperOut, lowerOut, width); break;
        case 3: ConvertRows<3>(upperY, lowerY, upperU, upperV, lowerU, lowerV, upperOut, lowerOut, width); break;
        default: ConvertRows<4>(upperY, lowerY, upperU, upperV, lowerU, lowerV, upperOut, lowerOut, width); break;
    }
}

}  // namespace quenvail::html::vp8
