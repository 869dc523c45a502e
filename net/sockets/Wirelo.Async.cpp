/*
 * Runs non-blocking TCP and UDP handles on one epoll set. Handles queue themselves on the engine
 * when their wanted events change or an error occurs, and the next Poll delivers the errors,
 * brings the registrations up to date, waits, and dispatches what is ready in the order the
 * handles were made. Release only marks a handle; the memory goes when a Poll ends, so a handler
 * may release any handle, its own included. There are no locks, so an engine and its handles
 * belong to one thread.
 */
#include "net/sockets/Wirelo.Async.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "net/sockets/Wirelo.Sys.h"
#include "platform/rtl/Rtl.Tick.h"

namespace quenvail::net {

const char* HandleStateName(THandleState state) {
    switch (state) {
        case THandleState::hsNew: return "new";
        case THandleState::hsConnecting: return "connecting";
        case THandleState::hsOpen: return "open";
        case THandleState::hsErrorPending: return "error pending";
        case THandleState::hsErrorDelivered: return "error delivered";
    }
    return "?";
}

// ---- handles ----

TReadEvent& TReadEvent::operator=(TFunction fn) {
    // Only a change between set and empty matters, because WantedEvents asks whether there is a
    // reader and not which one. Swapping one function for another needs no new registration.
    const bool had = static_cast<bool>(fn_);
    fn_ = std::move(fn);
    if (had != static_cast<bool>(fn_)) owner_.Changed();
    return *this;
}

TWireloAsyncHandle::TWireloAsyncHandle(TWireloAsyncEngine& engine, uint8_t kind, bool transferErrorsFatal)
    : engine_(&engine), sequence_(engine.nextSequence_++), kind_(kind), transferErrorsFatal_(transferErrorsFatal) {}

// The socket leaves the epoll set before it closes, while the engine's epoll descriptor is still
// open. The engine's count of registered sockets is not touched here; Purge corrects it.
TWireloAsyncHandle::~TWireloAsyncHandle() {
    if (socket_ == kInvalidSocket) return;
    if (registered_ != 0) ::epoll_ctl(engine_->epoll_, EPOLL_CTL_DEL, socket_, nullptr);
    SysClose(socket_);
}

// Queues the handle at most once until Poll clears the flag, so several changes between two polls
// end in one Register with the final state.
void TWireloAsyncHandle::Changed() {
    if (changed_) return;
    changed_ = true;
    engine_->changed_.push_back(this);
}

uint8_t TWireloAsyncHandle::WantedEvents() const {
    if (released_ || socket_ == kInvalidSocket) return 0;
    if (state_ != THandleState::hsConnecting && state_ != THandleState::hsOpen) return 0;
    uint8_t events = interest_;
    // Without a reader, incoming data would wake Poll with nobody to take it. Setting OnRead later
    // queues the handle again through TReadEvent, and reading resumes.
    if (state_ == THandleState::hsOpen && !OnRead) events &= static_cast<uint8_t>(~kPollReadable);
    return events;
}

bool TWireloAsyncHandle::OpenSocket(bool isIPv6) {
    if (socket_ != kInvalidSocket) throw EWireloSocketError("this handle is already open -- create another");
    TSocket s = kInvalidSocket;
    if (SysSocket(isIPv6, kind_ == 1, s) != ssOk) return false;
    if (SysSetNonBlocking(s, true) != ssOk) {
        // SysClose may overwrite the last error, and the callers read it after this returns, so it
        // is saved and put back.
        const int code = SysLastError();
        SysClose(s);
        SysSetLastError(code);
        return false;
    }
    socket_ = s;
    isIPv6_ = isIPv6;
    Changed();
    return true;
}

// The first error wins; later ones are dropped. No handler runs here: OnError is called by a later
// Poll, so this can be called from inside a Send or a handler. Code 0 means that the peer closed
// without an error.
void TWireloAsyncHandle::MarkError(uint32_t code) {
    if (state_ == THandleState::hsErrorPending || state_ == THandleState::hsErrorDelivered) return;
    state_ = THandleState::hsErrorPending;
    errorCode_ = code;
    Changed();
    if (!errorQueued_) {
        errorQueued_ = true;
        engine_->errors_.push_back(this);
    }
}

uint32_t TWireloAsyncHandle::ReadSocketError() {
    int code = 0;
    if (SysGetSocketError(socket_, code) != ssOk) code = SysLastError();
    return static_cast<uint32_t>(code);
}

// A failure to open or connect does not throw but arrives through OnError, like one found later. A
// handle that already has a socket does throw, from OpenSocket.
void TWireloAsyncHandle::Connect(const TEndpoint& endpoint) {
    if (!OpenSocket(endpoint.IsIPv6)) {
        MarkError(static_cast<uint32_t>(SysLastError()));
        return;
    }
    remote_ = endpoint;
    const TSysStatus status = SysConnect(socket_, endpoint);
    switch (status) {
        case ssOk:
        case ssWouldBlock:
        case ssInProgress:
            // Even a connect that finished at once is reported by the next poll.
            state_ = THandleState::hsConnecting;
            // A socket becomes writable when its connect ends, well or badly; Dispatch then reads
            // the socket error to tell which.
            interest_ = kPollWritable;
            Changed();
            break;
        case ssInterrupted:
            throw EWireloInterrupted("async connect interrupted", SysLastError());
        default:
            MarkError(static_cast<uint32_t>(SysLastError()));
            break;
    }
}

// Returns 0 both when the socket would block and when the transfer failed, so a caller that got
// too little has to ask UnsentReason. Whether a failure also ends the handle depends on
// transferErrorsFatal_.
size_t TWireloAsyncHandle::TransferResult(TSysStatus status, size_t count) {
    lastStatus_ = status;
    switch (status) {
        case ssOk:
            return count;
        case ssWouldBlock:
        case ssInProgress:
            return 0;
        case ssInterrupted:
            throw EWireloInterrupted("async transfer interrupted", SysLastError());
        default:
            lastError_ = static_cast<uint32_t>(SysLastError());
            if (transferErrorsFatal_) MarkError(lastError_);
            return 0;
    }
}

size_t TWireloAsyncHandle::Send(const void* buffer, size_t length) {
    if (state_ != THandleState::hsOpen) return 0;
    size_t count = 0;
    const TSysStatus status = SysSend(socket_, buffer, length, count);
    const size_t sent = TransferResult(status, count);
    // If 600 of 1000 bytes were taken, the caller keeps the other 400 and sends them from OnWrite,
    // which this request for a writable event brings about once.
    if (status == ssWouldBlock || (status == ssOk && sent < length)) {
        interest_ |= kPollWritable;
        writeWanted_ = true;
        Changed();
    }
    return sent;
}

size_t TWireloAsyncHandle::Receive(void* buffer, size_t size) {
    if (state_ != THandleState::hsOpen) return 0;
    size_t count = 0;
    const TSysStatus status = SysRecv(socket_, buffer, size, count);
    const size_t received = TransferResult(status, count);
    // An empty datagram is not a close; nor is a read into no room.
    if (status == ssOk && received == 0 && size > 0 && kind_ == 0) peerClosed_ = true;
    return received;
}

// Speaks of the latest transfer, so it has to be asked before another send or receive replaces
// lastStatus_. The state comes first, because after a fatal error OnError will follow anyway.
TWireloAsyncHandle::TUnsent TWireloAsyncHandle::UnsentReason() const {
    if (state_ == THandleState::hsErrorPending || state_ == THandleState::hsErrorDelivered)
        return TUnsent::ErrorFollows;
    if (lastStatus_ == ssWouldBlock || lastStatus_ == ssInProgress) return TUnsent::WouldBlock;
    return TUnsent::Failed;
}

// The first call opens the socket in the address family of its endpoint, and later calls reuse
// that socket. A datagram goes whole or not at all, so unlike Send there is no partial count to
// wait for.
size_t TWireloAsyncHandle::SendTo(const TEndpoint& endpoint, const void* buffer, size_t length) {
    if (socket_ == kInvalidSocket && !OpenSocket(endpoint.IsIPv6)) {
        MarkError(static_cast<uint32_t>(SysLastError()));
        return 0;
    }
    if (state_ == THandleState::hsNew) {
        state_ = THandleState::hsOpen;
        Changed();
    }
    size_t count = 0;
    const TSysStatus status = SysSendTo(socket_, endpoint, buffer, length, count);
    const size_t sent = TransferResult(status, count);
    if (status == ssWouldBlock) {
        interest_ |= kPollWritable;
        writeWanted_ = true;
        Changed();
    }
    return sent;
}

size_t TWireloAsyncHandle::ReceiveFrom(TEndpoint& from, void* buffer, size_t size) {
    // Cleared first, so that a result of 0 can be told apart: with an empty datagram from holds
    // the sender, and when nothing was received it stays blank.
    from = TEndpoint{};
    if (state_ != THandleState::hsOpen) return 0;
    size_t count = 0;
    TEndpoint sender;
    const TSysStatus status = SysRecvFrom(socket_, buffer, size, count, sender);
    const size_t received = TransferResult(status, count);
    if (status == ssOk) {
        remote_ = sender;
        from = std::move(sender);
    }
    return received;
}

// Unlike Connect, this reports its failures by throwing at once, and the handle is open when it
// returns, with no OnConnect to wait for.
void TWireloAsyncHandle::Bind(const TEndpoint& endpoint) {
    if (!OpenSocket(endpoint.IsIPv6)) throw EWireloSocketError("async bind: socket", SysLastError());
    if (SysBind(socket_, endpoint) != ssOk) throw EWireloBindError("async bind", SysLastError());
    state_ = THandleState::hsOpen;
    interest_ = kPollReadable;
    Changed();
}

void TWireloAsyncHandle::SetOption(int level, int option, const void* value, size_t length) {
    if (socket_ == kInvalidSocket) throw EWireloSocketError("socket is not open");
    if (SysSetOption(socket_, level, option, value, static_cast<socklen_t>(length)) != ssOk)
        throw EWireloSocketError("setsockopt", SysLastError());
}

// Calling it twice counts once. The pointer stays valid until the Poll in progress, or the next
// one, ends and purges it.
void TWireloAsyncHandle::Release() {
    if (released_) return;
    released_ = true;
    ++engine_->released_;
    Changed();
}

void TWireloAsyncHandle::Dispatch(uint8_t events) {
    lastEvents_ = events;
    if (released_ || events == 0) return;

    if (state_ == THandleState::hsConnecting) {
        // Any event on a connecting socket ends up here. Reading the socket error also clears it
        // in the system, so the code is kept and passed on.
        const uint32_t code = ReadSocketError();
        if (code != 0) {
            MarkError(code);
            return;
        }
        state_ = THandleState::hsOpen;
        // Replaces the wait for writable, which an idle connected socket would satisfy on every
        // poll. It is set before OnConnect, so that a Send in that handler can add the writable
        // interest again.
        interest_ = kPollReadable;
        Changed();
        if (OnConnect) OnConnect(this);
        return;
    }

    if (events & kPollWritable) {
        // Cleared before OnWrite runs: if a Send in the handler falls short again, it sets both
        // anew, and clearing them afterwards would lose that request.
        if (writeWanted_) {
            interest_ &= static_cast<uint8_t>(~kPollWritable);
            writeWanted_ = false;
            Changed();
        }
        if (OnWrite) OnWrite(this);
        // OnWrite may have released the handle or run into a fatal error, and then OnRead must not
        // be called.
        if (released_ || state_ != THandleState::hsOpen) return;
    }

    // A hang-up or an error counts as readable, so that the reader can still take the data that
    // arrived before it.
    constexpr uint8_t kReadish = kPollReadable | kPollHangUp | kPollError;
    if (OnRead) {
        if ((events & kReadish) == 0) return;
        // Reset so that only a Receive made by the coming OnRead can report the close. If it does,
        // the handle ends with code 0 and OnError follows in the next Poll.
        peerClosed_ = false;
        OnRead(this);
        if (released_) return;
        if (peerClosed_) {
            MarkError(0);
        } else if (events & kPollError) {
            const uint32_t code = ReadSocketError();
            if (code != 0) MarkError(code);
        }
        return;
    }

    // With no reader, no Receive will notice the end, so it is taken from the events: a socket
    // error of 0 means that the peer just closed.
    if (events & (kPollError | kPollHangUp)) {
        const uint32_t code = ReadSocketError();
        if (code == 0) peerClosed_ = true;
        MarkError(code);
    }
}

// ---- engine ----

TWireloAsyncEngine::TWireloAsyncEngine() {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) throw EWireloSocketError("async engine: epoll", SysLastError());
}

