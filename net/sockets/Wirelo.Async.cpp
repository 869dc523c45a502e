#include "net/sockets/Wirelo.Async.h"

#include <algorithm>
#include <cerrno>

#include "net/sockets/Wirelo.Sys.h"

namespace quenvail::net {

// ---- handles ----

TWireloAsyncHandle::TWireloAsyncHandle(TWireloAsyncEngine& engine, uint8_t kind, bool transferErrorsFatal)
    : engine_(&engine), kind_(kind), transferErrorsFatal_(transferErrorsFatal) {}

TWireloAsyncHandle::~TWireloAsyncHandle() {
    if (socket_ != kInvalidSocket) SysClose(socket_);
}

bool TWireloAsyncHandle::OpenSocket(bool isIPv6) {
    if (socket_ != kInvalidSocket) throw EWireloSocketError("this handle is already open -- create another");
    TSocket s = kInvalidSocket;
    if (SysSocket(isIPv6, kind_ == 1, s) != ssOk) return false;
    if (SysSetNonBlocking(s, true) != ssOk) {
        const int code = SysLastError();
        SysClose(s);
        SysSetLastError(code);
        return false;
    }
    socket_ = s;
    isIPv6_ = isIPv6;
    return true;
}

void TWireloAsyncHandle::MarkError(uint32_t code) {
    if (state_ == hsErrorPending || state_ == hsErrorDelivered) return;
    state_ = hsErrorPending;
    errorCode_ = code;
}

uint32_t TWireloAsyncHandle::ReadSocketError() {
    int code = 0;
    if (SysGetSocketError(socket_, code) != ssOk) code = SysLastError();
    return static_cast<uint32_t>(code);
}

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
            state_ = hsConnecting;
            interest_ = kPollWritable;
            break;
        case ssInterrupted:
            throw EWireloInterrupted("async connect interrupted", SysLastError());
        default:
            MarkError(static_cast<uint32_t>(SysLastError()));
            break;
    }
}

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
    if (state_ != hsOpen) return 0;
    size_t count = 0;
    const TSysStatus status = SysSend(socket_, buffer, length, count);
    const size_t sent = TransferResult(status, count);
    if (status == ssWouldBlock || (status == ssOk && sent < length)) {
        interest_ |= kPollWritable;
        writeWanted_ = true;
    }
    return sent;
}

size_t TWireloAsyncHandle::Receive(void* buffer, size_t size) {
    if (state_ != hsOpen) return 0;
    size_t count = 0;
    const TSysStatus status = SysRecv(socket_, buffer, size, count);
    const size_t received = TransferResult(status, count);
    // An empty datagram is not a close; nor is a read into no room.
    if (status == ssOk && received == 0 && size > 0 && kind_ == 0) peerClosed_ = true;
    return received;
}

size_t TWireloAsyncHandle::SendTo(const TEndpoint& endpoint, const void* buffer, size_t length) {
    if (socket_ == kInvalidSocket && !OpenSocket(endpoint.IsIPv6)) {
        MarkError(static_cast<uint32_t>(SysLastError()));
        return 0;
    }
    if (state_ == hsNew) state_ = hsOpen;
    size_t count = 0;
    const TSysStatus status = SysSendTo(socket_, endpoint, buffer, length, count);
    const size_t sent = TransferResult(status, count);
    if (status == ssWouldBlock) {
        interest_ |= kPollWritable;
        writeWanted_ = true;
    }
    return sent;
}

