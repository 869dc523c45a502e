#pragma once
// Still pictures to the premultiplied pixels canvas images are made from. WebP goes through
// the engine's own codec and rounds when it premultiplies; every other format goes through
// the still-picture readers (Glimmet.PictureReaders) and truncates, as the platform's image
// readers did. The pixels are a std::vector owned by the result, so there is nothing to
// release by hand.

#include <cstdint>
#include <span>

#include "html/canvas/Glimmet.ImageDecoders.h"
#include "platform/rtl/Rtl.Streams.h"

namespace quenvail::html {

// Decodes a whole WebP file in memory and premultiplies it, rounding: each colour byte c of
// a pixel with alpha a becomes (c x a + 127) / 255. False, out empty, when the codec fails.
[[nodiscard]] bool DecodeWebPPremultiplied(std::span<const uint8_t> file, TGlimmetDecodedPixels& out);

// The still-picture loader the decoders' registration hands to the canvas's seam (which
// callers reach as LoadImagePixels). From position 0: a file that starts "RIFF" ... "WEBP"
// is tried as WebP first (a memory stream decoded in place, any other stream copied once);
// otherwise, and when that fails, the readers pick the format by the first bytes and the
// colours are premultiplied truncating, (c x a) / 255. False, out empty, on every failure.
[[nodiscard]] bool LoadStillPicturePixels(rtl::TStream& stream, TGlimmetDecodedPixels& out);

}  // namespace quenvail::html
