// Feeds any bytes to the GIF decoder, from memory and through a stream, under the lowered
// memory limits. A decoding that succeeds has frames of exactly width x height x 4 bytes,
// and both entries agree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "html/media/codecs/Glimmet.GifDecode.h"
#include "platform/rtl/Rtl.Streams.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace GifDecodeFuzz {

using quenvail::fuzzing::Require;

void RequireWhole(const TGlimmetRawAnimation& raw, bool ok) {
    Require(ok == !raw.frames.empty());
    if (!ok) {
        Require(raw.width == 0 && raw.height == 0 && raw.loopCount == 0);
        return;
    }
    const size_t size = static_cast<size_t>(raw.width) * static_cast<size_t>(raw.height) * 4;
    Require(size > 0 && raw.frames.size() <= static_cast<size_t>(kFuzzAnimationLimits.maxFrames));
    for (const TGlimmetRawAnimFrame& frame : raw.frames) Require(frame.pixels.size() == size);
}

}  // namespace GifDecodeFuzz

QUENVAIL_FUZZ_TARGET(GifDecodeFuzz) {
    const std::span<const uint8_t> bytes(data, size);
    TGlimmetRawAnimation fromBytes;
    uint64_t used = 0;
    const bool ok = DecodeGifBytes(bytes, fromBytes, used, kFuzzAnimationLimits);
    RequireWhole(fromBytes, ok);
    Require(used <= size);

    quenvail::rtl::TReadOnlyStream stream(data, size);
    TGlimmetRawAnimation fromStream;
    const bool streamOk = IsGifStream(stream) && DecodeGifAnimation(stream, fromStream, kFuzzAnimationLimits);
    Require(streamOk == ok && fromStream.frames.size() == fromBytes.frames.size());
    return 0;
}
