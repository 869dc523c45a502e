#pragma once
// The asynchronous name-query client: unicast DNS (RFC 1035), multicast DNS (RFC 6762)
// and LLMNR (RFC 4795) on one TWireloAsyncEngine. Each Query makes one request that
// sends over UDP from a new socket per attempt, resends within an attempt when asked
// to, moves through the server list on time-outs, repeats the query over TCP when a DNS
// reply is truncated, and ends through OnDone or OnError.
//
// Which replies count: a reply must decode, have QR set and (DNS, LLMNR) carry the
// query's id and question. A unicast DNS reply must come from the server asked (address
// and port), an mDNS reply sent to one host from that host's address, so that another
// host on the LAN cannot plant names; LLMNR answers come from whoever owns the name, so
// any responder counts there, once per sender address, except that the reverse name of
// an address is answered only by that address.
//
// Neither Query nor Step raises: bad settings, a query that cannot be encoded and socket
// trouble end the request with an error code and text.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/dns/Wirelo.Dns.Protocol.h"
#include "net/sockets/Wirelo.Async.Request.h"
#include "net/sockets/Wirelo.Async.h"

namespace quenvail::net {

enum class TWireloDnsMode : uint8_t { dmDns = 0, dmMdns = 1, dmLlmnr = 2 };

// Where a request stands.
enum class TDnsPhase : uint8_t {
    Created = 0,
    WaitingToSend = 1,  // the UDP send would block; the socket's OnWrite sends
    UdpSent = 2,
    TcpConnecting = 3,
    TcpSending = 4,
    TcpAwaitingReply = 5,
    Done = 6,
    Failed = 7,
};

// The transition a handler leaves for the next Step (the request's pending action).
enum class TDnsEvent : uint8_t {
    None = 0,
    Start = 1,
    NextAttempt = 2,
    ToTcp = 3,
    Complete = 4,
    Fail = 5,
};

// Names for logs and test messages; "?" for a value out of range.
const char* ModeName(TWireloDnsMode mode);
const char* PhaseName(TDnsPhase phase);
const char* EventName(TDnsEvent event);

// Request error codes.
inline constexpr uint8_t kDnsErrSettings = 1;
inline constexpr uint8_t kDnsErrSend = 2;
inline constexpr uint8_t kDnsErrUdpSocket = 3;
inline constexpr uint8_t kDnsErrNoReply = 4;
inline constexpr uint8_t kDnsErrBadTcpReply = 5;
inline constexpr uint8_t kDnsErrTcp = 6;
inline constexpr uint8_t kDnsErrOther = 7;

class TWireloDnsAsync;
class TWireloDnsRequest;
using TWireloDnsReplyArray = std::vector<std::unique_ptr<TWireloDnsMessage>>;
using TDnsRequestEvent = std::function<void(TWireloDnsRequest* request)>;

class TWireloDnsRequest : public TWireloAsyncRequest {
public:
    explicit TWireloDnsRequest(TWireloDnsAsync& owner);
    ~TWireloDnsRequest() override;

    void Step(uint64_t now) override;
    bool Succeeded() const { return phase_ == TDnsPhase::Done; }
    TDnsPhase Phase() const { return phase_; }
    // The first accepted reply, or nullptr.
    const TWireloDnsMessage* FirstReply() const;

    // Settings, copied from the client by Query.
    TEndpointArray Servers;
    TWireloDnsMode Mode;
    int32_t Timeout;
    int32_t Attempts;
    int32_t ConnectTimeout;
    int32_t MaxReplies;
    bool TcpFallback;
    std::string InterfaceAddress;
    int32_t InterfaceIndex;
    int32_t MulticastTtl;
    int32_t SendsPerAttempt;
    // Results.
    TWireloDnsReplyArray Replies;
    TEndpointArray ReplySources;
    int32_t ReplyCount = 0;
    bool Conflict = false;
    std::string AnsweredBy;
    std::string ErrorText;
    uint8_t ErrorCode = 0;
    bool ViaTcp = false;
    int64_t Tag = 0;
    TDnsRequestEvent OnDone;
    TDnsRequestEvent OnError;

private:
    friend class TWireloDnsAsync;

    // Sets the text and code unless a text is there already.
    void NoteError(uint8_t code, const std::string& text);
    // Replaces whatever text is there.
    void SetError(uint8_t code, const std::string& text);
    void FailAtSubmission(const std::string& text);
    void Submit(const TWireloDnsMessage& query);
    void Run(TDnsEvent event, uint64_t now);
    void StartAttempt(uint64_t now);
    void Resend();
    bool PrepareSocket();
    void SendDatagram();
    void SendFailed();
    void NextAttempt(uint64_t now);
    void SwitchToTcp(uint64_t now);
    void SendTcp();
    void Complete();
    void Fail();
    bool Accept(const uint8_t* data, size_t length, const TEndpoint& sender);
    bool FromExpectedSender(const TEndpoint& sender) const;
    void BindUdpEvents();
    void OnUdpRead();
    void OnUdpWrite();
    void OnTcpConnect();
    void OnTcpWrite();
    void OnTcpRead();
    void OnHandleError(uint32_t code);

    TWireloDnsAsync& owner_;
    TDnsPhase phase_ = TDnsPhase::Created;
    TWireloDnsMessage sentQuery_;
    TDnsBytes queryBytes_;
    TDnsBytes tcpOut_;
    uint32_t tcpSent_ = 0;
    TDnsBytes tcpIn_;
    uint32_t tcpReceived_ = 0;
    TEndpoint server_;  // the server of the current attempt
    int32_t serverIndex_ = 0;
    int32_t attemptNo_ = 1;
    uint64_t windowEnd_ = 0;  // end of the current UDP attempt
    int32_t resendsLeft_ = 0;
};

class TWireloDnsAsync : public TWireloAsyncRequestManager {
public:
    // Raises when the engine is missing; in LLMNR mode also when the group cannot be added.
    TWireloDnsAsync(TWireloAsyncEngine* engine, TWireloDnsMode mode);
    ~TWireloDnsAsync() override;

    void AddServer(const TEndpoint& endpoint);
    // Resolves (UDP, DefaultPort) and adds every endpoint; raises EWireloResolveError
    // "DNS: cannot resolve server \"<text>\"".
    void AddServerText(const std::string& host);
    // Never raises and never returns nullptr; the request is owned by the client.
    TWireloDnsRequest* Query(const std::string& name, uint16_t rrtype, uint16_t rrclass);

    TWireloDnsMode Mode;
    TEndpointArray Servers;
    TWireloDnsMessage QueryMessage;  // scratch message that Query fills
    TDnsBytes ReceiveBuffer;         // shared by all requests of this client
    uint16_t DefaultPort;
    int32_t Timeout;
    int32_t Attempts;
    int32_t ConnectTimeout = 5000;
    int32_t MaxReplies;
    bool RecursionDesired;
    bool TcpFallback;
    uint16_t EdnsUdpSize = 0;
    std::string InterfaceAddress;
    int32_t InterfaceIndex = 0;
    int32_t MulticastTtl = 1;
    int32_t SendsPerAttempt;
    TDnsRequestEvent OnDone;
    TDnsRequestEvent OnError;

private:
    friend class TWireloDnsRequest;
    uint16_t NextQueryId();

    uint64_t idState_ = 0;
};

}  // namespace quenvail::net
