#pragma once
// The time source of the timers: the GLib loop's timeouts in the program, or a clock the
// tests move forward by hand, which fires what falls due in time order without sleeping.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace quenvail::widgets {

class TTimerClock {
public:
    using THandle = uint64_t;  // 0 is never a handle

    virtual ~TTimerClock() = default;
    // Calls tick every intervalMs milliseconds (0 counts as 1) until Stop. The first call
    // comes one interval from now.
    virtual THandle Start(uint32_t intervalMs, std::function<void()> tick) = 0;
    // After Stop the tick is never called again, also when Stop is called from the tick.
    virtual void Stop(THandle handle) = 0;
};

// Timeouts of the default GLib main context (g_timeout_add): ticks run on the thread that
// runs the loop, in the plain loop and in nested (modal) loops alike.
TTimerClock& GLibTimerClock();

// A clock that only moves when told to.
class TManualTimerClock : public TTimerClock {
public:
    THandle Start(uint32_t intervalMs, std::function<void()> tick) override;
    void Stop(THandle handle) override;

    // Milliseconds since the clock was made.
    uint64_t NowMs() const { return now_; }
    // Moves the time forward by ms. Every tick due on the way runs at its own time, in time
    // order (ticks due at the same time in the order their timers started); a repeating
    // timer may fire several times. Ticks may start and stop timers.
    void Advance(uint64_t ms);
    // Timers running now.
    size_t Count() const { return timers_.size(); }

private:
    struct Timer {
        uint64_t interval = 1;
        uint64_t due = 0;
        uint64_t order = 0;  // ties between equal due times
        std::shared_ptr<std::function<void()>> tick;
    };
    std::map<THandle, Timer> timers_;
    uint64_t now_ = 0;
    uint64_t nextOrder_ = 0;
    THandle nextHandle_ = 1;
};

}  // namespace quenvail::widgets
