#pragma once
// Blocking sockets with time-outs that raise the networking library's exceptions on every
// failure: TCP (connect to a name or address, trying every resolved address in turn) and
// UDP (bind and receive datagrams). The socket is created on demand by Bind or Connect.

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/sockets/Wirelo.Sys.Types.h"

namespace quenvail::net {

class TWireloSocketBase {
public:
    virtual ~TWireloSocketBase();
    TWireloSocketBase(const TWireloSocketBase&) = delete;
    TWireloSocketBase& operator=(const TWireloSocketBase&) = delete;

    bool IsOpen() const { return socket_ != kInvalidSocket; }
    // Send and receive time-out in ms (0: none; negative counts as 0). Applied at once to
    // an open socket.
    void SetTimeout(int32_t milliseconds);
    int32_t Timeout() const { return timeout_; }
    void SetReuseAddress(bool on);
    bool ReuseAddress() const { return reuseAddress_; }
    // The receive buffer asked of the system, in bytes (it may grant less, up to its
    // limit); 0 leaves the system's default. Applied at once to an open socket.
    void SetReceiveBufferSize(int32_t bytes);
    // Binds host:port; an empty host binds the wildcard, IPv6 accepting IPv4 as well when
    // the system has IPv6, else "0.0.0.0". Raises EWireloBindError "bind <host>:<port>".
    void Bind(const std::string& host, uint16_t port);
    // True when the socket became readable (or reported an error or hang-up) in time.
    bool WaitReadable(int32_t milliseconds);
    virtual void Close();

    TSocket Socket() const { return socket_; }
    bool IsIPv6() const { return isIPv6_; }
    bool DualStack() const { return dualStack_; }
    bool IsUdp() const { return isUdp_; }
    const TEndpoint& RemoteEndpoint() const { return remote_; }

protected:
    explicit TWireloSocketBase(bool isUdp) : isUdp_(isUdp) {}

    // Creates the socket for the family when none is open and applies the stored options.
    // With mayFail a failing socket() answers false instead of raising.
    bool EnsureSocket(bool isIPv6, bool mayFail = false);
    void ApplyReceiveBufferSize();
    bool Wait(uint8_t events, int32_t milliseconds);
    // A blocking transfer: retried after a signal with the time-out's remaining time; a
    // time-out comes back as ssTimedOut with code ETIMEDOUT.
    template <class Call>
    TSysStatus Transfer(bool isSend, Call&& call, int& code);

    TSocket socket_ = kInvalidSocket;
    bool isIPv6_ = false;
    int32_t timeout_ = 0;
    bool reuseAddress_ = false;
    int32_t receiveBufferSize_ = 0;
    bool dualStack_ = false;
    TPollItemArray pollItem_{TPollItem{}};
    bool isUdp_;
    TEndpoint remote_;
};

class TWireloTcpSocket : public TWireloSocketBase {
public:
    TWireloTcpSocket() : TWireloSocketBase(false) {}
    ~TWireloTcpSocket() override;

    // 0 (the default): a plain blocking connect; otherwise the limit for each address.
    void SetConnectTimeout(int32_t milliseconds) { connectTimeout_ = milliseconds < 0 ? 0 : milliseconds; }
    int32_t ConnectTimeout() const { return connectTimeout_; }
    // Tries every address of the host in the resolver's order. Raises EWireloResolveError
    // "cannot resolve <host>", or for the last failure EWireloConnectError (or timeout)
    // "connect <host>:<port>".
    void Connect(const std::string& host, uint16_t port);
    // Sends everything; raises with the context "send".
    size_t Send(const void* buffer, size_t length);
    // One receive; 0 for a non-zero size means the peer closed. Raises with "recv".
    size_t Receive(void* buffer, size_t size);
    bool Connected() const { return connected_; }
    void Close() override;

private:
    TSysStatus ConnectOne(const TEndpoint& endpoint, int& code);

    bool connected_ = false;
    int32_t connectTimeout_ = 0;
};

class TWireloUdpSocket : public TWireloSocketBase {
public:
    TWireloUdpSocket() : TWireloSocketBase(true) {}
    ~TWireloUdpSocket() override;

    // One datagram; the sender also becomes RemoteEndpoint. Raises with "recvfrom".
    size_t ReceiveFrom(TEndpoint& from, void* buffer, size_t size);
    bool Connected() const { return connected_; }
    void Close() override;

private:
    bool connected_ = false;
};

}  // namespace quenvail::net
