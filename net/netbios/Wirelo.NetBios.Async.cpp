#include "net/netbios/Wirelo.NetBios.Async.h"

#include <memory>

#include "net/sockets/Wirelo.Sys.h"

namespace quenvail::net {

TWireloNetBiosRequest::TWireloNetBiosRequest(TWireloNetBiosAsync& owner, const TEndpoint& target)
    : Owner(&owner), Target(target) {}

void TWireloNetBiosRequest::Step(uint64_t now) {
    const uint8_t event = Event;
    Event = evNone;
    if (event == evNone) {
        if (Deadline > now) return;
        Finish();
    } else if (event == evStart) {
        Start(now);
    } else {
        Finish();
    }
}

void TWireloNetBiosRequest::Start(uint64_t now) {
    TWireloAsyncUdp* handle = Owner->Engine().NewUdp();
    Handle = handle;
    handle->OnRead = [this](TWireloAsyncHandle*) { ReadReplies(); };
    handle->OnWrite = [this](TWireloAsyncHandle*) {
        if (Event == evNone) SendPacket();
    };
    handle->OnError = [this](TWireloAsyncHandle*, uint32_t) {
        // The engine releases the handle after this call.
        Handle = nullptr;
        if (Event == evNone) SetEvent(evFinish);
    };
    WindowEnd = now + static_cast<uint64_t>(Owner->Timeout > 0 ? Owner->Timeout : 0);
    Deadline = WindowEnd;
    SendPacket();
}

void TWireloNetBiosRequest::SendPacket() {
    if (Handle == nullptr) return;
    if (Handle->SendTo(Target, Packet.data(), Packet.size()) > 0) return;
    const THandleState state = Handle->State();
    if (state == hsErrorPending || state == hsErrorDelivered) return;  // OnError follows
    const TSysStatus status = Handle->LastStatus();
    if (status == ssWouldBlock || status == ssInProgress) return;      // OnWrite follows
    SetEvent(evFinish);
}

void TWireloNetBiosRequest::ReadReplies() {
    std::vector<uint8_t>& buffer = Owner->ReceiveBuffer;
    while (Event == evNone && Handle != nullptr && Handle->State() == hsOpen) {
        TEndpoint from;
        const size_t n = Handle->ReceiveFrom(from, buffer.data(), buffer.size());
        // An empty datagram is still a datagram; anything but success means none is left.
        if (Handle->LastStatus() != ssOk) return;
        if (from.Address != Target.Address) continue;  // only the asked host may answer
        Result = ParseNodeStatus(buffer.data(), n, TransactionId, Reply).Kind();
        if (Result == TNetBiosStatus::Succeeded || Result == TNetBiosStatus::ErrorCode ||
            Result == TNetBiosStatus::Negative)
            SetEvent(evFinish);
    }
}

void TWireloNetBiosRequest::Finish() {
    ReleaseHandle();
    Finished = true;
    Deadline = kNoDeadline;
    if (OnDone) OnDone(this);
}

TWireloNetBiosAsync::TWireloNetBiosAsync(TWireloAsyncEngine* engine)
    : TWireloAsyncRequestManager(engine, "netbios"), ReceiveBuffer(4096) {
    SeedIdState(idState_, reinterpret_cast<uintptr_t>(this));
}

TWireloNetBiosRequest* TWireloNetBiosAsync::QueryNodeStatus(const TEndpoint& target) {
    auto request = std::make_unique<TWireloNetBiosRequest>(*this, target);
    request->TransactionId = static_cast<uint16_t>(NextId(idState_) >> 48);
    request->Packet = BuildNodeStatusQuery(request->TransactionId);
    request->SetEvent(TWireloNetBiosRequest::evStart);
    request->OnDone = OnDone;
    return static_cast<TWireloNetBiosRequest*>(AddRequest(std::move(request)));
}

}  // namespace quenvail::net
