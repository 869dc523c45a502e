/*
 * Runs blocking name lookups on worker threads that share one locked queue. A name becomes a
 * handle owned by handles_ and listed in queue_; a worker takes it from the front, looks it up
 * without the lock, then stores status and addresses under it, where GetStatus and GetAddresses
 * read them. Literal texts skip the pool: their handle has no resolver and belongs to the caller
 * until Release deletes it. Pooled handles die with the resolver, so callers must stop using them
 * before it is destroyed.
 */
#include "net/sockets/Wirelo.Resolver.Async.h"

#include <algorithm>
#include <mutex>

#include "net/sockets/Wirelo.Sys.h"

namespace quenvail::net {

const char* ResolveStatusName(TResolveStatus status) {
    switch (status) {
        case TResolveStatus::rsPending: return "pending";
        case TResolveStatus::rsResolved: return "resolved";
        case TResolveStatus::rsFailed: return "failed";
    }
    return "?";
}

namespace {
constexpr uint32_t kIdleWaitMs = 1000;
}  // namespace

TWireloResolverThread::~TWireloResolverThread() {
    if (Started() && !Finished()) {
        Terminate();
        WaitFor();
    }
}

void TWireloResolverThread::Execute() { resolver_.WorkerLoop(*this); }

TWireloAsyncResolver::TWireloAsyncResolver(int32_t threadCount) : maxThreads_(threadCount < 1 ? 1 : threadCount) {}

TWireloAsyncResolver::~TWireloAsyncResolver() {
    {
        std::lock_guard guard(lock_);
        terminating_ = true;
    }
    if (wake_) wake_->SetEvent();
    // The waits come before any clearing, because a worker inside SysResolve still writes its
    // result into a handle that handles_ owns.
    for (auto& worker : workers_) worker->WaitFor();
    workers_.clear();
    queue_.clear();
    handles_.clear();
}

void TWireloAsyncResolver::StartWorkers() {
    // Fills the whole pool on the first name: with maxThreads_ 4 the first call starts four
    // workers and later calls skip the loop.
    while (static_cast<int32_t>(workers_.size()) < maxThreads_) {
        if (!wake_) wake_ = std::make_unique<rtl::TEvent>(true, false);
        auto worker = std::make_unique<TWireloResolverThread>(*this);
        try {
            worker->Start();
        } catch (const rtl::Exception& e) {
            throw EWireloException("The resolver needs thread support to resolve a name (" + e.Message() + ")");
        }
        workers_.push_back(std::move(worker));
    }
}

TWireloResolveHandle* TWireloAsyncResolver::Resolve(const std::string& host, uint16_t port, bool isUdp) {
    if (!host.empty() && (host.find(':') != std::string::npos || IsAddressLiteral(host))) {
        // Literal texts only: "host:80" fails here at once instead of blocking this thread
        // in a name lookup.
        auto handle = std::unique_ptr<TWireloResolveHandle>(new TWireloResolveHandle(nullptr, host, port, isUdp));
        const TSysStatus status = SysResolve(host, port, isUdp, handle->addresses_, true);
        handle->status_ = status == ssOk && !handle->addresses_.empty() ? TResolveStatus::rsResolved : TResolveStatus::rsFailed;
        return handle.release();
    }
    auto owned = std::unique_ptr<TWireloResolveHandle>(new TWireloResolveHandle(this, host, port, isUdp));
    TWireloResolveHandle* handle = owned.get();
    {
        // StartWorkers comes first: when it raises, neither list has the handle yet and owned
        // frees it.
        std::lock_guard guard(lock_);
        StartWorkers();
        handles_.push_back(std::move(owned));
        queue_.push_back(handle);
    }
    // A worker resets the event under the lock and only when the queue is empty, so a signal given
    // after the push cannot be lost while the handle still waits.
    wake_->SetEvent();
    return handle;
}

TResolveStatus TWireloAsyncResolver::GetStatus(const TWireloResolveHandle* handle) {
    if (handle == nullptr) return TResolveStatus::rsFailed;
    // A null resolver_ marks a literal handle, which no worker touches, so it needs no lock.
    if (handle->resolver_ == nullptr) return handle->status_;
    std::lock_guard guard(lock_);
    return handle->status_;
}

TEndpointArray TWireloAsyncResolver::GetAddresses(const TWireloResolveHandle* handle) {
    if (handle == nullptr) return {};
    if (handle->resolver_ == nullptr) return handle->addresses_;
    std::lock_guard guard(lock_);
    return handle->addresses_;
}

void TWireloAsyncResolver::Release(TWireloResolveHandle* handle) {
    if (handle == nullptr) return;
    if (handle->resolver_ == nullptr) {
        delete handle;
        return;
    }
    std::lock_guard guard(lock_);
    // The worker keeps a bare pointer during its lookup, so freeing the handle here would leave it
    // writing to dead memory.
    if (handle->inProgress_) {
        handle->abandoned_ = true;  // its worker frees it
        return;
    }
    std::erase(queue_, handle);
    std::erase_if(handles_, [handle](const std::unique_ptr<TWireloResolveHandle>& h) { return h.get() == handle; });
}

size_t TWireloAsyncResolver::HandleCount() {
    std::lock_guard guard(lock_);
    return handles_.size();
}

void TWireloAsyncResolver::WorkerLoop(TWireloResolverThread& worker) {
    for (;;) {
        TWireloResolveHandle* handle = nullptr;
        {
            std::lock_guard guard(lock_);
            if (terminating_ || worker.Terminated()) return;
            if (queue_.empty()) {
                wake_->ResetEvent();
            } else {
                handle = queue_.front();
                queue_.pop_front();
                handle->inProgress_ = true;
            }
        }
        if (handle == nullptr) {
            // The wait has a limit so that a worker asked to stop without a signal on wake_
            // notices after about 1000 ms.
            wake_->WaitFor(kIdleWaitMs);
            continue;
        }

        // The fixed inputs never change, so the lookup runs without the lock.
        TEndpointArray addresses;
        const TSysStatus status = SysResolve(handle->host_, handle->port_, handle->isUdp_, addresses);

        // Status and addresses change under one lock, so a caller that sees rsResolved also finds
        // the addresses. A lookup that succeeds without any address counts as failed.
        std::lock_guard guard(lock_);
        handle->inProgress_ = false;
        handle->status_ = status == ssOk && !addresses.empty() ? TResolveStatus::rsResolved : TResolveStatus::rsFailed;
        handle->addresses_ = std::move(addresses);
        // The handle left queue_ when it was taken, so dropping it from handles_ is enough to free
        // it.
        if (handle->abandoned_)
            std::erase_if(handles_, [handle](const std::unique_ptr<TWireloResolveHandle>& h) { return h.get() == handle; });
    }
}

}  // namespace quenvail::net
