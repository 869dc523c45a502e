// Per-macroblock syntax: the macroblock header from the first partition (segment, skip
// flag, intra modes) and the coefficient tokens from the row's token partition, with
// dequantisation.

#include <cstring>

#include "html/media/codecs/Glimmet.WebP.Vp8.Reconstruct.h"
#include "html/media/codecs/Glimmet.WebP.Vp8.State.h"
#include "html/media/codecs/Glimmet.WebP.Vp8.Tables.h"

namespace quenvail::html::vp8 {

int ReadSubblockMode(TVP8BoolDecoder& d, const uint8_t* p) {
    if (!ReadBool(d, p[0])) return 0;  // B_DC_PRED
    if (!ReadBool(d, p[1])) return 1;  // B_TM_PRED
    if (!ReadBool(d, p[2])) return 2;  // B_VE_PRED
    if (!ReadBool(d, p[3])) {
        if (!ReadBool(d, p[4])) return 3;  // B_HE_PRED
        return ReadBool(d, p[5]) ? 5 : 4;  // B_VR_PRED : B_RD_PRED
    }
    if (!ReadBool(d, p[6])) return 6;  // B_LD_PRED
    if (!ReadBool(d, p[7])) return 7;  // B_VL_PRED
    return ReadBool(d, p[8]) ? 9 : 8;  // B_HU_PRED : B_HD_PRED
}

void ReadMacroblockHeader(TVP8Decoder& dec, int x) {
    // A local copy of the decoder, written back at the end: the byte reads and stores below
    // could otherwise alias it (see ParseResiduals).
    TVP8BoolDecoder d = dec.partitions[0];
    TVP8MacroblockData& mb = dec.mb;
    mb.segment = 0;
    if (dec.segment.enabled && dec.segment.updateMap) {
        const uint8_t* p = dec.segment.treeProbabilities;
        if (ReadBool(d, p[0])) {
            mb.segment = static_cast<uint8_t>(2 + ReadBool(d, p[2]));
        } else {
            mb.segment = static_cast<uint8_t>(ReadBool(d, p[1]));
        }
    }
    mb.skip = dec.skipPresent ? static_cast<uint8_t>(ReadBool(d, dec.skipProbability)) : 0;
    uint8_t* above = dec.aboveModes + 4 * x;
    uint8_t* left = dec.leftModes;
    mb.is4x4 = !ReadBool(d, 145);
    if (!mb.is4x4) {
        uint8_t mode;
        if (ReadBool(d, 156)) {
            mode = ReadBool(d, 128) ? kModeTm : kModeH;
        } else {
            mode = ReadBool(d, 163) ? kModeV : kModeDc;
        }
        std::memset(mb.modes, mode, 16);
        std::memset(above, mode, 4);
        std::memset(left, mode, 4);
    } else {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                const int mode = ReadSubblockMode(d, kSubblockModeProbabilities[above[c]][left[r]]);
                mb.modes[4 * r + c] = static_cast<uint8_t>(mode);
                above[c] = static_cast<uint8_t>(mode);
                left[r] = static_cast<uint8_t>(mode);
            }
        }
    }
    if (!ReadBool(d, 142)) {
        mb.chromaMode = kModeDc;
    } else if (!ReadBool(d, 114)) {
        mb.chromaMode = kModeV;
    } else {
        mb.chromaMode = ReadBool(d, 183) ? kModeTm : kModeH;
    }
    dec.partitions[0] = d;
}

