#pragma once
// The two bases of every asynchronous protocol client: a request (one exchange in
// progress) and the manager that owns a client's requests on one engine. The engine moves
// bytes; the manager moves time. The caller alternates, on one thread:
//
//   wait = manager.Service(GetTickCount64());   // step requests, drop finished ones
//   engine.Poll(std::min(wait, 100));           // deliver socket events
//
// Contract for request classes: the client's submit operation sets Deadline to 0 and
// calls AddRequest. Step(now) checks the request's own deadline, advances it and sets
// Deadline to the next tick it needs a step at (0: at once). Engine events reach the
// request through its handle between Service calls and may set Deadline to 0. A failure
// sets Failed and Deadline 0; the next Step completes the request. Completing: set
// Finished, ReleaseHandle(), call the client's completion event; the request is freed by
// the next Service, so a completion handler copies what it needs. No handler calls
// Service of its own manager or Poll of its own engine.
//
// Engine handlers, and failures found outside Step, only record a pending action
// (SetPendingAction, which also sets Deadline to 0); the next Step takes it and carries
// it out, so no handler frees the handle it runs on. A request that tries endpoints in
// turn walks them with Addresses().

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "net/sockets/Wirelo.Async.Addresses.h"
#include "net/sockets/Wirelo.Async.h"

namespace quenvail::net {

class TWireloAsyncRequest {
public:
    static constexpr uint64_t kNoDeadline = UINT64_MAX;

    TWireloAsyncRequest() = default;
    virtual ~TWireloAsyncRequest();  // releases the handle
    TWireloAsyncRequest(const TWireloAsyncRequest&) = delete;
    TWireloAsyncRequest& operator=(const TWireloAsyncRequest&) = delete;

    // Called on every Service while the request is active and not finished.
    virtual void Step(uint64_t now) = 0;

    bool Active = false;                   // started by the manager (counts against its limit)
    TWireloAsyncHandle* Handle = nullptr;  // the engine handle in use, if any
    bool Finished = false;                 // complete; purged by the next Service
    bool Failed = false;                   // failed; the next Step reports it
    uint64_t Deadline = kNoDeadline;       // tick of the next Step; 0 = at once

protected:
    // Gives the handle back to its engine with its events cleared.
    void ReleaseHandle();

    // The pending action, kept as a byte: each client names its actions with an enum
    // class over uint8_t whose value 0 means "none". Recording one replaces any action
    // still pending and asks for a step at once.
    template <class E>
    void SetPendingAction(E action) {
        CheckActionType<E>();
        pendingAction_ = static_cast<uint8_t>(action);
        Deadline = 0;
    }
    bool HasPendingAction() const { return pendingAction_ != 0; }
    template <class E>
    E PendingAction() const {
        CheckActionType<E>();
        return static_cast<E>(pendingAction_);
    }
    // Returns the pending action (0 when none) and clears it.
    template <class E>
    [[nodiscard]] E TakePendingAction() {
        CheckActionType<E>();
        const uint8_t action = pendingAction_;
        pendingAction_ = 0;
        return static_cast<E>(action);
    }

    TWireloAddressWalker& Addresses() { return addresses_; }
    const TWireloAddressWalker& Addresses() const { return addresses_; }

private:
    template <class E>
    static constexpr void CheckActionType() {
        static_assert(std::is_enum_v<E> && std::is_same_v<std::underlying_type_t<E>, uint8_t>,
                      "a pending action is an enum over uint8_t");
    }

    uint8_t pendingAction_ = 0;
    TWireloAddressWalker addresses_;
};

class TWireloAsyncRequestManager {
public:
    static constexpr uint32_t kNoWait = 2147483647;

    // Raises EWireloException "<name>: an async manager needs an engine" without one.
    TWireloAsyncRequestManager(TWireloAsyncEngine* engine, std::string name);
    // Frees every request left, without completion events. Destroy it before the engine:
    // an engine destroyed while a manager is still attached ends the process.
    virtual ~TWireloAsyncRequestManager();
    TWireloAsyncRequestManager(const TWireloAsyncRequestManager&) = delete;
    TWireloAsyncRequestManager& operator=(const TWireloAsyncRequestManager&) = delete;

    // Takes ownership of a request made by a client's submit operation; returns it.
    TWireloAsyncRequest* AddRequest(std::unique_ptr<TWireloAsyncRequest> request);
    // Steps the requests that may run, frees finished ones and returns the milliseconds
    // until the nearest deadline (0..2147483647; 2147483647 when there is none). Raises
    // when called from one of this manager's handlers.
    uint32_t Service(uint64_t now);
    // Requests not finished yet.
    size_t PendingCount() const;

    TWireloAsyncEngine& Engine() const { return *engine_; }
    uint64_t Now() const { return now_; }
    const std::string& Name() const { return name_; }
    // How many requests may be active at once; 0 or less: no limit.
    int32_t MaxActive = 0;

protected:
    const std::vector<std::unique_ptr<TWireloAsyncRequest>>& Requests() const { return requests_; }

private:
    void Activate();

    TWireloAsyncEngine* engine_;
    std::string name_;
    std::vector<std::unique_ptr<TWireloAsyncRequest>> requests_;
    bool servicing_ = false;
    uint64_t now_ = 0;
};

}  // namespace quenvail::net
