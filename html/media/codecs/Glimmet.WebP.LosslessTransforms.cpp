/*
 * Restores pixels from the residuals, colour deltas and palette indices of the lossless stream.
 * The predictor, cross-colour and subtract-green steps rewrite the pixel array in place, while the
 * palette step expands bundled indices into an output array. Block-based steps find their
 * parameters in a sub-image with one pixel per block of 2^bits by 2^bits pixels, its row length
 * rounded up. Channel sums wrap modulo 256, except in the two clamping predictors, so the
 * arithmetic has to stay exact: an error in one predicted pixel spreads to those predicted from
 * it.
 */
#include "html/media/codecs/Glimmet.WebP.LosslessTransforms.h"

#include <cstdlib>
#include <cstring>

namespace quenvail::html::lossless {
namespace {

// Per-channel sum modulo 256.
inline uint32_t AddPixels(uint32_t a, uint32_t b) {
    // Adding alternate channels leaves 8 empty bits above each for its carry, which the final
    // masks drop: 0xFF + 0x02 = 0x101 becomes 0x01.
    const uint32_t ag = (a & 0xFF00FF00u) + (b & 0xFF00FF00u);
    const uint32_t rb = (a & 0x00FF00FFu) + (b & 0x00FF00FFu);
    return (ag & 0xFF00FF00u) | (rb & 0x00FF00FFu);
}

// Averages four channels at once, rounding down, from a + b = 2 * (a & b) + (a ^ b). The mask
// clears the low bit of each channel so that the shift cannot push it into the channel below. For
// 5 and 8: (13 & 0xFE) >> 1 = 6, plus 0, gives 6.
inline uint32_t Average2(uint32_t a, uint32_t b) { return (((a ^ b) & 0xFEFEFEFEu) >> 1) + (a & b); }

inline int Channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

inline uint32_t Clamp255(int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Picks the neighbour closer to left + top - topLeft. That estimate differs from left by top -
// topLeft and from top by left - topLeft, hence the crossed operands in the two sums. A tie goes
// to top.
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
        // The division rounds towards zero, which a right shift would not: 10 and 13 give 10 +
        // (-3) / 2 = 9, where a shift would give 8.
        out |= Clamp255(ca + (ca - Channel(b, shift)) / 2) << shift;
    }
    return out;
}

inline int8_t Signed(uint32_t v) { return static_cast<int8_t>(static_cast<uint8_t>(v)); }

// t counts in 32nds, and the shift rounds down for negative products too: 16 and -50 give -800 >>
// 5 = -25.
inline int ColorDelta(int8_t t, int8_t c) { return (static_cast<int>(t) * static_cast<int>(c)) >> 5; }

}  // namespace

uint32_t PredictPixel(int mode, uint32_t left, uint32_t top, uint32_t topLeft, uint32_t topRight) {
    switch (mode) {
    case 1: return left;
    case 2: return top;
    case 3: return topRight;
    case 4: return topLeft;
    // Each average rounds down on its own, so the nesting is part of the result; top weighs one
    // half, the other two a quarter each.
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
    // The first row ignores the modes: its first pixel is predicted as opaque black, the others
    // from their left neighbour.
    pixels[0] = AddPixels(pixels[0], 0xFF000000u);
    for (int x = 1; x < width; ++x) pixels[x] = AddPixels(pixels[x], pixels[x - 1]);
    for (int y = 1; y < height; ++y) {
        uint32_t* row = pixels + static_cast<uint64_t>(y) * static_cast<uint64_t>(width);
        const uint32_t* up = row - width;
        const uint32_t* blockModes = modes + static_cast<uint64_t>(y >> bits) * static_cast<uint64_t>(blocksPerRow);
        // Column 0 is predicted from above whatever its mode. It must be restored before the loop,
        // since the last column reads it as its top-right neighbour.
        row[0] = AddPixels(row[0], up[0]);
        // up[x + 1] of the last column is the first pixel of this row, as the format wants.
        for (int x = 1; x < width;) {
            const int mode = static_cast<int>((blockModes[x >> bits] >> 8) & 0xF);
            // One mode holds up to the next block border, so it is looked up once per run. With
            // bits 2, the run from x = 1 ends at 4 and the next at 8.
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
            // Blue depends on the restored red, so red has to come first. Only its low byte
            // counts: 250 + 10 = 260 enters as 4.
            blue += ColorDelta(redToBlue, Signed(static_cast<uint32_t>(red)));
            row[x] = (p & 0xFF00FF00u) | ((static_cast<uint32_t>(red) & 0xFF) << 16) | (static_cast<uint32_t>(blue) & 0xFF);
        }
    }
}

void UndoSubtractGreen(uint32_t* pixels, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        const uint32_t green = (p >> 8) & 0xFF;
        // Red and blue are added in one step; the mask drops the carries into bits 8 and 24.
        const uint32_t rb = ((p & 0x00FF00FFu) + ((green << 16) | green)) & 0x00FF00FFu;
        pixels[i] = (p & 0xFF00FF00u) | rb;
    }
}

