/*
 * Steps animations along on times that the caller passes in. A cursor's NextDueTime can be turned
 * into a timer interval, and Advance then says whether a repaint is needed. Pausing only notes the
 * time; resuming moves the schedule.
 */
#include <algorithm>
#include <cstdint>

#include "html/media/Glimmet.AnimatedImage.h"
#include "platform/rtl/Rtl.Tick.h"

namespace quenvail::html {

void TGlimmetAnimationCursorBase::Pause(uint64_t now) {
    if (pauseTime_ == 0) pauseTime_ = now;
}

void TGlimmetAnimationCursorBase::Resume(uint64_t now) {
    if (pauseTime_ == 0) return;
    // Pausing at 1000 and resuming at 1300 moves a frame due at 1040 to 1340; the test keeps the
    // unsigned difference from wrapping.
    if (pauseTime_ < now) ShiftSchedule(now - pauseTime_);
    pauseTime_ = 0;
}

TGlimmetAnimationCursor::TGlimmetAnimationCursor(const TGlimmetAnimatedImage* animation, TGlimmetElement* owner,
                                                 uint64_t now)
    : TGlimmetAnimationCursorBase(owner), animation_(animation) {
    if (animation_ != nullptr && animation_->FrameCount() > 0)
        nextDue_ = now + static_cast<uint64_t>(animation_->GetFrame(0).delay);
}

bool TGlimmetAnimationCursor::Advance(uint64_t now) {
    if (finished_ || animation_ == nullptr || animation_->FrameCount() < 2 || nextDue_ > now) return false;
    if (frameIndex_ < animation_->FrameCount() - 1) {
        ++frameIndex_;
    } else {
        ++loopsDone_;
        // With loopCount 2, the first pass wraps to frame 0 and the second ends the cursor with
        // its index still on the last frame.
        if (animation_->loopCount > 0 && loopsDone_ >= animation_->loopCount) {
            // The last frame stays on screen; it is already painted.
            finished_ = true;
            return false;
        }
        frameIndex_ = 0;
    }
    const auto delay = static_cast<uint64_t>(animation_->GetFrame(frameIndex_).delay);
    // Counting from the old due time keeps small delays from adding up: due 100, delay 40 and now
    // 110 give 140, but now 150 gives 190.
    nextDue_ += delay;
    if (nextDue_ <= now) nextDue_ = now + delay;  // late: show the next frame, skip nothing
    return true;
}

uint64_t TGlimmetAnimationCursor::NextDueTime() const {
    if (finished_ || animation_ == nullptr || animation_->FrameCount() < 2) return kNothingDue;
    return nextDue_;
}

TGlimmetImageHandle TGlimmetAnimationCursor::CurrentFrameImage() const {
    if (animation_ == nullptr || frameIndex_ < 0 || frameIndex_ >= animation_->FrameCount()) return 0;
    return animation_->GetFrame(frameIndex_).image;
}

uint64_t GetPreciseTickMs() { return rtl::GetTickCount64(); }

int32_t AnimationTimerInterval(uint64_t now, uint64_t due) {
    constexpr uint64_t kShortest = 15;
    // Past due times are tested first, since the unsigned difference would wrap to a huge wait.
    if (due <= now || due - now <= kShortest) return static_cast<int32_t>(kShortest);
    return static_cast<int32_t>(std::min<uint64_t>(due - now, INT32_MAX));
}

}  // namespace quenvail::html
