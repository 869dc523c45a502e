// Feeds any bytes to the animated PNG decoder under the lowered memory limits. The low bit
// of the first byte picks the entry: 0, the rest is a file decoded from memory and through
// a stream, which must agree; 1, the next four bytes give a frame's colour type, bit depth,
// width and height (1 to 64 each) and the rest is its zlib data, with a palette and keys.
// Whatever decodes has exactly width x height x 4 bytes per frame.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "html/media/codecs/Glimmet.ApngDecode.h"
#include "html/media/codecs/Glimmet.PngImageData.h"
#include "platform/rtl/Rtl.Streams.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace ApngDecodeFuzz {

using quenvail::fuzzing::Require;

void FuzzFile(std::span<const uint8_t> file) {
    TGlimmetRawAnimation fromBytes;
    const bool ok = DecodeApngBytes(file, fromBytes, kFuzzAnimationLimits);
    Require(ok == !fromBytes.frames.empty());
    if (ok) {
        const size_t size = static_cast<size_t>(fromBytes.width) * static_cast<size_t>(fromBytes.height) * 4;
        for (const TGlimmetRawAnimFrame& frame : fromBytes.frames) Require(frame.pixels.size() == size);
    } else {
        Require(fromBytes.width == 0 && fromBytes.height == 0);
    }
    quenvail::rtl::TReadOnlyStream stream(file);
    (void)IsAnimatedPngStream(stream);
    Require(stream.Position() == 0);
    TGlimmetRawAnimation fromStream;
    Require(DecodeApngAnimation(stream, fromStream, kFuzzAnimationLimits) == ok);
    Require(fromStream.frames.size() == fromBytes.frames.size());
}

void FuzzImageData(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4) return;
    TGlimmetPngFormat format;
    format.colorType = bytes[0] & 7;
    format.bitDepth = bytes[1] & 31;
    const int32_t width = bytes[2] % 64 + 1;
    const int32_t height = bytes[3] % 64 + 1;
    format.hasPalette = true;
    format.paletteCount = 7;
    format.hasGrayKey = true;
    format.grayKey = 3;
    format.hasRgbKey = true;
    TGlimmetPixelBuffer pixels;
    if (DecodePngImageData(bytes.subspan(4), width, height, format, pixels, kFuzzAnimationLimits.maxPixels))
        Require(pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
}

}  // namespace ApngDecodeFuzz

QUENVAIL_FUZZ_TARGET(ApngDecodeFuzz) {
    if (size < 1) return 0;
    const std::span<const uint8_t> bytes(data, size);
    if ((data[0] & 1) == 0) {
        FuzzFile(bytes.subspan(1));
    } else {
        FuzzImageData(bytes.subspan(1));
    }
    return 0;
}
