#include "platform/rtl/Rtl.Tick.h"

#include <ctime>

namespace quenvail::rtl {

uint64_t GetTickCount64() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);  // cannot fail for this clock
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace quenvail::rtl
