// Seeded streams of column and header operations; after every step the display table is a
// permutation, the left edges are the sums of the visible widths before them, and the
// header's indexes name existing columns.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tree/core/tests/ColumnOpStream.h"

namespace quenvail::tree {
namespace {

TEST(ColumnOpStream, ColumnsStayConsistentAfterEveryStep) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        std::vector<uint8_t> bytes(3 * 400);
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        testing::TColumnOpStream stream;
        std::span<const uint8_t> rest(bytes);
        for (int step = 0; stream.Step(rest); ++step)
            ASSERT_EQ(stream.Check(), "") << "seed " << seed << " step " << step << " op " << int(bytes[3 * step] % 16);
    }
}

}  // namespace
}  // namespace quenvail::tree
