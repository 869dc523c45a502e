#pragma once
// The engine's animated WebP decoder: the RIFF chunk walk over VP8X, ANIM and ANMF, each
// frame's data wrapped into a small standalone WebP file and decoded by DecodeWebP, then
// composed onto the canvas by its blend and dispose flags, one snapshot per frame. Every
// byte is outside data: a damaged file gives false, and one that goes wrong part-way the
// frames decoded before.

#include <cstdint>
#include <span>

#include "html/media/Glimmet.AnimatedImage.h"
#include "platform/rtl/Rtl.Streams.h"

namespace quenvail::html {

// Whether the 24 bytes at the stream's position are "RIFF", size, "WEBP", "VP8X", its size
// and flags with the animation bit (bit 1) set. The position is put back in every case.
[[nodiscard]] bool IsAnimatedWebPStream(rtl::TStream& stream);

// Decodes the rest of the stream: true with at least one frame, raw.width and raw.height
// the VP8X canvas, raw.loopCount the ANIM loop count (0 endless, and without ANIM). False
// leaves raw empty. The stream's position is the same afterwards.
[[nodiscard]] bool DecodeWebPAnimation(rtl::TStream& stream, TGlimmetRawAnimation& raw,
                                       const TGlimmetAnimationLimits& limits = kAnimationLimits);
// The same over a file held in memory.
[[nodiscard]] bool DecodeWebPAnimationBytes(std::span<const uint8_t> file, TGlimmetRawAnimation& raw,
                                            const TGlimmetAnimationLimits& limits = kAnimationLimits);

}  // namespace quenvail::html
