/*
 * Loads a still picture from a stream as 4-byte pixels with premultiplied alpha.
 * LoadStillPicturePixels tries WebP first when the header matches, and otherwise, or when that
 * decode fails, hands the same bytes to ReadStillPicture. The two paths round differently: WebP to
 * the nearest value, the readers' pixels downwards.
 */
#include "html/media/codecs/Glimmet.Encoding.h"

#include <cstring>
#include <vector>

#include "html/media/codecs/Glimmet.CodecInput.h"
#include "html/media/codecs/Glimmet.PictureReaders.h"
#include "html/media/codecs/Glimmet.WebP.Decoder.h"

namespace quenvail::html {

namespace {

constexpr size_t kWebPHeadLength = 12;

bool LooksLikeWebP(std::span<const uint8_t> head) {
    return head.size() >= kWebPHeadLength && std::memcmp(head.data(), "RIFF", 4) == 0 &&
           std::memcmp(head.data() + 8, "WEBP", 4) == 0;
}

// t / 255 for t up to 65,152 (255 x 255 + 127), without a division.
constexpr uint32_t Div255(uint32_t t) { return (t * 257 + 257) >> 16; }

// Truncating premultiplication in place (the readers' path).
void PremultiplyTruncating(std::span<uint8_t> pixels) {
    // Testing p + 3 keeps the loop off an incomplete last pixel.
    for (size_t p = 0; p + 3 < pixels.size(); p += 4) {
        const uint32_t a = pixels[p + 3];
        if (a == 255) continue;
        // Colour 101 at alpha 128 gives 12,928 / 255 = 50.7, stored as 50; the WebP path below
        // adds 127 first and stores 51.
        for (size_t c = 0; c < 3; ++c) pixels[p + c] = static_cast<uint8_t>(Div255(pixels[p + c] * a));
    }
}

// Premultiplies before the move, which takes the pixel memory out of picture.
void FillFrom(TGlimmetStillPicture& picture, TGlimmetDecodedPixels& out) {
    if (!picture.premultiplied) PremultiplyTruncating(picture.pixels);
    out.width = picture.width;
    out.height = picture.height;
    out.stride = picture.width * 4;
    out.pixels = std::move(picture.pixels);
}

}  // namespace

bool DecodeWebPPremultiplied(std::span<const uint8_t> file, TGlimmetDecodedPixels& out) {
    out = {};
    if (file.empty()) return false;
    int32_t width = 0, height = 0;
    const std::unique_ptr<uint8_t[]> decoded = DecodeWebP(file.data(), file.size(), width, height);
    if (!decoded || !StillPictureSizeAllowed(width, height)) return false;
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    out.pixels.resize(size);
    uint8_t* d = out.pixels.data();
    const uint8_t* s = decoded.get();
    for (size_t p = 0; p < size; p += 4) {
        const uint32_t a = s[p + 3];
        // Only a shortcut: at alpha 255 the formula below gives each colour back unchanged.
        if (a == 255) {
            std::memcpy(d + p, s + p, 4);
        } else {
            for (size_t c = 0; c < 3; ++c) d[p + c] = static_cast<uint8_t>(Div255(s[p + c] * a + 127));
            d[p + 3] = static_cast<uint8_t>(a);
        }
    }
    out.width = width;
    out.height = height;
    out.stride = width * 4;
    return true;
}

bool LoadStillPicturePixels(rtl::TStream& stream, TGlimmetDecodedPixels& out) {
    out = {};
    if (stream.Size() <= 0) return false;
    // The whole stream is read, wherever its position stood on entry, and that position is not
    // restored.
    stream.SetPosition(0);
    // A memory stream is read in place; any other is copied once.
    std::span<const uint8_t> file;
    // Declared outside the branch because file points into it until the decoders are done.
    std::vector<uint8_t> copy;
    if (auto* memory = dynamic_cast<rtl::TCustomMemoryStream*>(&stream)) {
        file = {memory->Memory(), static_cast<size_t>(memory->Size())};
    } else {
        copy = ReadRemainingBytes(stream);
        file = copy;
    }
    if (LooksLikeWebP(file) && DecodeWebPPremultiplied(file, out)) return true;
    TGlimmetStillPicture picture;
    if (!ReadStillPicture(file, picture)) {
        out = {};
        return false;
    }
    FillFrom(picture, out);
    return true;
}

}  // namespace quenvail::html
