#pragma once
// The single-threaded, poll-driven socket engine. The owner pumps Poll; one call delivers
// the errors found by the previous one, waits once (epoll) on every handle that wants an
// event and calls the handles' event methods in the order the handles were made. The
// engine keeps no timers: deadlines belong to the requests (Wirelo.Async.Request) that the
// caller services between polls.
//
// A cycle costs in proportion to what changed and what is ready, not to the number of
// sockets held: a handle's registration is updated only when what it waits for changes,
// so a thousand idle sockets cost nothing per poll.
//
// Errors never reach a handler from inside the dispatch that found them: they are marked
// pending and delivered through OnError at the start of the next Poll, the handle being
// released just before its handler runs. When an error handler throws, Poll passes the
// exception on and the errors not delivered yet wait for the next Poll. Released handles
// get no more events and are freed at the end of the current or next Poll, so a handler
// may release any handle, its own included.

#include <sys/epoll.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "net/sockets/Wirelo.Sys.Types.h"

namespace quenvail::net {

class TWireloAsyncEngine;
class TWireloAsyncHandle;
class TWireloAsyncRequestManager;

// The OnRead field of a handle: assigned like a std::function; whether one is set decides
// whether the engine watches the socket for reading.
class TReadEvent {
public:
    using TFunction = std::function<void(TWireloAsyncHandle* sender)>;
    explicit TReadEvent(TWireloAsyncHandle& owner) : owner_(owner) {}
    TReadEvent(const TReadEvent&) = delete;
    TReadEvent& operator=(const TReadEvent&) = delete;
    TReadEvent& operator=(TFunction fn);
    TReadEvent& operator=(std::nullptr_t) { return *this = TFunction(); }
    explicit operator bool() const { return static_cast<bool>(fn_); }
    void operator()(TWireloAsyncHandle* sender) const { fn_(sender); }

private:
    TWireloAsyncHandle& owner_;
    TFunction fn_;
};

enum class THandleState : uint8_t { hsNew = 0, hsConnecting = 1, hsOpen = 2, hsErrorPending = 3, hsErrorDelivered = 4 };
// The state's name, for logs and test messages.
const char* HandleStateName(THandleState state);

class TWireloAsyncHandle {
public:
    using TNotifyEvent = std::function<void(TWireloAsyncHandle* sender)>;
    using TErrorEvent = std::function<void(TWireloAsyncHandle* sender, uint32_t code)>;

    virtual ~TWireloAsyncHandle();  // closes the socket
    TWireloAsyncHandle(const TWireloAsyncHandle&) = delete;
    TWireloAsyncHandle& operator=(const TWireloAsyncHandle&) = delete;

    TNotifyEvent OnConnect;  // a connect completed
    TReadEvent OnRead{*this};  // readable, closed by the peer or in error
    TNotifyEvent OnWrite;    // writable
    TErrorEvent OnError;     // the handle failed; code 0 means the peer closed

    // Opens a socket of the endpoint's family and starts a non-blocking connect; the
    // result arrives as OnConnect or OnError. A failure to start is delivered as OnError.
    void Connect(const TEndpoint& endpoint);
    // One send on an open handle; returns the bytes taken (0 when not open). A short or
    // blocked send asks for OnWrite.
    size_t Send(const void* buffer, size_t length);
    // One receive on an open handle; 0 bytes from a TCP peer sets PeerClosed.
    size_t Receive(void* buffer, size_t size);
    // Opens the socket when needed and sends one datagram.
    size_t SendTo(const TEndpoint& endpoint, const void* buffer, size_t length);
    // Why the last send took nothing: the handle is in error (its OnError follows), the
    // socket would block (OnWrite follows), or the send failed outright (LastError tells).
    enum class TUnsent : uint8_t { ErrorFollows, WouldBlock, Failed };
    TUnsent UnsentReason() const;
    // One datagram on an open handle; the sender also becomes Remote.
    size_t ReceiveFrom(TEndpoint& from, void* buffer, size_t size);
    // Opens and binds the socket; raises EWireloSocketError or EWireloBindError.
    void Bind(const TEndpoint& endpoint);
    void SetOption(int level, int option, const void* value, size_t length);
    // The owner gives the handle up; the engine frees it at the end of a Poll.
    void Release();

