#pragma once
// NetBIOS node status on the asynchronous engine: QueryNodeStatus sends one request to
// one endpoint (the caller gives the port, normally 137) and OnDone reports the outcome,
// whatever it is. A reply counts only when it comes from the address that was asked and
// carries the request's transaction id, which is drawn from the kernel's random source.
// The request is sent once; a host that stays silent ends the request after Timeout.

#include <cstdint>
#include <functional>
#include <vector>

#include "net/netbios/Wirelo.NetBios.Protocol.h"
#include "net/sockets/Wirelo.Async.Request.h"

namespace quenvail::net {

class TWireloNetBiosAsync;
class TWireloNetBiosRequest;

using TWireloNetBiosEvent = std::function<void(TWireloNetBiosRequest* request)>;

// What a handler leaves for the next Step (the request's pending action).
enum class TNetBiosEvent : uint8_t { evNone = 0, evStart = 1, evFinish = 2 };

// The name for logs and test messages; "?" for a value out of range.
const char* EventName(TNetBiosEvent event);

class TWireloNetBiosRequest : public TWireloAsyncRequest {
public:
    // Builds the query with this transaction id; the first Step sends it.
    TWireloNetBiosRequest(TWireloNetBiosAsync& owner, const TEndpoint& target, uint16_t transactionId);

    void Step(uint64_t now) override;
    // The reply was a positive node status response; Reply holds it.
    bool Succeeded() const { return Result == TNetBiosStatus::Succeeded; }
    uint16_t TransactionId() const { return transactionId_; }

    TEndpoint Target;
    TNetBiosStatus Result = TNetBiosStatus::NoReply;  // outcome of the last datagram accepted from Target
    TWireloNetBiosReply Reply;
    TWireloNetBiosEvent OnDone;

private:
    void Start(uint64_t now);
    void SendPacket();
    void ReadReplies();
    void Finish();

    TWireloNetBiosAsync& owner_;
    uint16_t transactionId_;
    TWireloNetBiosPacket packet_;
};

class TWireloNetBiosAsync : public TWireloAsyncRequestManager {
public:
    // Raises EWireloException without an engine.
    explicit TWireloNetBiosAsync(TWireloAsyncEngine* engine);

    TWireloNetBiosRequest* QueryNodeStatus(const TEndpoint& target);

    int32_t Timeout = 1000;                 // ms to wait for the reply
    std::vector<uint8_t> ReceiveBuffer;     // shared by the client's requests
    TWireloNetBiosEvent OnDone;             // called when a request ends, whatever the outcome

private:
    uint64_t idState_ = 0;
};

}  // namespace quenvail::net
