#pragma once
// The echo socket over Linux ICMP sockets: an unprivileged ICMP datagram socket when
// allowed, else a raw one restricted to echo replies of its own identifier (see
// NetUtil.Echo.Linux.h).

#include "net/system/NetUtil.EchoSocket.h"

namespace quenvail::net {

class TPlatformEchoSocket : public TEchoSocket {
public:
    TPlatformEchoSocket() = default;
    ~TPlatformEchoSocket() override;

    bool Open() override;
    int Fd() const override { return fd_; }
    const std::string& Error() const override { return error_; }
    bool Send(uint32_t addrNetworkOrder) override;
    void ReadReplies(const std::function<void(uint32_t addrNetworkOrder)>& onReply) override;

private:
    int fd_ = -1;
    bool raw_ = false;
    uint16_t id_ = 0;
    uint16_t seq_ = 0;
    std::string error_;
};

}  // namespace quenvail::net
