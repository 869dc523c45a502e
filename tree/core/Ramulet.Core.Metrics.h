#pragma once
// Pixel metrics of the tree: design values at 96 pixels per inch, the two rounding rules that
// turn them into device pixels, and the row heights of the three densities.
//
// Two rules on purpose: a design value is scaled to a resolution by an integer multiply and
// divide to the nearest pixel (halves away from zero), while a layout adjustment by a factor
// takes the product to the nearest integer with halves going to the even neighbour. A value
// scaled both ways can therefore differ by one pixel, and callers compare against the first.

#include <cstdint>

namespace quenvail::tree {

// The resolution at which every design value is given.
inline constexpr int32_t kDesignPixelsPerInch = 96;

// Design values of a new tree, before scaling.
inline constexpr int32_t kDesignNodeHeight = 25;
inline constexpr int32_t kDesignIndent = 18;
inline constexpr int32_t kDesignMargin = 4;
inline constexpr int32_t kDesignTextMargin = 4;
inline constexpr int32_t kDesignDragHeight = 350;
inline constexpr int32_t kDesignDragWidth = 200;
inline constexpr int32_t kDesignColumnWidth = 50;
inline constexpr int32_t kDesignColumnMargin = 4;
inline constexpr int32_t kDesignColumnSpacing = 3;

// value × numerator / denominator to the nearest integer, halves away from zero, in 64-bit
// arithmetic; -1 for a zero denominator or a result outside 32 bits.
int32_t MulDiv(int32_t value, int32_t numerator, int32_t denominator);

// A design value at the given resolution.
inline int32_t ScaleDesignValue(int32_t designValue, int32_t pixelsPerInch) {
    return MulDiv(designValue, pixelsPerInch, kDesignPixelsPerInch);
}

// value × factor to the nearest integer, halves to even (2.5 → 2, 3.5 → 4).
int32_t ScaleByFactor(int32_t value, double factor);

// Row density of a tree: the height of a row at 96 pixels per inch.
enum class TRTDensity : uint8_t { vdCompact = 0, vdStandard = 1, vdExpanded = 2 };
const char* DensityName(TRTDensity density);
int32_t DensityDesignHeight(TRTDensity density);

}  // namespace quenvail::tree
