#pragma once
// The engine's animated PNG decoder: the chunk walk over acTL, fcTL, IDAT and fdAT, each
// frame's data decoded by Glimmet.PngImageData and composed onto the canvas by the frame's
// dispose and blend operations, one snapshot per frame. Pictures are not interlaced (Adam7
// files are refused). Chunk CRCs are not checked. Every byte is outside data: a damaged file
// gives false, and a cut one the frames completed before the cut.

#include <cstdint>
#include <span>

#include "html/media/Glimmet.AnimatedImage.h"
#include "platform/rtl/Rtl.Streams.h"

namespace quenvail::html {

// Whether the stream holds, at its position, the PNG signature and then, among its first 32
// chunks, an acTL before any IDAT or IEND. The position is put back.
[[nodiscard]] bool IsAnimatedPngStream(rtl::TStream& stream);

// Decodes the stream from its position: true with at least one frame, raw.loopCount the
// number of plays (0 endless). False leaves raw empty. The position is put back when the
// signature does not match.
[[nodiscard]] bool DecodeApngAnimation(rtl::TStream& stream, TGlimmetRawAnimation& raw,
                                       const TGlimmetAnimationLimits& limits = kAnimationLimits);
// The same over a file held in memory.
[[nodiscard]] bool DecodeApngBytes(std::span<const uint8_t> file, TGlimmetRawAnimation& raw,
                                   const TGlimmetAnimationLimits& limits = kAnimationLimits);

}  // namespace quenvail::html
