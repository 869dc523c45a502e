#pragma once
// The pixel side of the lossy decoder: intra prediction, inverse transforms, the loop
// filter and the colour conversion. Plain functions over byte buffers with explicit
// strides; they keep no state.

#include <cstdint>

#include "html/media/codecs/Glimmet.WebP.Vp8.State.h"

namespace quenvail::html::vp8 {

inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Predictors over a buffer whose borders (the row above with its corner, the column to the
// left and, for sub-blocks, 4 pixels above-right) lie around dst.
void PredictLuma16(int mode, uint8_t* dst, int stride, bool hasAbove, bool hasLeft);
void PredictChroma8(int mode, uint8_t* dst, int stride, bool hasAbove, bool hasLeft);
void PredictSubblock(int mode, uint8_t* dst, int stride);

// Adds the inverse DCT of 16 coefficients to the 4×4 prediction at dst, clamping to 0..255.
void InverseDctAdd(const int16_t* in, uint8_t* dst, int stride);
// Adds (dc + 4) >> 3 to the 4×4 prediction: the inverse DCT of a block with only a DC.
void InverseDcAdd(int16_t dc, uint8_t* dst, int stride);
// The inverse Walsh-Hadamard transform of the 16 Y2 values into the 16 luma DCs.
void InverseWht(const int16_t* in, int16_t* out);

// The kernels whose SIMD forms the decoder may use; the portable ones always exist.
struct TVP8Kernels {
    void (*inverseDctAdd)(const int16_t* in, uint8_t* dst, int stride);
    // Normal filter: the macroblock edge and the inner edges, across hstep, along vstep.
    void (*filterMacroblockEdge)(uint8_t* p, int hstep, int vstep, int length, int edgeLimit, int interiorLimit,
                                 int hevThreshold);
    void (*filterSubblockEdge)(uint8_t* p, int hstep, int vstep, int length, int edgeLimit, int interiorLimit,
                               int hevThreshold);
    void (*simpleFilterVertical)(uint8_t* p, int stride, int edgeLimit);    // a vertical edge, 16 rows
    void (*simpleFilterHorizontal)(uint8_t* p, int stride, int edgeLimit);  // a horizontal edge, 16 columns
    // ConvertRowPair below.
    void (*convertRowPair)(const uint8_t* upperY, const uint8_t* lowerY, const uint8_t* upperU, const uint8_t* upperV,
                           const uint8_t* lowerU, const uint8_t* lowerV, uint8_t* upperOut, uint8_t* lowerOut,
                           int width, int layout);
    // The normal filter on the same 8-pixel edge of U and of V (across h, along s).
    void (*filterChromaMacroblockEdge)(uint8_t* u, uint8_t* v, int h, int s, int edgeLimit, int interiorLimit,
                                       int hevThreshold);
    void (*filterChromaSubblockEdge)(uint8_t* u, uint8_t* v, int h, int s, int edgeLimit, int interiorLimit,
                                     int hevThreshold);
    void (*inverseDcAdd)(int16_t dc, uint8_t* dst, int stride);
};
const TVP8Kernels& PortableKernels();
// The fastest kernels this processor runs (the portable ones when there is nothing faster).
const TVP8Kernels& BestKernels();

void ReconstructMacroblock(TVP8Decoder& dec, const TVP8Kernels& kernels, int x, bool hasAbove, bool hasLeft);
void ComputeFilterInfo(const TVP8Decoder& dec, int segment, bool is4x4, bool hasNoCoefficients, TVP8FilterInfo& info);
void FilterMacroblock(TVP8Decoder& dec, const TVP8Kernels& kernels, int x, int y);

// One or two output rows from luma rows and the chroma rows above and below them; lowerY
// and lowerOut are null for a single row. Layout 0 to 4.
void ConvertRowPair(const uint8_t* upperY, const uint8_t* lowerY, const uint8_t* upperU, const uint8_t* upperV,
                    const uint8_t* lowerU, const uint8_t* lowerV, uint8_t* upperOut, uint8_t* lowerOut, int width,
                    int layout);

}  // namespace quenvail::html::vp8
