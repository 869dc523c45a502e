#pragma once
// Many IPv4 echoes in flight on one socket: a caller that confirms hundreds of addresses
// at once sends each its echo and reads whichever replies come, instead of holding a
// thread for a second per silent address. Replies are matched by the socket's own
// identifier and by source address.
//
// Use one socket from one thread; it lives in the network namespace of the thread that
// opens it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quenvail::net {

class TEchoSocket {
public:
    virtual ~TEchoSocket() = default;
    TEchoSocket(const TEchoSocket&) = delete;
    TEchoSocket& operator=(const TEchoSocket&) = delete;

    // False when no ICMP socket can be had; Error says why.
    virtual bool Open() = 0;
    bool IsOpen() const { return Fd() >= 0; }
    // For a readable wait; -1 when not open.
    virtual int Fd() const = 0;
    virtual const std::string& Error() const = 0;

    // One echo request to the address (network order); false when it could not be sent
    // (no route, a full send buffer): nothing will answer it.
    virtual bool Send(uint32_t addrNetworkOrder) = 0;
    // Reads every datagram queued now, without waiting, and calls onReply with the source
    // (network order) of each echo reply to this socket's requests.
    virtual void ReadReplies(const std::function<void(uint32_t addrNetworkOrder)>& onReply) = 0;

protected:
    TEchoSocket() = default;
};

std::unique_ptr<TEchoSocket> NewPlatformEchoSocket();

}  // namespace quenvail::net
