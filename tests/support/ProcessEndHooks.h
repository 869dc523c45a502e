#pragma once
// Clean-up that must run however a test process ends early: at exit() and on SIGINT,
// SIGTERM, SIGABRT, SIGHUP or SIGQUIT, after which the signal acts as it would have without
// us. Hooks run only in the process that added them (a forked child inherits the handlers
// but owns nothing), the last added first. A signal hook must be async-signal-safe.
//
// TPidSlots is the table such hooks read: lock-free slots of process or group ids that a
// signal handler may walk at any moment.

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstddef>

namespace quenvail::testsupport {

// Either hook may be null. At most eight pairs per process; more are ignored.
void AddProcessEndHook(void (*atExit)(), void (*onSignal)());

template <size_t N>
class TPidSlots {
public:
    // A full table only means less coverage when the process dies early.
    void Add(pid_t id) {
        for (auto& slot : slots_)
            if (slot.load() == id) return;
        for (auto& slot : slots_) {
            pid_t expected = 0;
            if (slot.compare_exchange_strong(expected, id)) return;
        }
    }
    void Remove(pid_t id) {
        for (auto& slot : slots_) {
            pid_t expected = id;
            if (slot.compare_exchange_strong(expected, 0)) return;
        }
    }
    // Empties the table, handing each id to take (async-signal-safe when take is).
    template <typename Take>
    void TakeEach(Take take) {
        for (auto& slot : slots_) {
            const pid_t id = slot.exchange(0);
            if (id > 0) take(id);
        }
    }

private:
    std::array<std::atomic<pid_t>, N> slots_{};
};

}  // namespace quenvail::testsupport
