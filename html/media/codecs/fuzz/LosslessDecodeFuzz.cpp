// Feeds any bytes to the lossless decoder's two entries and to the whole-file entry. The
// low two bits of the first byte pick the entry: 0, the rest is a "VP8L" payload; 1, the
// next two bytes give the frame size (1 to 256 each) and the rest is an "ALPH" payload; 2
// and 3, the rest is a WebP file decoded in every layout (and one code that names none). A
// picture that decodes must have the size its header names and the entries must agree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "html/media/codecs/Glimmet.WebP.Decoder.h"
#include "html/media/codecs/Glimmet.WebP.Lossless.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::html;

namespace LosslessDecodeFuzz {

using quenvail::fuzzing::Require;

void FuzzImage(std::span<const uint8_t> payload) {
    std::unique_ptr<uint8_t[]> pixels;
    int32_t width = -1, height = -1;
    const bool ok = DecodeLosslessImage(payload.data(), payload.size(), pixels, width, height);
    Require(ok == static_cast<bool>(pixels));
    if (payload.size() >= 5 && payload[0] == 0x2F) {
        const uint32_t bits = static_cast<uint32_t>(payload[1]) | static_cast<uint32_t>(payload[2]) << 8 |
                              static_cast<uint32_t>(payload[3]) << 16 | static_cast<uint32_t>(payload[4]) << 24;
        if (width != 0) {
            Require(width == static_cast<int32_t>((bits & 0x3FFF) + 1));
            Require(height == static_cast<int32_t>(((bits >> 14) & 0x3FFF) + 1));
        }
    } else {
        Require(!ok && width == 0 && height == 0);
    }
    if (ok) {
        // Touch the whole buffer so that a short allocation shows.
        volatile uint8_t sink = pixels[static_cast<size_t>(width) * static_cast<size_t>(height) * 4 - 1];
        (void)sink;
    }
    // A few bytes may code a picture of tens of millions of pixels; decode those once only.
    if (static_cast<int64_t>(width) * height > (int64_t{1} << 22)) return;
    TLosslessPicture picture;
    TLosslessStats stats;
    const TLosslessResult res = DecodeLosslessImageChecked(payload, picture, &stats);
    Require(static_cast<bool>(res) == ok);
    Require(stats.peakTableBytes <= kLosslessTableBudget);
}

void FuzzAlpha(int width, int height, std::span<const uint8_t> payload) {
    const std::unique_ptr<uint8_t[]> plane = DecodeLosslessAlpha(payload.data(), payload.size(), width, height);
    if (plane) {
        volatile uint8_t sink = plane[static_cast<size_t>(width) * static_cast<size_t>(height) - 1];
        (void)sink;
    }
}

void FuzzFile(std::span<const uint8_t> file) {
    size_t firstSize = 0;
    for (uint8_t layout = 0; layout <= kWebPLayoutCount; ++layout) {
        int32_t width = -1, height = -1;
        const std::unique_ptr<uint8_t[]> pixels = DecodeWebPWithLayout(file.data(), file.size(), layout, width, height);
        if (layout == kWebPLayoutCount) {
            Require(!pixels);
            continue;
        }
        if (!pixels) continue;
        Require(width > 0 && height > 0);
        const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
        if (layout == 0) firstSize = size;
        if (size > (size_t{1} << 22)) break;  // large pictures: one layout is enough
        Require(firstSize == 0 || size == firstSize);
        volatile uint8_t sink = pixels[size * static_cast<size_t>(WebPBytesPerPixel(layout)) - 1];
        (void)sink;
    }
}

}  // namespace LosslessDecodeFuzz

QUENVAIL_FUZZ_TARGET(LosslessDecodeFuzz) {
    if (size < 1) return 0;
    const std::span<const uint8_t> bytes(data, size);
    switch (data[0] & 3) {
    case 0: FuzzImage(bytes.subspan(1)); break;
    case 1:
        if (size >= 3) FuzzAlpha(data[1] + 1, data[2] + 1, bytes.subspan(3));
        break;
    default: FuzzFile(bytes.subspan(1)); break;
    }
    return 0;
}
