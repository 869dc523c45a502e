// The inverse transforms of the lossy decoder: the exact integer inverse DCT (with the
// residue added to the prediction) and the inverse Walsh-Hadamard transform of the Y2 block.

#include "html/media/codecs/Glimmet.WebP.Vp8.Reconstruct.h"

namespace quenvail::html::vp8 {

namespace {

// x·√2·cos(π/8) and x·√2·sin(π/8) in 16-bit fixed point; 64-bit products so that hostile
// coefficients cannot overflow.
inline int32_t Mul1(int32_t x) { return x + static_cast<int32_t>((static_cast<int64_t>(x) * 20091) >> 16); }
// The factor 35468 / 65536 is below one, so no x is added back as in Mul1. The shift rounds
// towards minus infinity: Mul2(100) is 54, Mul2(-100) is -55.
inline int32_t Mul2(int32_t x) { return static_cast<int32_t>((static_cast<int64_t>(x) * 35468) >> 16); }

}  // namespace

// dst must already hold the prediction. Columns go first, and since Mul1 and Mul2 drop fractions,
// swapping the passes could change the bytes. InverseDctAddSse2 falls back to this for large
// coefficients.
void InverseDctAdd(const int16_t* in, uint8_t* dst, int stride) {
    int32_t tmp[16];
    for (int i = 0; i < 4; ++i) {  // columns
        const int32_t a = in[i] + in[8 + i];
        const int32_t b = in[i] - in[8 + i];
        const int32_t c = Mul2(in[4 + i]) - Mul1(in[12 + i]);
        const int32_t d = Mul1(in[4 + i]) + Mul2(in[12 + i]);
        tmp[i] = a + d;
        tmp[4 + i] = b + c;
        tmp[8 + i] = b - c;
        tmp[12 + i] = a - d;
    }
    // The column pass leaves its sums unscaled; the single rounding shift is here. With in[0] = 20
    // alone, every tmp[4 * r] is 20 and each pixel gains (20 + 4) >> 3 = 3.
    for (int r = 0; r < 4; ++r) {  // rows
        const int32_t* t = tmp + 4 * r;
        const int32_t a = t[0] + t[2];
        const int32_t b = t[0] - t[2];
        const int32_t c = Mul2(t[1]) - Mul1(t[3]);
        const int32_t d = Mul1(t[1]) + Mul2(t[3]);
        uint8_t* row = dst + r * stride;
        row[0] = Clamp255(row[0] + ((a + d + 4) >> 3));
        row[1] = Clamp255(row[1] + ((b + c + 4) >> 3));
        row[2] = Clamp255(row[2] + ((b - c + 4) >> 3));
        row[3] = Clamp255(row[3] + ((a - d + 4) >> 3));
    }
}

// Equals InverseDctAdd when in[0] is the sole nonzero coefficient, as every other term vanishes.
void InverseDcAdd(int16_t dc, uint8_t* dst, int stride) {
    const int residue = (dc + 4) >> 3;
    for (int r = 0; r < 4; ++r) {
        uint8_t* row = dst + r * stride;
        for (int c = 0; c < 4; ++c) row[c] = Clamp255(row[c] + residue);
    }
}

// ParseResiduals puts out[k] in the DC position of luma block k, and skips this call when at most
// the first coefficient was coded.
void InverseWht(const int16_t* in, int16_t* out) {
    int32_t tmp[16];
    for (int i = 0; i < 4; ++i) {
        const int32_t a = in[i] + in[12 + i];
        const int32_t b = in[4 + i] + in[8 + i];
        const int32_t c = in[4 + i] - in[8 + i];
        const int32_t d = in[i] - in[12 + i];
        tmp[i] = a + b;
        tmp[4 + i] = d + c;
        tmp[8 + i] = a - b;
        tmp[12 + i] = d - c;
    }
    // This rounds with 3, not the DCT's 4: in[0] = 13 alone gives (13 + 3) >> 3 = 2 everywhere, as
    // does the shortcut in ParseResiduals.
    for (int r = 0; r < 4; ++r) {
        const int32_t* t = tmp + 4 * r;
        const int32_t a = t[0] + t[3];
        const int32_t b = t[1] + t[2];
        const int32_t c = t[1] - t[2];
        const int32_t d = t[0] - t[3];
        out[4 * r + 0] = static_cast<int16_t>((a + b + 3) >> 3);
        out[4 * r + 1] = static_cast<int16_t>((d + c + 3) >> 3);
        out[4 * r + 2] = static_cast<int16_t>((a - b + 3) >> 3);
        out[4 * r + 3] = static_cast<int16_t>((d - c + 3) >> 3);
    }
}

}  // namespace quenvail::html::vp8
