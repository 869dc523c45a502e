/*
 * Runs each node status query as a small state machine. The handlers of the UDP handle never end
 * the request themselves: they leave a pending action, which the next Step takes and carries out.
 * The constructor leaves evStart, so the first Step opens the handle and sends; a conclusive
 * reply, a failed send or a handle error leaves evFinish. With nothing pending, Step only watches
 * the deadline.
 */
#include "net/netbios/Wirelo.NetBios.Async.h"

#include <memory>

#include "net/sockets/Wirelo.Sys.h"

namespace quenvail::net {

const char* EventName(TNetBiosEvent event) {
    switch (event) {
        case TNetBiosEvent::evNone: return "none";
        case TNetBiosEvent::evStart: return "start";
        case TNetBiosEvent::evFinish: return "finish";
    }
    return "?";
}

TWireloNetBiosRequest::TWireloNetBiosRequest(TWireloNetBiosAsync& owner, const TEndpoint& target,
                                             uint16_t transactionId)
    : Target(target), owner_(owner), transactionId_(transactionId), packet_(BuildNodeStatusQuery(transactionId)) {
    SetPendingAction(TNetBiosEvent::evStart);
}

void TWireloNetBiosRequest::Step(uint64_t now) {
    const TNetBiosEvent event = TakePendingAction<TNetBiosEvent>();
    if (event == TNetBiosEvent::evNone) {
        // A deadline equal to now has passed: started at 5000 with a Timeout of 1000, the request
        // still waits at 5999 and ends at 6000.
        if (Deadline > now) return;
        Finish();
    } else if (event == TNetBiosEvent::evStart) {
        Start(now);
    } else {
        Finish();
    }
}

void TWireloNetBiosRequest::Start(uint64_t now) {
    TWireloAsyncUdp* handle = owner_.Engine().NewUdp();
    // Handle must be set before the first send, because SendPacket does nothing without it.
    Handle = handle;
    handle->OnRead = [this](TWireloAsyncHandle*) { ReadReplies(); };
    handle->OnWrite = [this](TWireloAsyncHandle*) {
        if (!HasPendingAction()) SendPacket();
    };
    handle->OnError = [this](TWireloAsyncHandle*, uint32_t) {
        // The engine releases the handle after this call.
        Handle = nullptr;
        if (!HasPendingAction()) SetPendingAction(TNetBiosEvent::evFinish);
    };
    // A zero or negative Timeout gives a deadline of now, so the next Step ends the request even
    // if nothing is pending.
    Deadline = now + static_cast<uint64_t>(owner_.Timeout > 0 ? owner_.Timeout : 0);
    SendPacket();
}

void TWireloNetBiosRequest::SendPacket() {
    if (Handle == nullptr) return;
    if (Handle->SendTo(Target, packet_.data(), packet_.size()) > 0) return;
    // OnError or OnWrite carries on unless the send failed outright.
    if (Handle->UnsentReason() == TWireloAsyncHandle::TUnsent::Failed) SetPendingAction(TNetBiosEvent::evFinish);
}

void TWireloNetBiosRequest::ReadReplies() {
    std::vector<uint8_t>& buffer = owner_.ReceiveBuffer;
    while (!HasPendingAction() && Handle != nullptr && Handle->State() == THandleState::hsOpen) {
        TEndpoint from;
        const size_t n = Handle->ReceiveFrom(from, buffer.data(), buffer.size());
        // An empty datagram is still a datagram; anything but success means none is left.
        if (Handle->LastStatus() != ssOk) return;
        if (from.Address != Target.Address) continue;  // only the asked host may answer
        // Results other than the three below are kept but do not end the wait, so a stray datagram
        // cannot cut it short. Reply holds copies, which leaves the shared buffer free for other
        // requests.
        Result = ParseNodeStatus(buffer.data(), n, transactionId_, Reply).Kind();
        if (Result == TNetBiosStatus::Succeeded || Result == TNetBiosStatus::ErrorCode ||
            Result == TNetBiosStatus::Negative)
            SetPendingAction(TNetBiosEvent::evFinish);
    }
}

void TWireloNetBiosRequest::Finish() {
    ReleaseHandle();
    Finished = true;
    Deadline = kNoDeadline;
    // OnDone comes last, so its handler sees a request already marked as finished, with its handle
    // released.
    if (OnDone) OnDone(this);
}

TWireloNetBiosAsync::TWireloNetBiosAsync(TWireloAsyncEngine* engine)
    : TWireloAsyncRequestManager(engine, "netbios"), ReceiveBuffer(4096) {
    SeedIdState(idState_, reinterpret_cast<uintptr_t>(this));
}

TWireloNetBiosRequest* TWireloNetBiosAsync::QueryNodeStatus(const TEndpoint& target) {
    // The top 16 bits of the 64-bit id become the transaction id: 0x1234ABCD00000000 gives 0x1234.
    auto request =
        std::make_unique<TWireloNetBiosRequest>(*this, target, static_cast<uint16_t>(NextId(idState_) >> 48));
    // The handler is copied now, so a later change to the manager's OnDone does not reach this
    // request; Timeout is read only when the request starts.
    request->OnDone = OnDone;
    return static_cast<TWireloNetBiosRequest*>(AddRequest(std::move(request)));
}

}  // namespace quenvail::net
