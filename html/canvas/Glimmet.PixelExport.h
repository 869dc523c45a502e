#pragma once
// Writes 32-bit premultiplied blue, green, red, alpha pixels (rows top-down, stride bytes
// apart) as a BMP or PNG file.

#include <cstdint>

#include "platform/rtl/Rtl.Streams.h"

namespace quenvail::html {

// Both answer false and write nothing for nullptr pixels, a width or height not above 0, a
// stride below width x 4, or an image too large for the format; write errors of the stream
// raise as the stream raises them.

// 32-bit BMP with a 54-byte header, rows bottom-up, the pixels as they are.
bool WritePixelsAsBmp(rtl::TStream& stream, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);

// 8-bit RGBA PNG with straight alpha: for 0 < a < 255 each colour c becomes
// min(255, (c x 255 + a / 2) / a); alpha 0 and 255 are taken as they are.
bool WritePixelsAsPng(rtl::TStream& stream, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);

}  // namespace quenvail::html
