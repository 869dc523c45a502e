#pragma once
// The records that every socket unit shares (endpoints, poll items, call status) and the
// networking library's exception family.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::net {

// A socket descriptor; kInvalidSocket when there is none.
using TSocket = int;
inline constexpr TSocket kInvalidSocket = -1;

// One socket address in text form.
struct TEndpoint {
    bool IsIPv6 = false;
    std::string Address;  // numeric: dotted IPv4, or IPv6 without brackets and without "%"
    uint16_t Port = 0;    // host order
    uint32_t ScopeId = 0; // IPv6 interface index; 0 for IPv4

    bool operator==(const TEndpoint&) const = default;
};
using TEndpointArray = std::vector<TEndpoint>;

// Poll event bits of TPollItem::Events (the first two) and TPollItem::REvents (all).
inline constexpr uint8_t kPollReadable = 1;
inline constexpr uint8_t kPollWritable = 2;
inline constexpr uint8_t kPollError = 4;
inline constexpr uint8_t kPollHangUp = 8;
inline constexpr uint8_t kPollInvalid = 16;

// One entry of a poll set.
struct TPollItem {
    TSocket Socket = kInvalidSocket;
    uint8_t Events = 0;   // wanted: readable, writable
    uint8_t REvents = 0;  // seen by the last poll
};
using TPollItemArray = std::vector<TPollItem>;

// The result of every low-level socket call.
enum TSysStatus : uint8_t {
    ssOk = 0,
    ssWouldBlock = 1,   // the non-blocking call would block
    ssInProgress = 2,   // a non-blocking connect is under way
    ssDisconnected = 3, // reset, aborted, not connected, shut down
    ssInterrupted = 4,  // interrupted or aborted
    ssTimedOut = 5,
    ssError = 6,
};

// Base of the networking library's exceptions. With a non-zero code the message becomes
// "<Msg> [<Code>]: <system text for Code>"; with 0 it is Msg unchanged.
class EWireloException : public rtl::Exception {
public:
    explicit EWireloException(const std::string& msg, int32_t code = 0);
    int32_t ErrorCode() const { return errorCode_; }

private:
    int32_t errorCode_;
};

#define QUENVAIL_WIRELO_EXCEPTION(Name)              \
    class Name : public EWireloException {           \
    public:                                          \
        using EWireloException::EWireloException;    \
    }

// Socket creation, options, poll, misuse of a socket.
QUENVAIL_WIRELO_EXCEPTION(EWireloSocketError);
QUENVAIL_WIRELO_EXCEPTION(EWireloConnectError);
QUENVAIL_WIRELO_EXCEPTION(EWireloBindError);
QUENVAIL_WIRELO_EXCEPTION(EWireloSendError);
QUENVAIL_WIRELO_EXCEPTION(EWireloReceiveError);
QUENVAIL_WIRELO_EXCEPTION(EWireloTimeoutError);
QUENVAIL_WIRELO_EXCEPTION(EWireloDisconnected);
QUENVAIL_WIRELO_EXCEPTION(EWireloResolveError);
QUENVAIL_WIRELO_EXCEPTION(EWireloInterrupted);

#undef QUENVAIL_WIRELO_EXCEPTION

// The system's text for an errno value ("Connection timed out").
std::string SysErrorText(int code);

}  // namespace quenvail::net
