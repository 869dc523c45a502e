#pragma once
// The engine's own WebP decoder. Every byte of a picture is outside data: a damaged or
// hostile file gives nil (or a typed failure from the checked entries), never a crash, a
// hang or a leak, and the decoder keeps no state between calls.
//
// The lossy entry takes the payload of a "VP8 " chunk (one VP8 key frame) and returns the
// picture as 8-bit pixels in one of the byte layouts below, rows top to bottom with no
// padding, alpha always 255, nothing premultiplied.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Rtl.ParseResult.h"

namespace quenvail::html {

// Byte order of one output pixel; the numbers are the layout codes the entries take.
enum class TWebPPixelLayout : uint8_t {
    Rgba = 0,  // R, G, B, A
    Argb = 1,  // A, R, G, B
    Bgra = 2,  // B, G, R, A
    Rgb = 3,   // R, G, B
    Bgr = 4,   // B, G, R
};
inline constexpr uint8_t kWebPLayoutCount = 5;

// Bytes per pixel of a layout code: 3 for Rgb and Bgr, 4 for the others, 0 for a code
// that names no layout.
constexpr int32_t WebPBytesPerPixel(uint8_t layout) {
    return layout > 4 ? 0 : (layout >= 3 ? 3 : 4);
}

// Decodes the payload of a "VP8 " chunk (from its frame tag on) into a new buffer of
// width × height pixels in the given layout. Width and height are 0 on entry and take the
// frame header's dimensions as soon as it is read, so a picture that fails later (too
// large, truncated data) still reports its size; callers test the result. Nil on any
// failure, including a layout code above 4 and a failed allocation.
std::unique_ptr<uint8_t[]> DecodeVp8Image(const uint8_t* data, uint64_t size, uint8_t layout,
                                          int32_t& width, int32_t& height);

// Decodes a whole WebP file held in memory (the RIFF container with a "VP8 " or "VP8L"
// picture, a lossy one with its "ALPH" plane when "VP8X" announces alpha) into a new buffer
// in the given layout. Width and height are 0 on entry and set on success; on failure the
// result is nil and a lossy file may leave its frame size, so callers test the result.
// The container's steps are in Glimmet.WebP.Container.h.
std::unique_ptr<uint8_t[]> DecodeWebPWithLayout(const uint8_t* data, uint64_t size, uint8_t layout,
                                                int32_t& width, int32_t& height);
// DecodeWebPWithLayout in B, G, R, A order, the byte order of the system's bitmaps.
std::unique_ptr<uint8_t[]> DecodeWebP(const uint8_t* data, uint64_t size, int32_t& width, int32_t& height);

// Why a lossy decode failed. The offset of a failure is a byte offset into the payload:
// the field that was wrong, or the end of the partition that ran out.
enum class TVp8FailKind : uint8_t {
    Ok = 0,
    TooShort = 1,          // fewer than 10 bytes
    NotKeyFrame = 2,       // the frame tag marks an inter frame
    BadStartCode = 3,      // bytes 3 to 5 are not the key frame start code
    FirstPartition = 4,    // the first partition is longer than the payload allows
    ColourSpace = 5,       // the colour-space bit is 1
    PartitionTable = 6,    // the token-partition sizes do not fit after the first partition
    EmptyPicture = 7,      // width or height 0
    TooLarge = 8,          // more than 0x4000000 pixels
    HeaderPastEnd = 9,     // the frame header needed bytes past the first partition
    ModesPastEnd = 10,     // a macroblock row needed bytes past the first partition
    TokensPastEnd = 11,    // a macroblock row needed two bytes past its token partition
    BadLayout = 12,        // a layout code above 4
    OutOfMemory = 13,      // a buffer could not be allocated
};
using TVp8Result = rtl::TParseResultOf<TVp8FailKind>;

// Choices for the checked entries (tests and benchmarks): the portable kernels instead of
// the SIMD ones, so that both paths can be shown to give identical bytes.
struct TVp8DecodeOptions {
    bool portableKernels = false;
};

// A decoded picture from the checked entry.
struct TVp8Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<uint8_t[]> pixels;  // width × height × bytes per pixel, nil on failure
};

// DecodeVp8Image with the reason of a failure. picture.width and picture.height follow the
// same rules as DecodeVp8Image's out values.
TVp8Result DecodeVp8Checked(const uint8_t* data, uint64_t size, uint8_t layout, TVp8Picture& picture,
                            const TVp8DecodeOptions& options = {});

// The Y, U and V planes of the decoded frame (after the loop filter, before colour
// conversion), cut to the picture: Y is width × height, U and V are each
// ((width + 1) / 2) × ((height + 1) / 2), rows without padding, in that order the same
// bytes as a raw I420 frame.
struct TVp8Planes {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> y, u, v;
};

// Decodes as DecodeVp8Checked but stops before colour conversion (tests compare the planes
// with other decoders' raw output, so a mismatch shows whether decoding or conversion is
// wrong).
TVp8Result DecodeVp8Planes(const uint8_t* data, uint64_t size, TVp8Planes& planes,
                           const TVp8DecodeOptions& options = {});

}  // namespace quenvail::html
