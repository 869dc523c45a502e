// Reconstruction of one macroblock in the work area: prediction, then the residue of each
// block; sub-blocks are predicted one at a time so that later ones see reconstructed pixels.

#include <cstring>

#include "html/media/codecs/Glimmet.WebP.Vp8.Reconstruct.h"

namespace quenvail::html::vp8 {

namespace {

inline void AddResidue(const TVP8Kernels& kernels, const TVP8MacroblockData& mb, int block, uint8_t* dst) {
    switch (mb.blockKinds[block]) {
        case kBlockFull:
            kernels.inverseDctAdd(mb.coefficients + 16 * block, dst, kWorkStride);
            break;
        case kBlockDcOnly:
            kernels.inverseDcAdd(mb.coefficients[16 * block], dst, kWorkStride);
            break;
        default:
            break;  // no residue: the prediction stands
    }
}

}  // namespace

void ReconstructMacroblock(TVP8Decoder& dec, const TVP8Kernels& kernels, int x, bool hasAbove, bool hasLeft) {
    const TVP8MacroblockData& mb = dec.mb;
    uint8_t* work = dec.work;
    uint8_t* y = work + kWorkY;
    if (mb.is4x4) {
        for (int b = 0; b < 16; ++b) {
            uint8_t* dst = y + (b >> 2) * 4 * kWorkStride + (b & 3) * 4;
            PredictSubblock(mb.modes[b], dst, kWorkStride);
            AddResidue(kernels, mb, b, dst);
        }
    } else {
        PredictLuma16(mb.modes[0], y, kWorkStride, hasAbove, hasLeft);
        for (int b = 0; b < 16; ++b) AddResidue(kernels, mb, b, y + (b >> 2) * 4 * kWorkStride + (b & 3) * 4);
    }
    uint8_t* u = work + kWorkU;
    uint8_t* v = work + kWorkV;
    PredictChroma8(mb.chromaMode, u, kWorkStride, hasAbove, hasLeft);
    PredictChroma8(mb.chromaMode, v, kWorkStride, hasAbove, hasLeft);
    for (int b = 0; b < 4; ++b) {
        const int offset = (b >> 1) * 4 * kWorkStride + (b & 1) * 4;
        AddResidue(kernels, mb, 16 + b, u + offset);
        AddResidue(kernels, mb, 20 + b, v + offset);
    }
    // The unfiltered bottom rows are what the macroblocks below predict from.
    std::memcpy(dec.savedY + 16 * x, y + 15 * kWorkStride, 16);
    std::memcpy(dec.savedU + 8 * x, u + 7 * kWorkStride, 8);
    std::memcpy(dec.savedV + 8 * x, v + 7 * kWorkStride, 8);
}

}  // namespace quenvail::html::vp8
