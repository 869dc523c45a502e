/*
 * Turns design values into device pixels and gives each row density its name and height. The two
 * scaling functions differ in how they treat ties and results that do not fit: MulDiv reports -1,
 * ScaleByFactor clamps. The density functions are plain lookups with a fallback for values outside
 * the enumeration.
 */
#include "tree/core/Ramulet.Core.Metrics.h"

#include <cmath>
#include <limits>

namespace quenvail::tree {

int32_t MulDiv(int32_t value, int32_t numerator, int32_t denominator) {
    if (denominator == 0) return -1;
    const int64_t product = int64_t{value} * numerator;
    int64_t magnitude = product < 0 ? -product : product;
    // Dividing magnitudes after adding half the divisor rounds halves away from zero: 5 × 48 / 96
    // gives (240 + 48) / 96 = 3, and -5 gives -3.
    const int64_t divisor = denominator < 0 ? -int64_t{denominator} : int64_t{denominator};
    magnitude = (magnitude + divisor / 2) / divisor;
    const bool negative = (product < 0) != (denominator < 0);
    const int64_t result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<int32_t>::max() || result < std::numeric_limits<int32_t>::min()) return -1;
    return static_cast<int32_t>(result);
}

int32_t ScaleByFactor(int32_t value, double factor) {
    const double exact = static_cast<double>(value) * factor;
    if (!std::isfinite(exact)) return value;
    // Floor keeps the rest between 0 and 1 for negatives too: -2.5 has floor -3 and rest 0.5, and
    // as -3 is odd the result is -2.
    double nearest = std::floor(exact);
    const double rest = exact - nearest;
    // Exactly half: take the even neighbour.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(nearest, 2.0) != 0.0)) nearest += 1.0;
    if (nearest > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (nearest < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(nearest);
}

const char* DensityName(TRTDensity density) {
    switch (density) {
        case TRTDensity::vdCompact: return "vdCompact";
        case TRTDensity::vdStandard: return "vdStandard";
        case TRTDensity::vdExpanded: return "vdExpanded";
    }
    return "?";
}

int32_t DensityDesignHeight(TRTDensity density) {
    switch (density) {
        case TRTDensity::vdCompact: return 18;
        case TRTDensity::vdStandard: return 24;
        case TRTDensity::vdExpanded: return 30;
    }
    return 24;
}

}  // namespace quenvail::tree
