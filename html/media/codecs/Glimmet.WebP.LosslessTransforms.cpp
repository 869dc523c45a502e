#include "html/media/codecs/Glimmet.WebP.LosslessTransforms.h"

#include <cstdlib>

namespace quenvail::html::lossless {
namespace {

// Per-channel sum modulo 256.
inline uint32_t AddPixels(uint32_t a, uint32_t b) {
    const uint32_t ag = (a & 0xFF00FF00u) + (b & 0xFF00FF00u);
    const uint32_t rb = (a & 0x00FF00FFu) + (b & 0x00FF00FFu);
    return (ag & 0xFF00FF00u) | (rb & 0x00FF00FFu);
}

inline uint32_t Average2(uint32_t a, uint32_t b) { return (((a ^ b) & 0xFEFEFEFEu) >> 1) + (a & b); }

inline int Channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

inline uint32_t Clamp255(int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

uint32_t Select(uint32_t left, uint32_t top, uint32_t topLeft) {
    int toLeft = 0, toTop = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        toLeft += std::abs(Channel(top, shift) - Channel(topLeft, shift));
        toTop += std::abs(Channel(left, shift) - Channel(topLeft, shift));
    }
    return toLeft < toTop ? left : top;
}

uint32_t ClampAddSubtractFull(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= Clamp255(Channel(a, shift) + Channel(b, shift) - Channel(c, shift)) << shift;
    return out;
}

uint32_t ClampAddSubtractHalf(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = Channel(a, shift);
        out |= Clamp255(ca + (ca - Channel(b, shift)) / 2) << shift;
    }
    return out;
}

inline int8_t Signed(uint32_t v) { return static_cast<int8_t>(static_cast<uint8_t>(v)); }

inline int ColorDelta(int8_t t, int8_t c) { return (static_cast<int>(t) * static_cast<int>(c)) >> 5; }

}  // namespace

uint32_t PredictPixel(int mode, uint32_t left, uint32_t top, uint32_t topLeft, uint32_t topRight) {
    switch (mode) {
    case 1: return left;
    case 2: return top;
    case 3: return topRight;
    case 4: return topLeft;
    case 5: return Average2(Average2(left, topRight), top);
    case 6: return Average2(left, topLeft);
    case 7: return Average2(left, top);
    case 8: return Average2(topLeft, top);
    case 9: return Average2(top, topRight);
    case 10: return Average2(Average2(left, topLeft), Average2(top, topRight));
    case 11: return Select(left, top, topLeft);
    case 12: return ClampAddSubtractFull(left, top, topLeft);
    case 13: return ClampAddSubtractHalf(Average2(left, top), topLeft);
    default: return 0xFF000000u;
    }
}

void UndoPredictorTransform(uint32_t* pixels, int width, int height, int bits, const uint32_t* modes) {
    if (width <= 0 || height <= 0) return;
    const int blocksPerRow = (width + (1 << bits) - 1) >> bits;
    pixels[0] = AddPixels(pixels[0], 0xFF000000u);
    for (int x = 1; x < width; ++x) pixels[x] = AddPixels(pixels[x], pixels[x - 1]);
    for (int y = 1; y < height; ++y) {
        uint32_t* row = pixels + static_cast<uint64_t>(y) * static_cast<uint64_t>(width);
        const uint32_t* up = row - width;
        const uint32_t* blockModes = modes + static_cast<uint64_t>(y >> bits) * static_cast<uint64_t>(blocksPerRow);
        row[0] = AddPixels(row[0], up[0]);
        // up[x + 1] of the last column is the first pixel of this row, as the format wants.
        for (int x = 1; x < width;) {
            const int mode = static_cast<int>((blockModes[x >> bits] >> 8) & 0xF);
            const int blockEnd = ((x >> bits) + 1) << bits;
            const int end = blockEnd < width ? blockEnd : width;
            switch (mode) {
            case 1:
                for (; x < end; ++x) row[x] = AddPixels(row[x], row[x - 1]);
                break;
            case 2:
                for (; x < end; ++x) row[x] = AddPixels(row[x], up[x]);
                break;
            default:
                for (; x < end; ++x)
                    row[x] = AddPixels(row[x], PredictPixel(mode, row[x - 1], up[x], up[x - 1], up[x + 1]));
                break;
            }
        }
    }
}

void UndoCrossColorTransform(uint32_t* pixels, int width, int height, int bits, const uint32_t* elements) {
    const int blocksPerRow = (width + (1 << bits) - 1) >> bits;
    for (int y = 0; y < height; ++y) {
        uint32_t* row = pixels + static_cast<uint64_t>(y) * static_cast<uint64_t>(width);
        const uint32_t* blockElements =
            elements + static_cast<uint64_t>(y >> bits) * static_cast<uint64_t>(blocksPerRow);
        for (int x = 0; x < width; ++x) {
            const uint32_t element = blockElements[x >> bits];
            const int8_t greenToRed = Signed(element), greenToBlue = Signed(element >> 8),
                         redToBlue = Signed(element >> 16);
            const uint32_t p = row[x];
            const int8_t green = Signed(p >> 8);
            const int red = static_cast<int>((p >> 16) & 0xFF) + ColorDelta(greenToRed, green);
            int blue = static_cast<int>(p & 0xFF) + ColorDelta(greenToBlue, green);
            blue += ColorDelta(redToBlue, Signed(static_cast<uint32_t>(red)));
            row[x] = (p & 0xFF00FF00u) | ((static_cast<uint32_t>(red) & 0xFF) << 16) | (static_cast<uint32_t>(blue) & 0xFF);
        }
    }
}

void UndoSubtractGreen(uint32_t* pixels, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        const uint32_t green = (p >> 8) & 0xFF;
        const uint32_t rb = ((p & 0x00FF00FFu) + ((green << 16) | green)) & 0x00FF00FFu;
        pixels[i] = (p & 0xFF00FF00u) | rb;
    }
}

void DeltaDecodeColorTable(const uint32_t* coded, int colours, uint32_t* table) {
    table[0] = coded[0];
    for (int i = 1; i < colours; ++i) table[i] = AddPixels(coded[i], table[i - 1]);
}

void UndoColorIndexingTransform(const uint32_t* packed, uint32_t* out, int width, int height, int bits,
                                const uint32_t* table) {
    const uint64_t w = static_cast<uint64_t>(width);
    if (bits == 0) {
        const uint64_t count = w * static_cast<uint64_t>(height);
        for (uint64_t i = 0; i < count; ++i) out[i] = table[(packed[i] >> 8) & 0xFF];
        return;
    }
    const int perPixel = 1 << bits;
    const int indexBits = 8 >> bits;
    const uint32_t mask = (1u << indexBits) - 1;
    const uint64_t packedWidth = (w + static_cast<uint64_t>(perPixel) - 1) >> bits;
    for (int y = 0; y < height; ++y) {
        const uint32_t* src = packed + static_cast<uint64_t>(y) * packedWidth;
        uint32_t* dst = out + static_cast<uint64_t>(y) * w;
        uint32_t indices = 0;
        for (int x = 0; x < width; ++x) {
            if ((x & (perPixel - 1)) == 0) indices = (src[x >> bits] >> 8) & 0xFF;
            dst[x] = table[indices & mask];
            indices >>= indexBits;
        }
    }
}

}  // namespace quenvail::html::lossless
