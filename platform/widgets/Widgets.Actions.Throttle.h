#pragma once
// When the update handlers of an action list run: soon after input, but never more often
// than once per gap however fast input comes, and once per period when nothing happens
// (background work changes what actions may do too). Pure arithmetic on millisecond
// ticks, so tests drive it with their own clock.

#include <cstdint>

namespace quenvail::widgets {

class TUpdateThrottle {
public:
    TUpdateThrottle(uint32_t gapMs, uint32_t periodMs) : gap_(gapMs), period_(periodMs) {}

    uint32_t Gap() const { return gap_; }
    uint32_t Period() const { return period_; }

    // Input arrived at now: an update becomes due one gap after the last one.
    void Input(uint64_t now);
    // Milliseconds from now until the next update is due; 0 when it is due already.
    uint64_t DueIn(uint64_t now) const;
    // The handlers ran at now.
    void Ran(uint64_t now);
    bool InputPending() const { return inputPending_; }

private:
    uint32_t gap_;
    uint32_t period_;
    uint64_t lastRun_ = 0;
    bool ranOnce_ = false;
    bool inputPending_ = false;
};

}  // namespace quenvail::widgets
