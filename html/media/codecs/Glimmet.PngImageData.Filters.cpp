// Undoing the PNG scanline filters. Each output byte depends on the byte one pixel to its
// left that was just computed; where the pixel size is known, the row is walked pixel by
// pixel with the left pixel and the one above it held in locals, so that the chain runs
// through registers rather than through memory.

#include <cstdlib>
#include <vector>

#include "html/media/codecs/Glimmet.PngImageData.h"

namespace quenvail::html {

namespace {

enum TPngFilter : uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// What the filter predicts from a (left), b (above) and c (above-left).
template <uint8_t kFilter>
inline uint8_t Predict(uint8_t a, uint8_t b, uint8_t c) {
    if constexpr (kFilter == Sub) {
        return a;
    } else if constexpr (kFilter == Up) {
        return b;
    } else if constexpr (kFilter == Average) {
        return static_cast<uint8_t>((a + b) >> 1);
    } else {
        // Of a, b and c the one nearest to a + b - c, ties to a, then b; selects rather than
        // branches, which a picture's noise makes unpredictable.
        const int pa = std::abs(int{b} - c);          // |p - a|
        const int pb = std::abs(int{a} - c);          // |p - b|
        const int pc = std::abs(int{a} + b - 2 * c);  // |p - c|
        const uint8_t bc = pb <= pc ? b : c;
        return (pa <= pb && pa <= pc) ? a : bc;
    }
}

// One row; left and above-left are 0 for the first pixel. kBpp is the pixel size when the
// caller knows it and the row holds whole pixels; 0 takes any distance bpp, byte by byte.
template <uint8_t kFilter, uint32_t kBpp>
void UnfilterRow(uint8_t* row, const uint8_t* up, uint64_t rowLength, uint64_t bpp) {
    if constexpr (kBpp == 0) {
        for (uint64_t i = 0; i < rowLength; ++i) {
            const uint8_t a = i >= bpp ? row[i - bpp] : 0;
            const uint8_t c = i >= bpp ? up[i - bpp] : 0;
            row[i] = static_cast<uint8_t>(row[i] + Predict<kFilter>(a, up[i], c));
        }
    } else {
        uint8_t left[kBpp] = {}, upLeft[kBpp] = {};
        for (uint64_t i = 0; i < rowLength; i += kBpp) {
            for (uint32_t k = 0; k < kBpp; ++k) {
                const uint8_t b = up[i + k];
                left[k] = static_cast<uint8_t>(row[i + k] + Predict<kFilter>(left[k], b, upLeft[k]));
                row[i + k] = left[k];
                upLeft[k] = b;
            }
        }
    }
}

// The row by the pixel sizes that PNG samples make (1, 2, 3, 4, 6 or 8 bytes).
template <uint8_t kFilter>
void UnfilterRowBySize(uint8_t* row, const uint8_t* up, uint64_t rowLength, uint64_t bpp) {
    if (rowLength % bpp == 0) {
        switch (bpp) {
        case 1: return UnfilterRow<kFilter, 1>(row, up, rowLength, bpp);
        case 2: return UnfilterRow<kFilter, 2>(row, up, rowLength, bpp);
        case 3: return UnfilterRow<kFilter, 3>(row, up, rowLength, bpp);
        case 4: return UnfilterRow<kFilter, 4>(row, up, rowLength, bpp);
        case 6: return UnfilterRow<kFilter, 6>(row, up, rowLength, bpp);
        case 8: return UnfilterRow<kFilter, 8>(row, up, rowLength, bpp);
        default: break;
        }
    }
    UnfilterRow<kFilter, 0>(row, up, rowLength, bpp);
}

}  // namespace

bool UnfilterPngRows(std::span<uint8_t> data, uint64_t rowLength, uint64_t rows, uint32_t bytesPerPixel) {
    if (rowLength == 0 || data.size() / (rowLength + 1) != rows || data.size() % (rowLength + 1) != 0) return false;
    const uint64_t stride = rowLength + 1;
    // The first row has no row above: it reads zeros there, from a row of its own.
    const std::vector<uint8_t> zeros(static_cast<size_t>(rowLength), 0);
    const uint64_t bpp = bytesPerPixel == 0 ? 1 : bytesPerPixel;
    for (uint64_t r = 0; r < rows; ++r) {
        uint8_t* row = data.data() + r * stride + 1;
        const uint8_t* up = r > 0 ? row - stride : zeros.data();
        switch (row[-1]) {
        case None: break;
        case Sub: UnfilterRowBySize<Sub>(row, up, rowLength, bpp); break;
        // No chain from byte to byte: the plain loop, which the compiler vectorises.
        case Up: UnfilterRow<Up, 0>(row, up, rowLength, bpp); break;
        case Average: UnfilterRowBySize<Average>(row, up, rowLength, bpp); break;
        case Paeth: UnfilterRowBySize<Paeth>(row, up, rowLength, bpp); break;
        default: return false;
        }
    }
    return true;
}

}  // namespace quenvail::html