    TWireloAsyncEngine& Engine() const { return *engine_; }
    TSocket Socket() const { return socket_; }
    bool Released() const { return released_; }
    uint8_t Interest() const { return interest_; }
    THandleState State() const { return state_; }
    uint32_t ErrorCode() const { return errorCode_; }
    bool PeerClosed() const { return peerClosed_; }
    bool WriteWanted() const { return writeWanted_; }
    uint32_t LastError() const { return lastError_; }
    TSysStatus LastStatus() const { return lastStatus_; }
    // The events of the last dispatch that reached this handle.
    uint8_t LastEvents() const { return lastEvents_; }
    bool IsIPv6() const { return isIPv6_; }
    const TEndpoint& Remote() const { return remote_; }
    uint8_t Kind() const { return kind_; }  // 0 TCP, 1 UDP
    bool TransferErrorsFatal() const { return transferErrorsFatal_; }

protected:
    TWireloAsyncHandle(TWireloAsyncEngine& engine, uint8_t kind, bool transferErrorsFatal);

private:
    friend class TWireloAsyncEngine;
    friend class TReadEvent;

    // Raises when a socket is open already; false (errno set) when none could be made.
    bool OpenSocket(bool isIPv6);
    size_t TransferResult(TSysStatus status, size_t count);
    void MarkError(uint32_t code);
    uint32_t ReadSocketError();
    void Dispatch(uint8_t events);
    // What the engine must wait for on this handle may have changed.
    void Changed();
    uint8_t WantedEvents() const;

    TWireloAsyncEngine* engine_;
    uint64_t sequence_;          // creation order
    uint32_t registered_ = 0;    // the epoll mask in force; 0 = not registered
    bool changed_ = false;       // in the engine's list of handles to re-register
    bool errorQueued_ = false;   // in the engine's list of errors to deliver
    TSocket socket_ = kInvalidSocket;
    bool released_ = false;
    uint8_t interest_ = kPollReadable;
    THandleState state_ = THandleState::hsNew;
    uint32_t errorCode_ = 0;
    bool peerClosed_ = false;
    bool writeWanted_ = false;
    uint32_t lastError_ = 0;
    TSysStatus lastStatus_ = ssOk;
    uint8_t lastEvents_ = 0;
    bool isIPv6_ = false;
    TEndpoint remote_;
    uint8_t kind_;
    bool transferErrorsFatal_;
};

// A TCP handle: a failed transfer fails the handle.
class TWireloAsyncTcp : public TWireloAsyncHandle {
public:
    explicit TWireloAsyncTcp(TWireloAsyncEngine& engine) : TWireloAsyncHandle(engine, 0, true) {}
};

// A UDP handle: a failed transfer (an ICMP unreachable, say) leaves it open.
class TWireloAsyncUdp : public TWireloAsyncHandle {
public:
    explicit TWireloAsyncUdp(TWireloAsyncEngine& engine) : TWireloAsyncHandle(engine, 1, false) {}
};

class TWireloAsyncEngine {
public:
    // Raises EWireloSocketError when the system cannot give it an epoll instance.
    TWireloAsyncEngine();
    // Frees every handle it still holds. Destroying an engine that request managers still
    // use ends the process with a message on stderr (their requests hold its handles).
    virtual ~TWireloAsyncEngine();
    TWireloAsyncEngine(const TWireloAsyncEngine&) = delete;
    TWireloAsyncEngine& operator=(const TWireloAsyncEngine&) = delete;

    // New handles belong to the engine; the caller gives them up with Release.
    TWireloAsyncTcp* NewTcp();
    TWireloAsyncUdp* NewUdp();
    // Handles in the list, released ones not yet freed included.
    size_t HandleCount() const { return handles_.size(); }
    // One cycle; timeoutMs < 0 waits without limit. Returns true when an error was
    // delivered or a socket was ready. Without any handle to wait on it returns at once.
    // Raises EWireloSocketError when called from one of this engine's handlers.
    virtual bool Poll(int timeoutMs);

private:
    friend class TWireloAsyncHandle;
    friend class TWireloAsyncRequestManager;  // attaches in its constructor, detaches in its destructor

    void Register(TWireloAsyncHandle* handle);
    void Purge();

    int epoll_ = -1;
    uint64_t nextSequence_ = 0;
    std::vector<std::unique_ptr<TWireloAsyncHandle>> handles_;  // in creation order
    std::vector<TWireloAsyncHandle*> changed_;
    std::vector<TWireloAsyncHandle*> errors_;
    size_t registered_ = 0;  // handles with an epoll registration
    size_t released_ = 0;    // released handles not yet freed
    std::vector<epoll_event> events_;
    std::vector<std::pair<TWireloAsyncHandle*, uint8_t>> ready_;
    bool polling_ = false;
    size_t managers_ = 0;  // request managers attached
};

}  // namespace quenvail::net
