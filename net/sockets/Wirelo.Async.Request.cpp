#include "net/sockets/Wirelo.Async.Request.h"

#include <utility>

namespace quenvail::net {

TWireloAsyncRequest::~TWireloAsyncRequest() { ReleaseHandle(); }

void TWireloAsyncRequest::ReleaseHandle() {
    TWireloAsyncHandle* handle = Handle;
    if (handle == nullptr) return;
    Handle = nullptr;
    handle->OnConnect = nullptr;
    handle->OnRead = nullptr;
    handle->OnWrite = nullptr;
    handle->OnError = nullptr;
    handle->Release();
}

TWireloAsyncRequestManager::TWireloAsyncRequestManager(TWireloAsyncEngine* engine, std::string name)
    : engine_(engine), name_(std::move(name)) {
    if (engine_ == nullptr) throw EWireloException(name_ + ": an async manager needs an engine");
    ++engine_->managers_;
}

// The requests are freed after this body, while the engine (which checks for attached
// managers when it goes) still lives.
TWireloAsyncRequestManager::~TWireloAsyncRequestManager() { --engine_->managers_; }

TWireloAsyncRequest* TWireloAsyncRequestManager::AddRequest(std::unique_ptr<TWireloAsyncRequest> request) {
    TWireloAsyncRequest* result = request.get();
    requests_.push_back(std::move(request));
    return result;
}

size_t TWireloAsyncRequestManager::PendingCount() const {
    size_t count = 0;
    for (const auto& r : requests_)
        if (!r->Finished) ++count;
    return count;
}

void TWireloAsyncRequestManager::Activate() {
    int64_t active = 0;
    for (const auto& r : requests_)
        if (r->Active && !r->Finished) ++active;
    for (const auto& r : requests_) {
        if (r->Active || r->Finished) continue;
        if (r->Failed) {
            // A failure must be reported even while the request waits for a place.
            r->Active = true;
        } else if (active < MaxActive) {
            r->Active = true;
            ++active;
        }
    }
}

uint32_t TWireloAsyncRequestManager::Service(uint64_t now) {
    if (servicing_)
        throw EWireloException(name_ + ": Service is already running: " + "a handler must not pump its own manager");
    servicing_ = true;
    now_ = now;
    struct Finish {
        bool& flag;
        ~Finish() { flag = false; }
    } finish{servicing_};

    const bool limited = MaxActive > 0;
    if (limited) Activate();

    // Requests added by a step wait for the next call.
    const size_t count = requests_.size();
    for (size_t i = 0; i < count && i < requests_.size(); ++i) {
        TWireloAsyncRequest* r = requests_[i].get();
        if (r->Finished) continue;
        if (limited && !r->Active) continue;
        r->Active = true;
        r->Step(now);
    }

    // Freed from the end to the start, then the list closes up in one pass.
    bool any = false;
    for (size_t i = requests_.size(); i-- > 0;) {
        if (requests_[i]->Finished) {
            requests_[i].reset();
            any = true;
        }
    }
    if (any) std::erase(requests_, nullptr);

    if (limited) Activate();

    uint64_t nearest = TWireloAsyncRequest::kNoDeadline;
    for (const auto& r : requests_) {
        if (limited && !r->Active) continue;
        if (r->Deadline < nearest) nearest = r->Deadline;
    }
    if (nearest == TWireloAsyncRequest::kNoDeadline) return kNoWait;
    if (nearest <= now) return 0;
    const uint64_t wait = nearest - now;
    return wait > kNoWait ? kNoWait : static_cast<uint32_t>(wait);
}

}  // namespace quenvail::net