namespace {

// The tokens of one block from position n, dequantised into out (natural order); returns
// the position where the block ended (n itself when it ends at once). Inlined into
// ParseResiduals, whose blocks are mostly ended by their first decision, so a call would
// cost about as much as the work.
[[gnu::always_inline]] inline int DecodeBlockCoefficients(TVP8BoolDecoder& d, const TBandProbabilities* bands,
                                                          int context, int n, int32_t dcFactor, int32_t acFactor,
                                                          int16_t* out) {
    const uint8_t* p = bands[n][context];
    while (n < 16) {
        if (!ReadBool(d, p[0])) return n;  // end of block
        while (!ReadBool(d, p[1])) {       // zero tokens; no end of block can follow one
            if (++n == 16) return 16;
            p = bands[n][0];
        }
        int32_t v;
        int nextContext;
        if (!ReadBool(d, p[2])) {
            v = 1;
            nextContext = 1;
        } else {
            nextContext = 2;
            if (!ReadBool(d, p[3])) {
                if (!ReadBool(d, p[4])) {
                    v = 2;
                } else {
                    v = 3 + ReadBool(d, p[5]);
                }
            } else if (!ReadBool(d, p[6])) {
                if (!ReadBool(d, p[7])) {
                    v = 5 + ReadBool(d, 159);
                } else {
                    v = 7 + 2 * ReadBool(d, 165);
                    v += ReadBool(d, 145);
                }
            } else {
                const int high = ReadBool(d, p[8]);
                const int low = ReadBool(d, p[9 + high]);
                const int k = 2 * high + low;
                static const uint8_t* const kCategories[4] = {kCategory3Probabilities, kCategory4Probabilities,
                                                              kCategory5Probabilities, kCategory6Probabilities};
                int32_t extra = 0;
                for (const uint8_t* q = kCategories[k]; *q != 0; ++q) extra = 2 * extra + ReadBool(d, *q);
                v = extra + 3 + (8 << k);
            }
        }
        if (ReadBool(d, 128)) v = -v;
        // The product keeps its low 16 bits, as a signed 16-bit coefficient.
        out[kZigzag[n]] = static_cast<int16_t>(v * (n > 0 ? acFactor : dcFactor));
        ++n;
        p = bands[n][nextContext];
    }
    return 16;
}

}  // namespace

void ParseResiduals(TVP8Decoder& dec, int x, TVP8BoolDecoder& partition) {
    // The partition's decoder is worked on as a local and written back at the end:
    // probabilities are bytes, and a byte read may alias any object the compiler cannot see
    // is private, which would make it store the decoder state after every decision.
    TVP8BoolDecoder tokens = partition;
    TVP8MacroblockData& mb = dec.mb;
    int16_t* coefficients = mb.coefficients;
    std::memset(coefficients, 0, sizeof(mb.coefficients));
    const TVP8Dequantizer& q = dec.dequant[mb.segment];
    TVP8NonZeroContext& left = dec.nonZero[0];
    TVP8NonZeroContext& above = dec.nonZero[x + 1];
    int planeType;
    int start;
    if (!mb.is4x4) {
        int16_t y2[16] = {};
        const int end = DecodeBlockCoefficients(tokens, dec.bands[1], above.y2 + left.y2, 0, q.y2Dc, q.y2Ac, y2);
        above.y2 = left.y2 = end > 0;
        if (end > 1) {
            int16_t dc[16];
            InverseWht(y2, dc);
            for (int k = 0; k < 16; ++k) coefficients[16 * k] = dc[k];
        } else if (end == 1) {
            const int16_t dc = static_cast<int16_t>((y2[0] + 3) >> 3);
            for (int k = 0; k < 16; ++k) coefficients[16 * k] = dc;
        }
        planeType = 0;
        start = 1;
    } else {
        planeType = 3;
        start = 0;
    }
    uint32_t lumaCoded = 0;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const int b = 4 * r + c;
            int16_t* block = coefficients + 16 * b;
            const int end = DecodeBlockCoefficients(tokens, dec.bands[planeType], above.y[c] + left.y[r], start,
                                                    q.y1Dc, q.y1Ac, block);
            above.y[c] = left.y[r] = end > start;
            const uint8_t kind = end > 1 ? kBlockFull : (block[0] != 0 ? kBlockDcOnly : kBlockEmpty);
            mb.blockKinds[b] = kind;
            lumaCoded |= kind;
        }
    }
    uint32_t chromaCoded = 0;
    for (int plane = 0; plane < 2; ++plane) {
        uint8_t* aboveFlags = plane == 0 ? above.u : above.v;
        uint8_t* leftFlags = plane == 0 ? left.u : left.v;
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c) {
                const int b = 16 + 4 * plane + 2 * r + c;
                int16_t* block = coefficients + 16 * b;
                const int end = DecodeBlockCoefficients(tokens, dec.bands[2], aboveFlags[c] + leftFlags[r], 0, q.uvDc,
                                                        q.uvAc, block);
                aboveFlags[c] = leftFlags[r] = end > 0;
                const uint8_t kind = end > 1 ? kBlockFull : (block[0] != 0 ? kBlockDcOnly : kBlockEmpty);
                mb.blockKinds[b] = kind;
                chromaCoded |= kind;
            }
        }
    }
    mb.lumaHasCoefficients = lumaCoded != 0;
    mb.chromaHasCoefficients = chromaCoded != 0;
    partition = tokens;
}

}  // namespace quenvail::html::vp8
