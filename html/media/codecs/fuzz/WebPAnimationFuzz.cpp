// Feeds any bytes to the animated WebP decoder under the lowered memory limits, from memory
// and through a stream, which must agree; the stream's position is put back. Whatever
// decodes has exactly width x height x 4 bytes per frame.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "html/media/codecs/Glimmet.WebP.Animation.h"
#include "platform/rtl/Rtl.Streams.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace WebPAnimationFuzz {

using quenvail::fuzzing::Require;

}  // namespace WebPAnimationFuzz

QUENVAIL_FUZZ_TARGET(WebPAnimationFuzz) {
    const std::span<const uint8_t> file(data, size);
    TGlimmetRawAnimation fromBytes;
    const bool ok = DecodeWebPAnimationBytes(file, fromBytes, kFuzzAnimationLimits);
    Require(ok == !fromBytes.frames.empty());
    if (ok) {
        const size_t frameSize = static_cast<size_t>(fromBytes.width) * static_cast<size_t>(fromBytes.height) * 4;
        for (const TGlimmetRawAnimFrame& frame : fromBytes.frames) Require(frame.pixels.size() == frameSize);
    } else {
        Require(fromBytes.width == 0 && fromBytes.height == 0 && fromBytes.loopCount == 0);
    }
    quenvail::rtl::TReadOnlyStream stream(file);
    (void)IsAnimatedWebPStream(stream);
    Require(stream.Position() == 0);
    TGlimmetRawAnimation fromStream;
    Require(DecodeWebPAnimation(stream, fromStream, kFuzzAnimationLimits) == ok);
    Require(stream.Position() == 0);
    Require(fromStream.frames.size() == fromBytes.frames.size());
    return 0;
}
