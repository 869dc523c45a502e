/*
 * Keeps the process-wide table of picture decoders and runs them for the loaders. Registering
 * stores a function under a lock; loading copies the functions out under the same lock and calls
 * the copies after releasing it, so a slow decoder blocks nobody and may itself register. The
 * stream is rewound before each callback. Whenever loading returns false, the result is empty.
 */
#include "html/canvas/Glimmet.ImageDecoders.h"

#include <array>
#include <mutex>

namespace quenvail::html {

namespace {

struct TRegistry {
    std::mutex lock;
    TGlimmetImagePixelLoader pixelLoader;
    std::array<TGlimmetAnimationDecoder, kAnimationFormatCount> animationDecoders;
};

// Built on the first call, so decoders registering during static initialisation find it ready
// whatever the order of the source files.
TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

// The buffer holds the height rows of stride bytes that the canvas will read (counted in
// 64 bits), and a row holds the width's pixels.
bool HoldsItsRows(const TGlimmetDecodedPixels& decoded) {
    if (decoded.width <= 0 || decoded.height <= 0) return false;
    if (decoded.stride < int64_t{decoded.width} * 4) return false;
    // Padding counts in the last row too: 3 rows with a stride of 48 need 144 bytes, even if the
    // width is only 10.
    const int64_t needed = int64_t{decoded.stride} * decoded.height;
    return static_cast<uint64_t>(needed) <= decoded.pixels.size();
}

}  // namespace

void RegisterImagePixelLoader(TGlimmetImagePixelLoader loader) {
    TRegistry& r = Registry();
    std::lock_guard guard(r.lock);
    r.pixelLoader = std::move(loader);
}

void RegisterAnimationDecoder(TGlimmetAnimationFormat format, TGlimmetAnimationDecoder decoder) {
    const auto index = static_cast<size_t>(format);
    // The enum can carry a number outside its names, which would index past the array.
    if (index >= kAnimationFormatCount) throw rtl::EArgumentException("unknown animation format");
    TRegistry& r = Registry();
    std::lock_guard guard(r.lock);
    r.animationDecoders[index] = std::move(decoder);
}

bool LoadImagePixels(rtl::TStream& stream, TGlimmetDecodedPixels& out) {
    out = {};
    TGlimmetImagePixelLoader loader;
    {
        TRegistry& r = Registry();
        std::lock_guard guard(r.lock);
        loader = r.pixelLoader;
    }
    if (!loader) return false;
    try {
        stream.SetPosition(0);
        if (loader(stream, out) && HoldsItsRows(out)) return true;
    } catch (const rtl::EReadError&) {
        // A picture cut short is no picture.
    }
    // Drops whatever the loader had written before it failed.
    out = {};
    return false;
}

bool DecodeAnimation(rtl::TStream& stream, TGlimmetRawAnimation& out) {
    out = {};
    std::array<TGlimmetAnimationDecoder, kAnimationFormatCount> decoders;
    {
        TRegistry& r = Registry();
        std::lock_guard guard(r.lock);
        decoders = r.animationDecoders;
    }
    for (const TGlimmetAnimationDecoder& decoder : decoders) {
        if (!decoder.recognise || !decoder.decode) continue;
        try {
            stream.SetPosition(0);
            if (!decoder.recognise(stream)) continue;
            stream.SetPosition(0);
            if (decoder.decode(stream, out)) return true;
        } catch (const rtl::EReadError&) {
            // An animation cut short is refused like any other bad data.
        }
        // Reached when decoding failed or a read error ended the attempt; later formats are not
        // offered the stream.
        out = {};
        return false;
    }
    return false;
}

}  // namespace quenvail::html
