// The two rounding rules of the tree's metrics and the density heights.

#include <gtest/gtest.h>

#include <cstdint>

#include "tree/core/Ramulet.Core.Metrics.h"

using namespace quenvail::tree;

namespace {

// ScaleDesignValue works out value x ppi / 96. At 144 ppi 25 becomes 37.5 and then 38, and -25
// becomes -38, so a negative value mirrors its positive twin.
TEST(TreeMetrics, DesignValuesScaleToTheNearestWithHalvesAwayFromZero) {
    struct Case {
        int32_t value, ppi, expected;
    };
    const Case cases[] = {
        {25, 96, 25},  {25, 120, 31},  // 31.25
        {25, 144, 38},                 // 37.5 rounds up
        {18, 120, 23},                 // 22.5 rounds up where halves-to-even would give 22
        {4, 120, 5},   {350, 120, 438},  // 437.5
        {200, 72, 150}, {25, 192, 50}, {-25, 144, -38}, {0, 120, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleDesignValue(c.value, c.ppi), c.expected) << c.value << " at " << c.ppi;
    EXPECT_EQ(MulDiv(7, 3, -2), -11);  // -10.5 away from zero
    // A zero divisor and a quotient that does not fit 32 bits both give -1, so a caller cannot
    // tell either case from a true quotient of -1.
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    EXPECT_EQ(MulDiv(INT32_MAX, INT32_MAX, 1), -1);
    EXPECT_EQ(MulDiv(INT32_MAX, 2, 2), INT32_MAX);  // the product needs 64 bits
}

// Ties go to the even neighbour: 5 x 0.5 is 2.5 and gives 2, while 7 x 0.5 is 3.5 and gives 4.
// Other values go to the nearest, as 12.6 does to 13.
TEST(TreeMetrics, FactorsRoundHalvesToEven) {
    struct Case {
        int32_t value;
        double factor;
        int32_t expected;
    };
    const Case cases[] = {
        {5, 0.5, 2},  {7, 0.5, 4},   {18, 1.25, 22},  // 22.5
        {25, 1.25, 31}, {30, 1.25, 38},                // 37.5
        {-5, 0.5, -2}, {-7, 0.5, -4}, {25, 1.0, 25}, {3, 0.0, 0}, {10, 1.26, 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleByFactor(c.value, c.factor), c.expected) << c.value << " x " << c.factor;
}

TEST(TreeMetrics, DensityHeights) {
    EXPECT_EQ(DensityDesignHeight(TRTDensity::vdCompact), 18);
    EXPECT_EQ(DensityDesignHeight(TRTDensity::vdStandard), 24);
    EXPECT_EQ(DensityDesignHeight(TRTDensity::vdExpanded), 30);
}

}  // namespace
