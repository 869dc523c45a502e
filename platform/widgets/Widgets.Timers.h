#pragma once
// Timers of windows and objects, kept in one table per clock by owner and identifier, as
// window timers are: starting an owner's timer again with the same identifier replaces it
// (its period starts anew), KillTimer stops one, and when an owner ends all its timers go
// with it, so that no tick ever reaches a destroyed object. TTimerOwner does that last part
// by itself; TTimer is the component with Interval, Enabled and OnTimer.
//
// Main thread only. Ticks run in the event loop, in modal loops as well.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/widgets/Widgets.TimerClock.h"

namespace quenvail::widgets {

class TTimerList {
public:
    using TTimerEvent = std::function<void(uintptr_t id)>;

    explicit TTimerList(TTimerClock& clock = GLibTimerClock());
    // Stops every timer still set.
    ~TTimerList();
    TTimerList(const TTimerList&) = delete;
    TTimerList& operator=(const TTimerList&) = delete;

    // Starts the owner's timer id, every intervalMs milliseconds (0 counts as 1); a timer of
    // the same owner and id is replaced. onTimer gets the id. Setting it from its own tick
    // is allowed.
    void SetTimer(const void* owner, uintptr_t id, uint32_t intervalMs, TTimerEvent onTimer);
    // Stops the owner's timer id; false when none was set. Allowed from any tick.
    bool KillTimer(const void* owner, uintptr_t id);
    // Stops every timer of the owner (its end); allowed from the owner's own tick.
    void RemoveOwner(const void* owner);

    bool IsSet(const void* owner, uintptr_t id) const;
    size_t Count() const { return timers_.size(); }

private:
    struct Slot;
    using TKey = std::pair<uintptr_t, uintptr_t>;  // owner's address, id

    static TKey Key(const void* owner, uintptr_t id) { return {reinterpret_cast<uintptr_t>(owner), id}; }
    void Stop(std::map<TKey, std::shared_ptr<Slot>>::iterator entry);

    TTimerClock& clock_;
    std::map<TKey, std::shared_ptr<Slot>> timers_;
};

// The table of the program's timers, on the GLib loop.
TTimerList& Timers();

// Owns timers in a table and stops them all when it ends. A window or control holds one
// and sets its timers through it.
class TTimerOwner {
public:
    explicit TTimerOwner(TTimerList& list = Timers()) : list_(list) {}
    ~TTimerOwner() { list_.RemoveOwner(this); }
    TTimerOwner(const TTimerOwner&) = delete;
    TTimerOwner& operator=(const TTimerOwner&) = delete;

    void SetTimer(uintptr_t id, uint32_t intervalMs, TTimerList::TTimerEvent onTimer) {
        list_.SetTimer(this, id, intervalMs, std::move(onTimer));
    }
    bool KillTimer(uintptr_t id) { return list_.KillTimer(this, id); }
    void KillAll() { list_.RemoveOwner(this); }
    bool IsSet(uintptr_t id) const { return list_.IsSet(this, id); }

private:
    TTimerList& list_;
};

// The timer component: OnTimer runs every Interval milliseconds while Enabled. It runs
// only with a handler, an Interval above 0 and Enabled; changing any of the three starts
// the period anew. Destroying it (also from its own OnTimer) stops it.
class TTimer {
public:
    explicit TTimer(TTimerList& list = Timers()) : owner_(list) {}

    uint32_t Interval() const { return interval_; }
    void SetInterval(uint32_t intervalMs);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    void SetOnTimer(std::function<void()> onTimer);
    // True while the timer runs (enabled, with an interval and a handler).
    bool Running() const { return owner_.IsSet(0); }

private:
    void Update();

    TTimerOwner owner_;
    uint32_t interval_ = 1000;
    bool enabled_ = true;
    std::shared_ptr<std::function<void()>> onTimer_;
};

}  // namespace quenvail::widgets
