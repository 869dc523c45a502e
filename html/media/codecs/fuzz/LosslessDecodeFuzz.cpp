// Feeds any bytes to the lossless decoder's two entries. The first byte picks the entry:
// even, the rest is a "VP8L" payload; odd, the next two bytes give the frame size (1 to 256
// each) and the rest is an "ALPH" payload. A picture that decodes must have the size its
// header names and the checked and plain entries must agree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "html/media/codecs/Glimmet.WebP.Lossless.h"

using namespace quenvail::html;

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::span<const uint8_t> bytes(data, size);
    if ((data[0] & 1) == 0) {
        FuzzImage(bytes.subspan(1));
    } else if (size >= 3) {
        FuzzAlpha(data[1] + 1, data[2] + 1, bytes.subspan(3));
    }
    return 0;
}
