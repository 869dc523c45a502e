#pragma once
// The state of one lossy decode: the frame header's content, the boolean decoders of the
// partitions, the current macroblock and references to the working buffers. One record per
// call, value-initialised at the start, nothing shared between calls.

#include <cstdint>

#include "html/media/codecs/Glimmet.WebP.Decoder.h"
#include "html/media/codecs/Glimmet.WebP.Vp8.BoolDecoder.h"

namespace quenvail::html::vp8 {

inline constexpr uint64_t kMaxPixels = 0x4000000;

// 16×16 luma and 8×8 chroma modes; the same numbers are the first four sub-block modes.
inline constexpr uint8_t kModeDc = 0;
inline constexpr uint8_t kModeTm = 1;
inline constexpr uint8_t kModeV = 2;
inline constexpr uint8_t kModeH = 3;

inline constexpr uint8_t kBlockEmpty = 0;
inline constexpr uint8_t kBlockDcOnly = 1;
inline constexpr uint8_t kBlockFull = 2;

struct TVP8SegmentHeader {
    uint8_t enabled = 0;
    uint8_t updateMap = 0;
    uint8_t absoluteValues = 0;
    int32_t quantizer[4] = {};
    int32_t filterLevel[4] = {};
    uint8_t treeProbabilities[3] = {255, 255, 255};
};

struct TVP8FilterHeader {
    uint8_t simple = 0;
    int32_t level = 0;
    int32_t sharpness = 0;
    uint8_t deltasEnabled = 0;
    int32_t referenceDeltas[4] = {};
    int32_t modeDeltas[4] = {};
};

// Dequantisation factors of one segment.
struct TVP8Dequantizer {
    int32_t y1Dc = 0, y1Ac = 0, y2Dc = 0, y2Ac = 0, uvDc = 0, uvAc = 0;
};

// Loop-filter parameters of one macroblock; edgeLimit 0 means not filtered.
struct TVP8FilterInfo {
    int32_t edgeLimit = 0;
    int32_t interiorLimit = 0;
    int32_t hevThreshold = 0;
    uint8_t innerEdges = 0;
};

// Which 4×4 blocks along one macroblock edge had coefficients: per block column (above) or
// row (left) of Y, U and V, and the Y2 block.
struct TVP8NonZeroContext {
    uint8_t y[4] = {};
    uint8_t u[2] = {};
    uint8_t v[2] = {};
    uint8_t y2 = 0;
};

// The macroblock being decoded.
struct TVP8MacroblockData {
    // 24 blocks of 16 in natural order: Y 0-15, U 16-19, V 20-23.
    alignas(16) int16_t coefficients[384] = {};
    uint8_t is4x4 = 0;
    uint8_t modes[16] = {};  // sub-block modes; entry 0 is the 16×16 mode otherwise
    uint8_t chromaMode = 0;
    int32_t lumaHasCoefficients = 0;
    int32_t chromaHasCoefficients = 0;
    uint8_t skip = 0;
    uint8_t segment = 0;
    // Per block: no residue, only a DC coefficient, or a full inverse transform.
    uint8_t blockKinds[24] = {};
};

// The probabilities [context][node] of the band a coefficient position falls in.
using TBandProbabilities = const uint8_t (*)[11];

// The reconstruction work area: one macroblock with its borders, rows of 32 bytes.
//   Y 16×16 at rows 1-16, columns 8-23; above row 0 (corner at 7, above-right 24-27, repeated
//   at rows 4, 8 and 12); left column 7.
//   U 8×8 at rows 18-25, columns 8-15; V at columns 24-31; above row 17, left columns 7, 23.
inline constexpr int kWorkStride = 32;
inline constexpr int kWorkY = 1 * kWorkStride + 8;
inline constexpr int kWorkU = 18 * kWorkStride + 8;
inline constexpr int kWorkV = 18 * kWorkStride + 24;

struct TVP8Decoder {
    const uint8_t* data = nullptr;  // the payload, for failure offsets
    uint64_t size = 0;
    TVP8BoolDecoder partitions[9];  // 0: modes; 1-8: tokens
    int32_t partitionCount = 0;
    uint64_t partitionEnd[9] = {};  // offsets where each partition ends
    int32_t width = 0, height = 0, mbCols = 0, mbRows = 0;
    uint8_t keyFrame = 0;
    int32_t version = 0;
    uint32_t firstPartitionSize = 0;
    TVP8SegmentHeader segment;
    TVP8Dequantizer dequant[4];
    uint8_t coefficientProbabilities[4][8][3][11] = {};
    TBandProbabilities bands[4][17] = {};
    TVP8FilterHeader filter;
    uint8_t layout = 0;
    int32_t stride = 0, bytesPerPixel = 0;
    alignas(16) uint8_t work[26 * kWorkStride] = {};
    uint8_t* savedY = nullptr;
    uint8_t* savedU = nullptr;
    uint8_t* savedV = nullptr;
    TVP8NonZeroContext* nonZero = nullptr;  // [0] left, [x + 1] above column x
    TVP8MacroblockData mb;
    uint8_t skipPresent = 0, skipProbability = 0;
    uint8_t* aboveModes = nullptr;  // 4 per macroblock column
    uint8_t leftModes[4] = {};
    uint8_t* yPlane = nullptr;
    uint8_t* uPlane = nullptr;
    uint8_t* vPlane = nullptr;
    int32_t yStride = 0, uvStride = 0;
    int32_t filterKind = 0;  // 0 none, 1 simple, 2 normal
    TVP8FilterInfo* filterInfo = nullptr;
    uint8_t* output = nullptr;
    bool portableKernels = false;
};

// Frame header (everything before the first macroblock); sets up every boolean decoder.
TVp8Result ParseVp8FrameHeader(TVP8Decoder& dec, const uint8_t* data, uint64_t size);
void ParseSegmentHeader(TVP8Decoder& dec);
void ParseFilterHeader(TVP8Decoder& dec);
void ParseQuantizers(TVP8Decoder& dec);
void ParseTokenProbabilities(TVP8Decoder& dec);

// Per-macroblock syntax.
int ReadSubblockMode(TVP8BoolDecoder& d, const uint8_t* probabilities);
void ReadMacroblockHeader(TVP8Decoder& dec, int x);
void ParseResiduals(TVP8Decoder& dec, int x, TVP8BoolDecoder& tokens);

}  // namespace quenvail::html::vp8
