// The shared cache worker, its queue and the per-tree mailbox of state changes.

#include "tree/core/Ramulet.Core.Worker.h"

#include <algorithm>

#include "platform/rtl/Rtl.Dispatcher.h"
#include "tree/core/Ramulet.Core.h"

namespace quenvail::tree {

using enum TRamulTreeState;

// ---- Mailbox -------------------------------------------------------------------------------

void TCacheMailbox::Post(const TCacheStateRequest& request) {
    std::unique_lock lock(lock_);
    if (detached_) return;
    request_ = request;
    hasRequest_ = true;
    const uint64_t mine = ++posted_;
    // The dispatcher call serves the mailbox on the main thread; when the main thread waits
    // for the worker meanwhile, that wait serves it and the call later finds nothing.
    rtl::MainDispatcher().Queue([self = shared_from_this()] { self->Serve(); }, this);
    changed_.notify_all();
    changed_.wait(lock, [&] { return applied_ >= mine || detached_; });
}

bool TCacheMailbox::Serve() {
    std::unique_lock lock(lock_);
    if (!hasRequest_) return false;
    ApplyOutsideLock(lock);
    return true;
}

void TCacheMailbox::ApplyOutsideLock(std::unique_lock<std::mutex>& lock) {
    const TCacheStateRequest request = request_;
    hasRequest_ = false;
    TBaseRamulTree* tree = detached_ ? nullptr : tree_;
    lock.unlock();
    // The worker is released also when an owner's state handler throws.
    const auto release = [&] {
        lock.lock();
        ++applied_;
        changed_.notify_all();
    };
    try {
        if (tree) tree->ApplyCacheStateRequest(request);
    } catch (...) {
        release();
        throw;
    }
    release();
}

void TCacheMailbox::Detach() {
    {
        std::lock_guard lock(lock_);
        detached_ = true;
        tree_ = nullptr;
        changed_.notify_all();
    }
    rtl::MainDispatcher().RemoveQueued(this);
}

// ---- Worker thread --------------------------------------------------------------------------

TTreeWorker::TTreeWorker() = default;

TTreeWorker::~TTreeWorker() {
    // The queue and the event are members of this class: the thread ends before they go.
    if (Started() && !Finished()) {
        Terminate();
        WaitFor();
    }
}

void TTreeWorker::QueueTree(TBaseRamulTree* tree, std::shared_ptr<TCacheMailbox> mailbox) {
    {
        std::lock_guard lock(queueLock_);
        const bool queued =
            std::any_of(queue_.begin(), queue_.end(), [tree](const TEntry& e) { return e.Tree == tree; });
        if (!queued) queue_.push_back({tree, std::move(mailbox)});
    }
    wake_.SetEvent();
}

bool TTreeWorker::UnqueueTree(TBaseRamulTree* tree, TCacheMailbox& mailbox) {
    bool building;
    {
        std::lock_guard lock(queueLock_);
        std::erase_if(queue_, [tree](const TEntry& e) { return e.Tree == tree; });
        building = CurrentTree() == tree;
    }
    if (building) mailbox.ServeUntil([&] { return CurrentTree() != tree; });
    return building;
}

bool TTreeWorker::IsBusyWith(const TBaseRamulTree* tree) {
    std::lock_guard lock(queueLock_);
    if (CurrentTree() == tree) return true;
    return std::any_of(queue_.begin(), queue_.end(), [tree](const TEntry& e) { return e.Tree == tree; });
}

void TTreeWorker::Execute() {
    while (!Terminated()) {
        wake_.WaitFor();
        if (Terminated()) break;
        TEntry entry{nullptr, nullptr};
        {
            std::lock_guard lock(queueLock_);
            if (!queue_.empty()) {
                entry = std::move(queue_.front());
                queue_.pop_front();
                currentTree_.store(entry.Tree, std::memory_order_release);
                if (!queue_.empty()) wake_.SetEvent();  // the next tree follows without waiting
            }
        }
        if (entry.Tree) Build(entry);
    }
}

void TTreeWorker::Build(const TEntry& entry) {
    TCacheMailbox& mailbox = *entry.Mailbox;
    const bool windowed = mailbox.Windowed.load(std::memory_order_acquire);
    if (windowed) mailbox.Post({tsValidating, TRamulTreeStates{tsUseCache, tsValidationNeeded}});
    bool built = false;
    // A failed build (memory) still ends with its final state change; the worker goes on
    // serving the other trees.
    try {
        if (!entry.Tree->HasTreeState(tsStopValidation)) built = entry.Tree->BuildPositionCache();
    } catch (...) {
        built = false;
    }
    if (windowed) {
        TCacheStateRequest last{built ? TRamulTreeStates{tsUseCache} : TRamulTreeStates{},
                                TRamulTreeStates{tsStopValidation, tsValidating}};
        last.RefreshScrollBars = built && mailbox.RefreshAfterBuild.load(std::memory_order_acquire);
        mailbox.Post(last);
    }
    builds_.fetch_add(1, std::memory_order_acq_rel);
    mailbox.Leave([&] { currentTree_.store(nullptr, std::memory_order_release); });
}

// ---- The process-wide instance ----------------------------------------------------------------

namespace {
std::mutex g_workerLock;
TTreeWorker* g_worker = nullptr;
uint32_t g_workerReferences = 0;
}  // namespace

void AcquireTreeWorker() {
    std::lock_guard lock(g_workerLock);
    if (!g_worker) {
        auto worker = std::make_unique<TTreeWorker>();
        worker->Start();
        g_worker = worker.release();
    }
    ++g_workerReferences;
}

void ReleaseTreeWorker(TBaseRamulTree* tree) {
    TTreeWorker* last = nullptr;
    {
        std::lock_guard lock(g_workerLock);
        if (!g_worker) return;
        --g_workerReferences;
    }
    tree->InterruptValidation();
    {
        std::lock_guard lock(g_workerLock);
        if (g_workerReferences == 0) std::swap(last, g_worker);
    }
    delete last;  // ends the thread and waits for it
}

TTreeWorker* TreeWorker() {
    std::lock_guard lock(g_workerLock);
    return g_worker;
}

}  // namespace quenvail::tree