// Writes the first entries only, as many as colours says (at least 1), so the tail must already be
// zero when table is passed in.
void DeltaDecodeColorTable(const uint32_t* coded, int colours, uint32_t* table) {
    table[0] = coded[0];
    for (int i = 1; i < colours; ++i) table[i] = AddPixels(coded[i], table[i - 1]);
}

namespace {

// Indices bundled 2^Bits to a coded pixel: every coded index byte stands for the same
// 2^Bits entries wherever it occurs, so each of the 256 is expanded once and then copied.
template <typename T, int Bits>
void ExpandBundledIndices(const uint32_t* packed, T* out, int width, int height, const T* table) {
    constexpr int kPerPixel = 1 << Bits;
    constexpr int kIndexBits = 8 >> Bits;
    constexpr uint32_t kMask = (1u << kIndexBits) - 1;
    T groups[256 * kPerPixel];
    for (uint32_t v = 0; v < 256; ++v) {
        uint32_t indices = v;
        // The lowest bits belong to the leftmost pixel: with Bits 2, the byte 0xE4 gives indices
        // 0, 1, 2, 3. The mask keeps an index below 2^kIndexBits, the size table must have.
        for (int k = 0; k < kPerPixel; ++k, indices >>= kIndexBits) groups[v * kPerPixel + k] = table[indices & kMask];
    }
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t packedWidth = (w + kPerPixel - 1) >> Bits;
    const uint64_t whole = w >> Bits;
    const uint64_t rest = w & (kPerPixel - 1);
    for (int y = 0; y < height; ++y) {
        const uint32_t* src = packed + static_cast<uint64_t>(y) * packedWidth;
        T* dst = out + static_cast<uint64_t>(y) * w;
        for (uint64_t g = 0; g < whole; ++g, dst += kPerPixel)
            std::memcpy(dst, groups + ((src[g] >> 8) & 0xFF) * kPerPixel, sizeof(T) * kPerPixel);
        // The last coded pixel of a row may be only partly used: width 10 with Bits 2 takes two
        // whole groups and 2 entries of a third. Copying the full group would run into the next
        // row, or past the end of out on the last one.
        if (rest != 0) std::memcpy(dst, groups + ((src[whole] >> 8) & 0xFF) * kPerPixel, sizeof(T) * rest);
    }
}

// The expansion behind both colour-index undoings: each index picks its entry of table,
// whatever the entries are (whole pixels, or one byte of each).
template <typename T>
void ExpandColorIndices(const uint32_t* packed, T* out, int width, int height, int bits, const T* table) {
    switch (bits) {
    case 0: {
        const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        // Each pixel is read before its own position is written, which is why packed and out may
        // be the same array here.
        for (uint64_t i = 0; i < count; ++i) out[i] = table[(packed[i] >> 8) & 0xFF];
        break;
    }
    case 1: ExpandBundledIndices<T, 1>(packed, out, width, height, table); break;
    case 2: ExpandBundledIndices<T, 2>(packed, out, width, height, table); break;
    default: ExpandBundledIndices<T, 3>(packed, out, width, height, table); break;
    }
}

}  // namespace

void UndoColorIndexingTransform(const uint32_t* packed, uint32_t* out, int width, int height, int bits,
                                const uint32_t* table) {
    ExpandColorIndices(packed, out, width, height, bits, table);
}

void ExpandColorIndicesToGreen(const uint32_t* packed, uint8_t* out, int width, int height, int bits,
                               const uint32_t* table) {
    uint8_t greens[256];
    // Only these entries can be indexed for this bits value (256, 16, 4 or 2 for bits 0 to 3), so
    // the rest of greens stays unset.
    const int entries = 1 << (8 >> bits);
    for (int i = 0; i < entries; ++i) greens[i] = static_cast<uint8_t>(table[i] >> 8);
    ExpandColorIndices(packed, out, width, height, bits, greens);
}

}  // namespace quenvail::html::lossless
