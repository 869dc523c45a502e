#pragma once
// A netlink socket that sends one request to the kernel and gathers the replies to it.
// Only datagrams from the kernel (sender port 0) and messages carrying this request's
// sequence number and our port id are taken; everything else is dropped. Dumps that the
// kernel marks as interrupted by a concurrent change are repeated.

#include "net/system/netlink/NetUtil.NetlinkParse.Linux.h"

#include <cstdint>
#include <vector>

namespace quenvail::net::netlink {

// One reply message, copied out of the receive buffer.
struct TReply {
    uint16_t Type = 0;
    uint16_t Flags = 0;
    std::vector<uint8_t> Payload;
};

// The body of a request: a fixed header followed by attributes.
class TRequest {
public:
    TRequest(uint16_t type, uint16_t flags) : Type(type), Flags(flags) {}
    // Appends raw bytes (a fixed header), padded to 4 bytes.
    void AddHeader(const void* data, size_t len);
    void AddAttr(uint16_t type, const void* data, size_t len);
    void AddU32(uint16_t type, uint32_t value) { AddAttr(type, &value, sizeof value); }
    // A string attribute with its terminating NUL.
    void AddString(uint16_t type, const std::string& text) { AddAttr(type, text.c_str(), text.size() + 1); }

    uint16_t Type;
    uint16_t Flags;  // besides NLM_F_REQUEST
    std::vector<uint8_t> Body;
};

class TNetlinkSocket {
public:
    explicit TNetlinkSocket(int protocol);
    ~TNetlinkSocket();
    TNetlinkSocket(const TNetlinkSocket&) = delete;
    TNetlinkSocket& operator=(const TNetlinkSocket&) = delete;

    // 0 when the socket is open, else the errno of the failure.
    int OpenError() const { return openError_; }

    // Sends the request and collects the replies of its sequence number until the answer
    // is complete (NLMSG_DONE for a dump, the one reply or an error otherwise). Returns 0
    // or an errno value (the kernel's error, ETIMEDOUT, EPROTO for malformed replies).
    int Transact(const TRequest& request, std::vector<TReply>& replies);

private:
    int TransactOnce(const TRequest& request, std::vector<TReply>& replies, bool& interrupted);
    int Send(const TRequest& request, uint32_t seq);
    // One datagram from the kernel into buffer; 0 or an errno value.
    int Receive(std::vector<uint8_t>& buffer, uint64_t deadline);

    int fd_ = -1;
    int openError_ = 0;
    uint32_t portId_ = 0;
    uint32_t nextSeq_ = 0;
};

}  // namespace quenvail::net::netlink
