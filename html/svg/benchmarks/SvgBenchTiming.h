#pragma once
// Timing helpers of the SVG benchmarks: wall-clock seconds and the median of the iterations.

#include <algorithm>
#include <chrono>
#include <vector>

namespace quenvail::html::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace quenvail::html::bench
