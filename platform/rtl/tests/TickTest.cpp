#include "platform/rtl/Rtl.Tick.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

using namespace quenvail::rtl;

TEST(Tick, FollowsTheMonotonicClockInMilliseconds) {
    // The steady clock is read first, so that a delay before the tick's first reading
    // can only lengthen the time it measures.
    const auto steadyStart = std::chrono::steady_clock::now();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t clockMs = static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
    const uint64_t start = GetTickCount64();
    EXPECT_GE(start, clockMs);
    EXPECT_LE(start - clockMs, 100u);

    // Busy-poll until 20 ms have passed on the tick; it must never step back and must
    // agree with the standard steady clock.
    const auto deadline = steadyStart + std::chrono::seconds(5);
    uint64_t last = start;
    while (last < start + 20 && std::chrono::steady_clock::now() < deadline) {
        const uint64_t now = GetTickCount64();
        ASSERT_GE(now, last);
        last = now;
    }
    const auto elapsed = std::chrono::steady_clock::now() - steadyStart;
    ASSERT_GE(last, start + 20);
    EXPECT_GE(elapsed, std::chrono::milliseconds(19));
}
