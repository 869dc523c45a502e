// Feeds any bytes to the still-picture loader, through the canvas's LoadImagePixels as the
// program calls it, from a memory stream. Whatever loads is premultiplied (no colour above
// its alpha) and holds exactly height rows of width x 4 bytes; the readers are held to the
// picture limit, so the largest buffer is 256 MiB.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "html/canvas/Glimmet.ImageDecoders.h"
#include "html/media/codecs/Glimmet.DecoderRegistration.h"
#include "platform/rtl/Rtl.Streams.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace StillPictureFuzz {

using quenvail::fuzzing::Require;

}  // namespace StillPictureFuzz

QUENVAIL_FUZZ_SETUP(StillPictureFuzz) { RegisterEngineDecoders(); }

QUENVAIL_FUZZ_TARGET(StillPictureFuzz) {
    quenvail::rtl::TReadOnlyStream stream(std::span<const uint8_t>(data, size));
    TGlimmetDecodedPixels out;
    if (!LoadImagePixels(stream, out)) {
        Require(out.pixels.empty() && out.width == 0 && out.height == 0 && out.stride == 0);
        return 0;
    }
    Require(out.width > 0 && out.height > 0 && out.stride == out.width * 4);
    Require(out.pixels.size() == static_cast<size_t>(out.stride) * static_cast<size_t>(out.height));
    for (size_t p = 0; p < out.pixels.size(); p += 4)
        Require(out.pixels[p] <= out.pixels[p + 3] && out.pixels[p + 1] <= out.pixels[p + 3] &&
                out.pixels[p + 2] <= out.pixels[p + 3]);
    return 0;
}
