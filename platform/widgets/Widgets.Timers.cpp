#include "platform/widgets/Widgets.Timers.h"

#include "platform/widgets/Widgets.MainThread.h"

namespace quenvail::widgets {

// What the clock's tick reaches: cleared when the timer is stopped, so that a tick the
// clock has already taken on its way finds nothing to call.
struct TTimerList::Slot {
    uintptr_t id = 0;
    TTimerEvent onTimer;
    TTimerClock::THandle handle = 0;
    bool alive = true;
};

TTimerList::TTimerList(TTimerClock& clock) : clock_(clock) {}

TTimerList::~TTimerList() {
    while (!timers_.empty()) Stop(timers_.begin());
}

void TTimerList::Stop(std::map<TKey, std::shared_ptr<Slot>>::iterator entry) {
    const std::shared_ptr<Slot> slot = entry->second;
    timers_.erase(entry);
    slot->alive = false;
    clock_.Stop(slot->handle);
}

void TTimerList::SetTimer(const void* owner, uintptr_t id, uint32_t intervalMs, TTimerEvent onTimer) {
    AssertMainThread("TTimerList::SetTimer");
    const TKey key = Key(owner, id);
    if (auto old = timers_.find(key); old != timers_.end()) Stop(old);
    auto slot = std::make_shared<Slot>();
    slot->id = id;
    slot->onTimer = std::move(onTimer);
    // The clock holds the slot (not the table), so a tick never looks into a table entry
    // or an owner that went meanwhile.
    slot->handle = clock_.Start(intervalMs, [slot] {
        if (!slot->alive) return;
        // The handler stays alive while it runs, even if it stops or replaces its timer
        // or ends its owner.
        const std::shared_ptr<Slot> keep = slot;
        keep->onTimer(keep->id);
    });
    timers_.emplace(key, std::move(slot));
}

bool TTimerList::KillTimer(const void* owner, uintptr_t id) {
    AssertMainThread("TTimerList::KillTimer");
    auto entry = timers_.find(Key(owner, id));
    if (entry == timers_.end()) return false;
    Stop(entry);
    return true;
}

void TTimerList::RemoveOwner(const void* owner) {
    AssertMainThread("TTimerList::RemoveOwner");
    const uintptr_t address = reinterpret_cast<uintptr_t>(owner);
    auto entry = timers_.lower_bound({address, 0});
    while (entry != timers_.end() && entry->first.first == address) {
        auto next = std::next(entry);
        Stop(entry);
        entry = next;
    }
}

bool TTimerList::IsSet(const void* owner, uintptr_t id) const { return timers_.count(Key(owner, id)) != 0; }

TTimerList& Timers() {
    // Never destroyed: windows that end during the process's exit still remove their
    // timers from it.
    static TTimerList& list = *new TTimerList(GLibTimerClock());
    return list;
}

void TTimer::SetInterval(uint32_t intervalMs) {
    interval_ = intervalMs;
    Update();
}

void TTimer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Update();
}

void TTimer::SetOnTimer(std::function<void()> onTimer) {
    onTimer_ = onTimer ? std::make_shared<std::function<void()>>(std::move(onTimer)) : nullptr;
    Update();
}

void TTimer::Update() {
    if (!enabled_ || interval_ == 0 || !onTimer_) {
        owner_.KillTimer(0);
        return;
    }
    // The handler is held by the tick, so replacing it inside OnTimer is safe.
    owner_.SetTimer(0, interval_, [handler = onTimer_](uintptr_t) { (*handler)(); });
}

}  // namespace quenvail::widgets
