#include "platform/rtl/Rtl.Dispatcher.h"

#include <exception>
#include <utility>
#include <vector>

#include "platform/rtl/Rtl.Tick.h"

namespace quenvail::rtl {

struct TDispatcher::Call {
    std::function<void()> fn;
    const void* owner = nullptr;
    bool synchronous = false;
    // Synchronous calls only: what the call raised, and the event set once it has run
    // (or never will).
    std::exception_ptr failure;
    std::unique_ptr<TEvent> finished;
};

TDispatcher::TDispatcher() : signal_(false, false), dispatchThread_(pthread_self()) {}

TDispatcher::~TDispatcher() {
    std::lock_guard guard(lock_);
    for (auto& call : pending_) {
        if (!call->synchronous) continue;
        call->failure = std::make_exception_ptr(EThreadError("The dispatcher was destroyed before the call ran"));
        call->finished->SetEvent();
    }
    pending_.clear();
}

void TDispatcher::BindToCurrentThread() {
    std::lock_guard guard(lock_);
    dispatchThread_ = pthread_self();
}

bool TDispatcher::InDispatchThread() const {
    std::lock_guard guard(lock_);
    return pthread_equal(dispatchThread_, pthread_self()) != 0;
}

void TDispatcher::Append(const std::shared_ptr<Call>& call) {
    std::function<void()> handler;
    {
        std::lock_guard guard(lock_);
        pending_.push_back(call);
        handler = wakeHandler_;
        // Inside the lock: once the call is visible, the dispatcher may be torn down.
        signal_.SetEvent();
    }
    if (handler) handler();
}

void TDispatcher::Queue(std::function<void()> call, const void* owner) {
    auto entry = std::make_shared<Call>();
    entry->fn = std::move(call);
    entry->owner = owner;
    Append(entry);
}

void TDispatcher::Synchronize(std::function<void()> call, const void* owner) {
    if (InDispatchThread()) {
        call();
        return;
    }
    auto entry = std::make_shared<Call>();
    entry->fn = std::move(call);
    entry->owner = owner;
    entry->synchronous = true;
    entry->finished = std::make_unique<TEvent>(true, false);
    Append(entry);
    entry->finished->WaitFor(INFINITE);
    // The failure leaves the shared entry, so that the exception is freed on this thread,
    // which handles it, and never by the dispatching thread dropping its copy of the entry.
    if (std::exception_ptr failure = std::move(entry->failure)) std::rethrow_exception(failure);
}

void TDispatcher::RemoveQueued(const void* owner) {
    std::lock_guard guard(lock_);
    std::erase_if(pending_, [owner](const std::shared_ptr<Call>& c) { return !c->synchronous && c->owner == owner; });
}

size_t TDispatcher::RunPending(uint32_t timeoutMs) {
    if (!InDispatchThread()) throw EThreadError("RunPending called outside the dispatching thread");
    // The calls pending now, counted; they are taken one at a time, so that a call that
    // runs RunPending again (a nested event loop) carries on with the calls queued behind
    // it in their order, and RemoveQueued still reaches the calls that have not started.
    size_t budget = 0;
    const uint64_t start = GetTickCount64();
    for (;;) {
        {
            std::lock_guard guard(lock_);
            budget = pending_.size();
        }
        if (budget != 0 || timeoutMs == 0) break;
        const uint64_t elapsed = GetTickCount64() - start;
        if (timeoutMs != INFINITE && elapsed >= timeoutMs) break;
        const uint32_t left = timeoutMs == INFINITE ? INFINITE : static_cast<uint32_t>(timeoutMs - elapsed);
        // A Wake without a call ends the wait as well.
        if (signal_.WaitFor(left) == TWaitResult::wrSignaled) {
            std::lock_guard guard(lock_);
            budget = pending_.size();
            break;
        }
    }

    size_t ran = 0;
    while (ran < budget) {
        std::shared_ptr<Call> call;
        {
            std::lock_guard guard(lock_);
            if (pending_.empty()) break;
            call = std::move(pending_.front());
            pending_.pop_front();
        }
        if (call->synchronous) {
            try {
                call->fn();
            } catch (...) {
                call->failure = std::current_exception();
            }
            call->finished->SetEvent();
            ++ran;
            continue;
        }
        try {
            call->fn();
        } catch (...) {
            // The calls behind the failed one keep their place at the head of the queue.
            std::lock_guard guard(lock_);
            if (!pending_.empty()) signal_.SetEvent();
            throw;
        }
        ++ran;
    }
    return ran;
}

void TDispatcher::Wake() { signal_.SetEvent(); }

void TDispatcher::SetWakeHandler(std::function<void()> handler) {
    std::lock_guard guard(lock_);
    wakeHandler_ = std::move(handler);
}

size_t TDispatcher::PendingCount() const {
    std::lock_guard guard(lock_);
    return pending_.size();
}

TDispatcher& MainDispatcher() {
    // Never destroyed: a thread that frees itself still wakes the dispatcher after its
    // end-of-thread handler ran, and may do so while the process is exiting.
    static TDispatcher& dispatcher = *new TDispatcher;
    return dispatcher;
}

namespace {
// Created during static initialisation, which runs on the process's main thread, so that
// a worker thread that synchronises first cannot become the dispatching thread.
[[maybe_unused]] TDispatcher& g_mainDispatcherAtStartup = MainDispatcher();
}  // namespace

}  // namespace quenvail::rtl
