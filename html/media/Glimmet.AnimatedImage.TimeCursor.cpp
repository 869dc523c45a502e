// The time cursor of animated SVG pictures.

#include <cmath>

#include "html/media/Glimmet.AnimatedImage.h"

namespace quenvail::html {

TGlimmetTimedAnimationCursor::TGlimmetTimedAnimationCursor(TGlimmetElement* owner, uint64_t now,
                                                           std::unique_ptr<TGlimmetSvgAnimTimeline> timeline)
    : TGlimmetAnimationCursorBase(owner), timeline_(std::move(timeline)), startTime_(now) {
    Seek(0);
}

void TGlimmetTimedAnimationCursor::Seek(double ms) {
    nextChangeMs_ = timeline_ != nullptr ? timeline_->NextChangeTime(ms / 1000) * 1000 : HUGE_VAL;
    finished_ = std::isinf(nextChangeMs_);
}

bool TGlimmetTimedAnimationCursor::Advance(uint64_t now) {
    if (finished_ || PauseTime() != 0) return false;
    elapsedMs_ = now > startTime_ ? static_cast<double>(now - startTime_) : 0;
    if (elapsedMs_ < nextChangeMs_) return false;
    Seek(elapsedMs_);
    return true;
}

uint64_t TGlimmetTimedAnimationCursor::NextDueTime() const {
    if (finished_ || PauseTime() != 0) return kNothingDue;
    if (nextChangeMs_ <= elapsedMs_) return 0;  // due at once
    // Kept in 64 bits: a change more than 2^31 ms away is still a time ahead.
    const double offset = std::ceil(nextChangeMs_);
    const double room = static_cast<double>(kNothingDue - 1 - startTime_);
    if (!(offset < room)) return kNothingDue - 1;
    return startTime_ + static_cast<uint64_t>(offset);
}

}  // namespace quenvail::html
