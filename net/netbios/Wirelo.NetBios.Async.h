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

class TWireloNetBiosRequest : public TWireloAsyncRequest {
public:
    enum : uint8_t { evNone = 0, evStart = 1, evFinish = 2 };

    TWireloNetBiosRequest(TWireloNetBiosAsync& owner, const TEndpoint& target);

    void Step(uint64_t now) override;
    // The reply was a positive node status response; Reply holds it.
    bool Succeeded() const { return Result == TNetBiosStatus::Succeeded; }
    // Asks for a step at once.
    void SetEvent(uint8_t event) {
        Event = event;
        Deadline = 0;
    }

    TWireloNetBiosAsync* Owner;
    TEndpoint Target;
    uint16_t TransactionId = 0;
    uint8_t Event = evNone;
    TWireloNetBiosPacket Packet{};
    TNetBiosStatus Result = TNetBiosStatus::NoReply;  // outcome of the last datagram accepted from Target
    TWireloNetBiosReply Reply;
    uint64_t WindowEnd = 0;
    TWireloNetBiosEvent OnDone;

private:
    void Start(uint64_t now);
    void SendPacket();
    void ReadReplies();
    void Finish();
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