TWireloAsyncEngine::~TWireloAsyncEngine() {
    // A manager left behind would free its requests' handles after them; a destructor
    // cannot raise, so stop here rather than let it touch freed memory later.
    if (managers_ != 0) {
        std::fprintf(stderr,
                     "TWireloAsyncEngine destroyed while %zu request manager(s) still use it: "
                     "destroy the managers before their engine\n",
                     managers_);
        std::abort();
    }
    handles_.clear();  // they leave the epoll set as they close
    ::close(epoll_);
}

// The engine owns the handle and the caller gets a plain pointer, to be given back with Release
// and never deleted.
TWireloAsyncTcp* TWireloAsyncEngine::NewTcp() {
    auto handle = std::make_unique<TWireloAsyncTcp>(*this);
    TWireloAsyncTcp* result = handle.get();
    handles_.push_back(std::move(handle));
    return result;
}

TWireloAsyncUdp* TWireloAsyncEngine::NewUdp() {
    auto handle = std::make_unique<TWireloAsyncUdp>(*this);
    TWireloAsyncUdp* result = handle.get();
    handles_.push_back(std::move(handle));
    return result;
}

void TWireloAsyncEngine::Register(TWireloAsyncHandle* h) {
    // registered_ in the handle is the mask the system holds, 0 when the socket is not in the set;
    // the engine's registered_ counts sockets. Going from nothing to readable adds one and counts
    // 1, adding writable modifies and keeps 1, and going back to nothing removes it and counts 0.
    const uint32_t wanted = SysEventMask(h->WantedEvents());
    if (wanted == h->registered_) return;
    epoll_event event{};
    event.events = wanted;
    event.data.ptr = h;
    int rc;
    if (wanted == 0) {
        rc = ::epoll_ctl(epoll_, EPOLL_CTL_DEL, h->socket_, nullptr);
        --registered_;
    } else if (h->registered_ == 0) {
        rc = ::epoll_ctl(epoll_, EPOLL_CTL_ADD, h->socket_, &event);
        if (rc == 0) ++registered_;
    } else {
        rc = ::epoll_ctl(epoll_, EPOLL_CTL_MOD, h->socket_, &event);
    }
    if (rc == 0 || wanted == 0) {
        h->registered_ = wanted;
        return;
    }
    // A socket the system will not watch can never report: fail the handle instead.
    const int code = SysLastError();
    if (h->registered_ != 0) {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, h->socket_, nullptr);
        h->registered_ = 0;
        --registered_;
    }
    h->MarkError(static_cast<uint32_t>(code));
}

