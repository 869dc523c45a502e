#pragma once
// The one place where the image decoders reach the canvas's default loaders. The decoders
// register themselves at start-up; until they do, the loaders answer nil. Registration is
// thread-safe; a registered function may be called from any thread that loads images.

#include <cstdint>
#include <functional>
#include <vector>

#include "html/media/Glimmet.AnimatedImage.h"
#include "platform/rtl/Rtl.Streams.h"

namespace quenvail::html {

// A still picture as 32-bit premultiplied blue, green, red, alpha pixels, rows top-down.
struct TGlimmetDecodedPixels {
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

// Decodes any picture the engine reads; false when it cannot. Never raises for bad data; a
// stream that ends early (rtl::EReadError) counts as bad data.
using TGlimmetImagePixelLoader = std::function<bool(rtl::TStream& stream, TGlimmetDecodedPixels& out)>;

// The animation formats, in the order the loader tries them.
enum class TGlimmetAnimationFormat : uint8_t { afGif = 0, afApng = 1, afWebP = 2 };
inline constexpr int kAnimationFormatCount = 3;

struct TGlimmetAnimationDecoder {
    // Whether the stream holds this format (read from position 0).
    std::function<bool(rtl::TStream& stream)> recognise;
    // Decodes the whole stream (from position 0); false on failure.
    std::function<bool(rtl::TStream& stream, TGlimmetRawAnimation& out)> decode;
};

// An empty function removes the registration.
void RegisterImagePixelLoader(TGlimmetImagePixelLoader loader);
void RegisterAnimationDecoder(TGlimmetAnimationFormat format, TGlimmetAnimationDecoder decoder);

// What the loaders call: false while nothing is registered, and for pixels fewer than
// height rows of stride bytes (a stride below width x 4 included).
[[nodiscard]] bool LoadImagePixels(rtl::TStream& stream, TGlimmetDecodedPixels& out);
// GIF, then animated PNG, then animated WebP: the first registered decoder that recognises
// the stream decodes it. False when none recognises it or decoding fails.
[[nodiscard]] bool DecodeAnimation(rtl::TStream& stream, TGlimmetRawAnimation& out);

}  // namespace quenvail::html
