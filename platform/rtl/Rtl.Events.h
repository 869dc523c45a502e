#pragma once
// Events with timed waits and the re-entrant lock of the run-time library. Waits are
// measured on CLOCK_MONOTONIC, so a change of the wall clock neither shortens nor
// stretches them.

#include <pthread.h>

#include <cstdint>

namespace quenvail::rtl {

// Wait without a time limit.
inline constexpr uint32_t INFINITE = 0xFFFFFFFFu;

enum class TWaitResult { wrSignaled, wrTimeout };

// An event object. Auto-reset (the default): one SetEvent releases exactly one wait, then
// the event is clear again. Manual-reset: it stays set, releasing every wait, until
// ResetEvent.
class TEvent {
public:
    explicit TEvent(bool manualReset = false, bool initialState = false);
    ~TEvent();
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // Waits until the event is set or timeoutMs have passed (INFINITE: no limit).
    TWaitResult WaitFor(uint32_t timeoutMs = INFINITE);

private:
    pthread_mutex_t mutex_;
    pthread_cond_t cond_;
    bool manualReset_;
    bool signaled_;
};

// The re-entrant mutual-exclusion lock ("critical section"): the thread that holds it may
// enter it again and must leave it as often. Usable with std::lock_guard.
class TCriticalSection {
public:
    TCriticalSection();
    ~TCriticalSection();
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;

    void Enter();
    void Leave();
    bool TryEnter();

    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

private:
    pthread_mutex_t mutex_;
};

// Helpers shared by the waits of this library: a monotonic deadline timeoutMs from now.
timespec MonotonicDeadline(uint32_t timeoutMs);

}  // namespace quenvail::rtl
