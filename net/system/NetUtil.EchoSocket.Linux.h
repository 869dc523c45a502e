#pragma once
// Many IPv4 echoes in flight on one socket: a caller that confirms hundreds of addresses
// at once sends each its echo and reads whichever replies come, instead of holding a
// thread for a second per silent address. The socket is an unprivileged ICMP datagram
// socket when allowed, else a raw one restricted to echo replies of its own identifier
// (see NetUtil.Echo.Linux.h); replies are matched by identifier and source address.
//
// Use it from one thread; the socket lives in the network namespace of the thread that
// opens it.

#include <cstdint>
#include <functional>
#include <string>

namespace quenvail::net {

class TEchoSocket {
public:
    TEchoSocket() = default;
    ~TEchoSocket();
    TEchoSocket(const TEchoSocket&) = delete;
    TEchoSocket& operator=(const TEchoSocket&) = delete;

    // False when no ICMP socket can be had; Error says why.
    bool Open();
    bool IsOpen() const { return fd_ >= 0; }
    // For a readable wait; -1 when not open.
    int Fd() const { return fd_; }
    const std::string& Error() const { return error_; }

    // One echo request to the address (network order); false when it could not be sent
    // (no route, a full send buffer): nothing will answer it.
    bool Send(uint32_t addrNetworkOrder);
    // Reads every datagram queued now, without waiting, and calls onReply with the source
    // (network order) of each echo reply to this socket's requests.
    void ReadReplies(const std::function<void(uint32_t addrNetworkOrder)>& onReply);

private:
    int fd_ = -1;
    bool raw_ = false;
    uint16_t id_ = 0;
    uint16_t seq_ = 0;
    std::string error_;
};

}  // namespace quenvail::net
