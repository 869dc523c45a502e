/*
 * Builds events and a re-entrant lock on pthread primitives. An event is the flag signaled_
 * guarded by mutex_; the condition variable only tells waiters to look at the flag again, so a
 * SetEvent made before anyone waits is kept. WaitFor sleeps until it sees the flag or its deadline
 * passes.
 */
#include "platform/rtl/Rtl.Events.h"

#include <cerrno>
#include <ctime>

namespace quenvail::rtl {

timespec MonotonicDeadline(uint32_t timeoutMs) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += static_cast<time_t>(timeoutMs / 1000);
    ts.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    // Keeps tv_nsec below one second, as timed waits require: 700 ms into a second plus a 500 ms
    // timeout becomes one more second and 200000000 ns.
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

TEvent::TEvent(bool manualReset, bool initialState) : manualReset_(manualReset), signaled_(initialState) {
    pthread_mutex_init(&mutex_, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Must match the clock MonotonicDeadline reads, because WaitFor passes that absolute time to
    // this condition variable.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond_, &attr);
    pthread_condattr_destroy(&attr);
}

TEvent::~TEvent() {
    pthread_cond_destroy(&cond_);
    pthread_mutex_destroy(&mutex_);
}

void TEvent::SetEvent() {
    pthread_mutex_lock(&mutex_);
    signaled_ = true;
    // An auto-reset event releases one waiter; waking all of them would only make the
    // others find it clear again.
    if (manualReset_)
        pthread_cond_broadcast(&cond_);
    else
        pthread_cond_signal(&cond_);
    pthread_mutex_unlock(&mutex_);
}

void TEvent::ResetEvent() {
    pthread_mutex_lock(&mutex_);
    signaled_ = false;
    pthread_mutex_unlock(&mutex_);
}

TWaitResult TEvent::WaitFor(uint32_t timeoutMs) {
    const timespec deadline = MonotonicDeadline(timeoutMs == INFINITE ? 0 : timeoutMs);
    pthread_mutex_lock(&mutex_);
    bool timedOut = false;
    // Looping absorbs spurious wake-ups and signals another waiter took first; the fixed deadline
    // keeps them from lengthening the wait.
    while (!signaled_) {
        if (timeoutMs == INFINITE) {
            pthread_cond_wait(&cond_, &mutex_);
        } else if (pthread_cond_timedwait(&cond_, &mutex_, &deadline) == ETIMEDOUT) {
            // A SetEvent that arrived just as the time ran out still counts as a signal.
            timedOut = !signaled_;
            break;
        }
    }
    if (!timedOut && !manualReset_) signaled_ = false;
    pthread_mutex_unlock(&mutex_);
    return timedOut ? TWaitResult::wrTimeout : TWaitResult::wrSignaled;
}

TCriticalSection::TCriticalSection() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
}

TCriticalSection::~TCriticalSection() { pthread_mutex_destroy(&mutex_); }

void TCriticalSection::Enter() { pthread_mutex_lock(&mutex_); }
void TCriticalSection::Leave() { pthread_mutex_unlock(&mutex_); }
// Also succeeds for the thread already holding the lock, and then needs its own Leave.
bool TCriticalSection::TryEnter() { return pthread_mutex_trylock(&mutex_) == 0; }

}  // namespace quenvail::rtl
