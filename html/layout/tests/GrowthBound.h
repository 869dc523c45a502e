#pragma once
// The bound that tests of hostile nesting put on the engine's work: what a page nested 16
// and 32 levels deep costs stays within the square of its depth's growth over 8 levels, half
// as much again for slack. Work that doubles with every level fails at 16 levels already.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace quenvail::html::layouttest {

// work(depth) counts what the nesting `name` costs at that depth, in `unit`; a depth past a
// failed bound is not tried (it would take exponentially longer).
inline void ExpectQuadraticGrowthAtMost(const std::string& name, const char* unit,
                                        const std::function<uint64_t(int depth)>& work) {
    const uint64_t at8 = work(8);
    for (const int depth : {16, 32}) {
        const uint64_t atDepth = work(depth);
        const uint64_t bound = at8 * static_cast<uint64_t>(depth / 8) * (depth / 8) * 3 / 2;
        EXPECT_LE(atDepth, bound) << name << ", " << depth << " levels: " << atDepth << " " << unit
                                  << ", 8 levels: " << at8;
        if (atDepth > bound) break;
    }
}

}  // namespace quenvail::html::layouttest