size_t TWireloAsyncHandle::ReceiveFrom(TEndpoint& from, void* buffer, size_t size) {
    from = TEndpoint{};
    if (state_ != hsOpen) return 0;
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

void TWireloAsyncHandle::Bind(const TEndpoint& endpoint) {
    if (!OpenSocket(endpoint.IsIPv6)) throw EWireloSocketError("async bind: socket", SysLastError());
    if (SysBind(socket_, endpoint) != ssOk) throw EWireloBindError("async bind", SysLastError());
    state_ = hsOpen;
    interest_ = kPollReadable;
}

void TWireloAsyncHandle::SetOption(int level, int option, const void* value, size_t length) {
    if (socket_ == kInvalidSocket) throw EWireloSocketError("socket is not open");
    if (SysSetOption(socket_, level, option, value, static_cast<socklen_t>(length)) != ssOk)
        throw EWireloSocketError("setsockopt", SysLastError());
}

void TWireloAsyncHandle::Release() { released_ = true; }

void TWireloAsyncHandle::Dispatch(uint8_t events) {
    lastEvents_ = events;
    if (released_ || events == 0) return;

    if (events & kPollInvalid) {
        MarkError(ReadSocketError());
        return;
    }

    if (state_ == hsConnecting) {
        const uint32_t code = ReadSocketError();
        if (code != 0) {
            MarkError(code);
            return;
        }
        state_ = hsOpen;
        interest_ = kPollReadable;
        if (OnConnect) OnConnect(this);
        return;
    }

    if (events & kPollWritable) {
        if (writeWanted_) {
            interest_ &= static_cast<uint8_t>(~kPollWritable);
            writeWanted_ = false;
        }
        if (OnWrite) OnWrite(this);
        if (released_ || state_ != hsOpen) return;
    }

    constexpr uint8_t kReadish = kPollReadable | kPollHangUp | kPollError;
    if (OnRead) {
        if ((events & kReadish) == 0) return;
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

    if (events & (kPollError | kPollHangUp)) {
        const uint32_t code = ReadSocketError();
        if (code == 0) peerClosed_ = true;
        MarkError(code);
    }
}

// ---- engine ----

TWireloAsyncEngine::TWireloAsyncEngine() = default;

TWireloAsyncEngine::~TWireloAsyncEngine() = default;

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

void TWireloAsyncEngine::Purge() {
    // Freed from the end to the start, then the list closes up in one pass.
    bool any = false;
    for (size_t i = handles_.size(); i-- > 0;) {
        if (handles_[i]->released_) {
            handles_[i].reset();
            any = true;
        }
    }
    if (any) std::erase(handles_, nullptr);
}

bool TWireloAsyncEngine::Poll(int timeoutMs) {
    if (polling_) throw EWireloSocketError("Poll is already running: a handler must not pump its own engine");
    polling_ = true;

    struct Finish {
        TWireloAsyncEngine& engine;
        ~Finish() {
            engine.polling_ = false;
            std::fill(engine.pollHandles_.begin(), engine.pollHandles_.end(), nullptr);
            engine.Purge();
        }
    } finish{*this};

    bool result = false;

    // Errors found by the previous cycle (only the handles present now).
    const size_t count = handles_.size();
    for (size_t i = 0; i < count && i < handles_.size(); ++i) {
        TWireloAsyncHandle* h = handles_[i].get();
        if (h->state_ != hsErrorPending || h->released_) continue;
        h->state_ = hsErrorDelivered;
        if (h->OnError) h->OnError(h, h->errorCode_);
        h->Release();
        result = true;
    }

    // The poll set: live sockets that are connecting or open and want something.
    pollItems_.resize(handles_.size());
    pollHandles_.resize(handles_.size());
    size_t used = 0;
    for (const auto& owned : handles_) {
        TWireloAsyncHandle* h = owned.get();
        if (h->released_ || h->socket_ == kInvalidSocket) continue;
        if (h->state_ != hsConnecting && h->state_ != hsOpen) continue;
        uint8_t events = h->interest_;
        if (h->state_ == hsOpen && !h->OnRead) events &= static_cast<uint8_t>(~kPollReadable);
        if (events == 0) continue;
        pollItems_[used] = TPollItem{h->socket_, events, 0};
        pollHandles_[used] = h;
        ++used;
    }
    pollItems_.resize(used);
    pollHandles_.resize(used);
    if (used == 0) return result;

    int ready = 0;
    const TSysStatus status = SysPoll(pollItems_, timeoutMs, ready);
    if (status == ssInterrupted) throw EWireloInterrupted("async poll interrupted", SysLastError());
    if (status != ssOk) throw EWireloSocketError("async poll", SysLastError());

    if (ready > 0) {
        result = true;
        for (size_t i = 0; i < used; ++i) pollHandles_[i]->Dispatch(pollItems_[i].REvents);
    }
    return result;
}

}  // namespace quenvail::net
