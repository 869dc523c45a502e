#include "platform/widgets/Widgets.TimerClock.h"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "platform/widgets/Widgets.Application.h"

namespace quenvail::widgets {

namespace {

class TGLibTimerClock : public TTimerClock {
public:
    THandle Start(uint32_t intervalMs, std::function<void()> tick) override {
        auto* data = new std::function<void()>(std::move(tick));
        // GLib keeps the callback data while a tick runs, even if the tick stops its
        // timer; the data is freed after that.
        return g_timeout_add_full(G_PRIORITY_DEFAULT, std::max<uint32_t>(intervalMs, 1), &Tick, data, &Free);
    }

    void Stop(THandle handle) override {
        if (handle != 0) g_source_remove(static_cast<guint>(handle));
    }

private:
    static gboolean Tick(gpointer data) {
        try {
            (*static_cast<std::function<void()>*>(data))();
        } catch (...) {
            // Nothing may leave through the C loop; the timer keeps running.
            Application().HandleException(std::current_exception());
        }
        return G_SOURCE_CONTINUE;
    }
    static void Free(gpointer data) { delete static_cast<std::function<void()>*>(data); }
};

}  // namespace

TTimerClock& GLibTimerClock() {
    static TGLibTimerClock clock;
    return clock;
}

TTimerClock::THandle TManualTimerClock::Start(uint32_t intervalMs, std::function<void()> tick) {
    const THandle handle = nextHandle_++;
    const uint64_t interval = std::max<uint64_t>(intervalMs, 1);
    timers_.emplace(handle, Timer{interval, now_ + interval, nextOrder_++,
                                  std::make_shared<std::function<void()>>(std::move(tick))});
    return handle;
}

void TManualTimerClock::Stop(THandle handle) { timers_.erase(handle); }

void TManualTimerClock::Advance(uint64_t ms) {
    const uint64_t target = now_ + ms;
    for (;;) {
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.due > target) continue;
            if (next == timers_.end() || it->second.due < next->second.due ||
                (it->second.due == next->second.due && it->second.order < next->second.order))
                next = it;
        }
        if (next == timers_.end()) break;
        now_ = next->second.due;
        next->second.due += next->second.interval;
        next->second.order = nextOrder_++;
        // Kept while it runs: the tick may stop its own timer.
        const std::shared_ptr<std::function<void()>> tick = next->second.tick;
        (*tick)();
    }
    now_ = target;
}

}  // namespace quenvail::widgets
