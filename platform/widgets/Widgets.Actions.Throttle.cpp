/*
 * Works out the next update time from the last run and any input since.
 */
#include "platform/widgets/Widgets.Actions.Throttle.h"

namespace quenvail::widgets {

void TUpdateThrottle::Input(uint64_t) { inputPending_ = true; }

uint64_t TUpdateThrottle::DueIn(uint64_t now) const {
    if (!ranOnce_) return 0;
    // With a gap of 100, a run at 1000 and input pending, asking at 1040 gives 60.
    const uint64_t due = lastRun_ + (inputPending_ ? gap_ : period_);
    return due > now ? due - now : 0;
}

void TUpdateThrottle::Ran(uint64_t now) {
    lastRun_ = now;
    ranOnce_ = true;
    inputPending_ = false;
}

}  // namespace quenvail::widgets
