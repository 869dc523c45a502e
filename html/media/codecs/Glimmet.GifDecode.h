#pragma once
// The engine's GIF decoder (GIF87a and GIF89a): every image of the file composed onto the
// logical screen by the disposal rules, one snapshot per image. Still GIFs come out as one
// frame. The screen starts transparent, not in the background colour. Every byte is
// outside data: a damaged file gives false or the frames decoded before the damage.

#include <cstdint>
#include <span>
#include <vector>

#include "html/media/Glimmet.AnimatedImage.h"
#include "platform/rtl/Rtl.Streams.h"

namespace quenvail::html {

// Whether the 6 bytes at the stream's position are "GIF87a" or "GIF89a"; the position is
// put back.
[[nodiscard]] bool IsGifStream(rtl::TStream& stream);

// Decodes the stream from its position: true with at least one frame. raw.loopCount is 1
// without a looping block, 0 for endless. False leaves raw empty. The position is put back
// when the signature does not match; otherwise it is left after the last byte used.
[[nodiscard]] bool DecodeGifAnimation(rtl::TStream& stream, TGlimmetRawAnimation& raw,
                                      const TGlimmetAnimationLimits& limits = kAnimationLimits);
// The same over a file held in memory; used is the number of bytes the decoder read.
[[nodiscard]] bool DecodeGifBytes(std::span<const uint8_t> file, TGlimmetRawAnimation& raw, uint64_t& used,
                                  const TGlimmetAnimationLimits& limits = kAnimationLimits);

// The steps inside, for tests.
// Decodes the concatenated LZW sub-block data of one image into indices (which keep their
// zeros where nothing was written). False for a minimum code size outside 2 to 8, a code
// the dictionary does not hold yet, data that ends before a whole code while pixels are
// missing, or an end code before any index.
[[nodiscard]] bool DecodeGifLzw(std::span<const uint8_t> data, int minCodeSize, std::span<uint8_t> indices);
// The canvas row of each decoded row of an interlaced image of that height, in decoding
// order: rows 0, 8, 16, ..., then 4, 12, ..., then 2, 6, ..., then 1, 3, ...
std::vector<int32_t> GifInterlaceRowMap(int32_t height);

}  // namespace quenvail::html
