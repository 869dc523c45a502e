// The timed stepping loop behind the slide of a toggled node's rows, on the host's clock.

#include <algorithm>
#include <cmath>

#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulTreeState;

bool TBaseRamulTree::RunAnimation(uint32_t steps, uint32_t duration, const TRTAnimationCallback& callback,
                                  void* data) {
    if (HasTreeState(tsInAnimation)) return false;
    if (duration == 0) return true;
    ChangeTreeState(tsInAnimation, {});
    const auto leave = [this] { ChangeTreeState({}, tsInAnimation); };
    try {
        auto stepSize = static_cast<uint32_t>(std::max<long>(1, std::lround(double(steps) / duration)));
        uint32_t stepsLeft = steps / stepSize;
        uint64_t timeLeft = duration;
        uint32_t step = 0;
        while (stepsLeft > 0 && timeLeft > 0 && !host_.IsTerminating()) {
            const uint64_t start = host_.Now();
            const uint64_t deadline = start + timeLeft / stepsLeft;
            if (!callback(data, step, static_cast<int32_t>(stepSize))) break;
            host_.WaitUntil(deadline);
            const uint64_t used = host_.Now() - start;
            timeLeft = used >= timeLeft ? 0 : timeLeft - used;
            --stepsLeft;
            ++step;
            // Less than a millisecond per step left: take bigger steps, fewer of them.
            while (stepsLeft > 0 && timeLeft < stepsLeft) {
                ++stepSize;
                stepsLeft = static_cast<uint32_t>(timeLeft / stepSize);
            }
        }
        if (!host_.IsTerminating()) callback(data, step, 0);
    } catch (...) {
        leave();
        throw;
    }
    leave();
    return true;
}

}  // namespace quenvail::tree
