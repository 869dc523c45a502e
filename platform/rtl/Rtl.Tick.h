#pragma once
// The monotonic millisecond tick that deadlines and time-outs are measured with.

#include <cstdint>

namespace quenvail::rtl {

// Milliseconds on CLOCK_MONOTONIC: never goes backwards and ignores changes of the wall
// clock; its starting point is arbitrary, so only differences mean anything.
uint64_t GetTickCount64();

}  // namespace quenvail::rtl
