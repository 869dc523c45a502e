#pragma once
// The one background thread that all trees share: it builds the position cache of trees
// with long lists. It reads a tree only between taking it from its queue and leaving it;
// every state change it needs goes to the tree's main thread through the tree's mailbox,
// and the worker waits until that thread has applied it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/rtl/Rtl.Events.h"
#include "platform/rtl/Rtl.Threads.h"
#include "tree/paint/Ramulet.Core.Types.h"

namespace quenvail::tree {

class TBaseRamulTree;

// A change of tree states asked by the worker; the last one of a build may also ask for the
// scroll bars to be brought up to date (rows of measured heights).
struct TCacheStateRequest {
    TRamulTreeStates Enter;
    TRamulTreeStates Leave;
    bool RefreshScrollBars = false;
};

// One tree's mailbox. The worker posts a request and blocks until the main thread applied
// it: normally from the main dispatcher, or while the main thread waits for the worker to
// leave the tree. Shared by the tree, the worker and the queued dispatcher call, so a late
// call finds the mailbox even when the tree has gone.
class TCacheMailbox : public std::enable_shared_from_this<TCacheMailbox> {
public:
    explicit TCacheMailbox(TBaseRamulTree* tree) : tree_(tree) {}

    // Worker: hands the request over and waits until it was applied or the tree went.
    void Post(const TCacheStateRequest& request);
    // Main thread: applies the pending request, if any; true when one ran.
    bool Serve();
    // Main thread: serves this mailbox until left() holds; the worker calls NotifyLeft after
    // it left the tree. Nothing else runs meanwhile: no paint, timer or queued call.
    template <typename F>
    void ServeUntil(F left);
    // Worker: leaving the tree runs under the mailbox's lock, so the main thread's wait sees
    // it and the worker touches nothing of the tree afterwards.
    template <typename F>
    void Leave(F clear);
    // Main thread: the tree is going; a later dispatcher call does nothing.
    void Detach();

    // Set by the main thread when it queues the tree, read by the worker.
    std::atomic<bool> Windowed{false};
    std::atomic<bool> RefreshAfterBuild{false};

private:
    void ApplyOutsideLock(std::unique_lock<std::mutex>& lock);

    std::mutex lock_;
    std::condition_variable changed_;
    TBaseRamulTree* tree_;  // main thread only
    bool hasRequest_ = false;
    TCacheStateRequest request_;
    uint64_t posted_ = 0, applied_ = 0;
    bool detached_ = false;
};

class TTreeWorker : public rtl::TThread {
public:
    TTreeWorker();
    ~TTreeWorker() override;

    // Main thread: appends the tree unless it is queued already, and wakes the worker.
    void QueueTree(TBaseRamulTree* tree, std::shared_ptr<TCacheMailbox> mailbox);
    // Main thread: takes the tree out of the queue and waits until the worker has left it,
    // serving its mailbox meanwhile. True when the worker was building the tree's cache.
    bool UnqueueTree(TBaseRamulTree* tree, TCacheMailbox& mailbox);
    // Main thread: the tree is queued or being built.
    bool IsBusyWith(const TBaseRamulTree* tree);
    TBaseRamulTree* CurrentTree() const { return currentTree_.load(std::memory_order_acquire); }
    // Builds finished since the worker started (for tests and benchmarks).
    uint64_t BuildCount() const { return builds_.load(std::memory_order_acquire); }

protected:
    void Execute() override;
    void TerminatedSet() override { wake_.SetEvent(); }

private:
    struct TEntry {
        TBaseRamulTree* Tree;
        std::shared_ptr<TCacheMailbox> Mailbox;
    };
    void Build(const TEntry& entry);

    rtl::TEvent wake_{false, false};
    std::mutex queueLock_;
    std::deque<TEntry> queue_;
    std::atomic<TBaseRamulTree*> currentTree_{nullptr};
    std::atomic<uint64_t> builds_{0};
};

// The process-wide worker: made by the first tree, ended by the last. ReleaseTreeWorker
// stops the tree's build first.
void AcquireTreeWorker();
void ReleaseTreeWorker(TBaseRamulTree* tree);
// The worker while any tree exists, else nullptr (main thread).
TTreeWorker* TreeWorker();

template <typename F>
void TCacheMailbox::ServeUntil(F left) {
    std::unique_lock lock(lock_);
    for (;;) {
        if (hasRequest_) {
            ApplyOutsideLock(lock);
            continue;
        }
        if (left()) return;
        changed_.wait(lock);
    }
}

template <typename F>
void TCacheMailbox::Leave(F clear) {
    std::lock_guard lock(lock_);
    clear();
    changed_.notify_all();
}

}  // namespace quenvail::tree