// The queues drop the released handles before these are freed, because they hold plain pointers
// that would otherwise dangle in the next Poll.
void TWireloAsyncEngine::Purge() {
    std::erase_if(changed_, [](const TWireloAsyncHandle* h) { return h->released_; });
    std::erase_if(errors_, [](const TWireloAsyncHandle* h) { return h->released_; });
    // Freed from the end to the start, then the list closes up in one pass.
    for (size_t i = handles_.size(); i-- > 0;) {
        if (!handles_[i]->released_) continue;
        // Such a handle was released after this Poll had updated the registrations. Its destructor
        // takes the socket out of the set but leaves the engine's count alone.
        if (handles_[i]->registered_ != 0) --registered_;
        handles_[i].reset();
    }
    std::erase(handles_, nullptr);
    released_ = 0;
}

// Returns true when an error or an event was delivered. A negative timeout waits without limit.
// Errors delivered first do not shorten the wait that follows.
bool TWireloAsyncEngine::Poll(int timeoutMs) {
    if (polling_) throw EWireloSocketError("Poll is already running: a handler must not pump its own engine");
    polling_ = true;

    // Runs on every way out, also when a handler throws. The ready list is cleared before Purge,
    // since its entries point to handles that Purge may free.
    struct Finish {
        TWireloAsyncEngine& engine;
        ~Finish() {
            engine.polling_ = false;
            engine.ready_.clear();
            if (engine.released_ > 0) engine.Purge();
        }
    } finish{*this};

    bool result = false;
    const auto bySequence = [](const TWireloAsyncHandle* a, const TWireloAsyncHandle* b) {
        return a->sequence_ < b->sequence_;
    };

    // Errors found by the previous cycle, in the order the handles were made.
    if (!errors_.empty()) {
        std::vector<TWireloAsyncHandle*> due;
        // Taking the list away leaves the queue empty, so an error marked by a handler in this
        // loop waits for the next Poll.
        due.swap(errors_);
        std::sort(due.begin(), due.end(), bySequence);
        for (size_t i = 0; i < due.size(); ++i) {
            TWireloAsyncHandle* h = due[i];
            h->errorQueued_ = false;
            // A handler that ran earlier in this loop may have released this handle; it then gets
            // no OnError.
            if (h->state_ != THandleState::hsErrorPending || h->released_) continue;
            h->state_ = THandleState::hsErrorDelivered;
            // Released first, so that a handler that throws cannot keep its handle alive.
            h->Release();
            result = true;
            if (!h->OnError) continue;
            try {
                h->OnError(h, h->errorCode_);
            } catch (...) {
                // The errors not delivered yet go back to the queue (still marked as
                // queued) for the next Poll.
                errors_.insert(errors_.end(), due.begin() + static_cast<std::ptrdiff_t>(i) + 1, due.end());
                throw;
            }
        }
    }

    // Bring the registrations of the handles that changed up to date. Released handles
    // leave the set here, so they are never reported again.
    for (size_t i = 0; i < changed_.size(); ++i) {
        TWireloAsyncHandle* h = changed_[i];
        // Cleared before Register, which marks an error when epoll refuses the socket and so
        // queues the handle again. The loop reads the size in each round and reaches that entry
        // too, where nothing is left to change.
        h->changed_ = false;
        Register(h);
    }
    changed_.clear();
    // With nothing to watch this returns at once, without waiting for the timeout, so a caller
    // that loops on Poll has to pause by other means.
    if (registered_ == 0) return result;

    // epoll reports a socket at most once per wait, so one slot for each registered socket holds
    // all that can be ready. The buffer never shrinks.
    if (events_.size() < registered_) events_.resize(registered_);
    const uint64_t deadline = timeoutMs >= 0 ? rtl::GetTickCount64() + static_cast<uint64_t>(timeoutMs) : 0;
    int wait = timeoutMs < 0 ? -1 : timeoutMs;
    int ready;
    for (;;) {
        ready = ::epoll_wait(epoll_, events_.data(), static_cast<int>(registered_), wait);
        if (ready >= 0 || errno != EINTR) break;
        // A signal does not end the wait: go on for the time left.
        if (timeoutMs >= 0) {
            const uint64_t now = rtl::GetTickCount64();
            // With a timeout of 100 and a signal after 30 milliseconds, 70 are left; a deadline
            // already passed gives one last check without waiting.
            wait = now >= deadline ? 0 : static_cast<int>(deadline - now);
        }
    }
    if (ready < 0) throw EWireloSocketError("async poll", SysLastError());
    if (ready == 0) return result;

    result = true;
    for (int i = 0; i < ready; ++i)
        ready_.emplace_back(static_cast<TWireloAsyncHandle*>(events_[i].data.ptr), SysPollBits(events_[i].events));
    // epoll gives no useful order, so the events are sorted by the sequence number each handle got
    // when it was made.
    std::sort(ready_.begin(), ready_.end(), [&](const auto& a, const auto& b) { return bySequence(a.first, b.first); });
    // A handler may release a handle that comes later in this list. That one is still in memory,
    // and its Dispatch returns without calling anything.
    for (const auto& [h, events] : ready_) h->Dispatch(events);
    return result;
}

}  // namespace quenvail::net
