#pragma once
// Constant tables of the lossy (VP8 key frame) decoder. Read-only; nothing here changes.

#include <cstdint>

namespace quenvail::html::vp8 {

inline constexpr int kPlaneTypes = 4;      // Y after Y2, Y2, chroma, Y with DC
inline constexpr int kBands = 8;
inline constexpr int kContexts = 3;
inline constexpr int kTreeNodes = 11;      // token tree probabilities per context
inline constexpr int kSubblockModes = 10;

extern const uint8_t kDefaultCoefficientProbabilities[kPlaneTypes][kBands][kContexts][kTreeNodes];
extern const uint8_t kCoefficientUpdateProbabilities[kPlaneTypes][kBands][kContexts][kTreeNodes];
// [above mode][left mode][tree node], in our sub-block mode numbering.
extern const uint8_t kSubblockModeProbabilities[kSubblockModes][kSubblockModes][9];
extern const uint16_t kDcQuantizer[128];
extern const uint16_t kAcQuantizer[128];
// Natural (row-major) index of each zigzag position.
extern const uint8_t kZigzag[16];
// Band of each coefficient position, with position 16 in band 0.
extern const uint8_t kCoefficientBands[17];
// Extra-bit probabilities of the token categories 3 to 6, each list ended by 0.
extern const uint8_t kCategory3Probabilities[4];
extern const uint8_t kCategory4Probabilities[5];
extern const uint8_t kCategory5Probabilities[6];
extern const uint8_t kCategory6Probabilities[12];

}  // namespace quenvail::html::vp8
