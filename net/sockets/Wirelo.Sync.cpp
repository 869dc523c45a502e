/*
 * Wraps blocking sockets with time-outs and turns failed system calls into exceptions. Settings
 * such as timeout_ and reuseAddress_ are stored first, then put on the socket at once if it is
 * open or by EnsureSocket when one is made, so they outlive Close and reach the new socket that
 * Connect makes for each address. Sends and receives run through Transfer, which keeps the
 * time-out right across signals; its callers turn the status and code into an exception.
 */
#include "net/sockets/Wirelo.Sync.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "net/sockets/Wirelo.Sys.h"
#include "platform/rtl/Rtl.Format.h"
#include "platform/rtl/Rtl.Tick.h"

namespace quenvail::net {

// ---- base ----

TWireloSocketBase::~TWireloSocketBase() { TWireloSocketBase::Close(); }

// One value serves both directions. A negative value becomes 0, which means no limit.
void TWireloSocketBase::SetTimeout(int32_t milliseconds) {
    timeout_ = milliseconds < 0 ? 0 : milliseconds;
    if (!IsOpen()) return;
    if (SysSetIoTimeout(socket_, false, static_cast<uint32_t>(timeout_)) != ssOk)
        throw EWireloSocketError("SO_RCVTIMEO", SysLastError());
    if (SysSetIoTimeout(socket_, true, static_cast<uint32_t>(timeout_)) != ssOk)
        throw EWireloSocketError("SO_SNDTIMEO", SysLastError());
}

// The option matters to a later bind; changing it on a bound socket does not redo the bind.
void TWireloSocketBase::SetReuseAddress(bool on) {
    reuseAddress_ = on;
    if (!IsOpen()) return;
    const int value = on ? 1 : 0;
    if (SysSetOption(socket_, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) != ssOk)
        throw EWireloSocketError("setsockopt", SysLastError());
}

void TWireloSocketBase::SetReceiveBufferSize(int32_t bytes) {
    receiveBufferSize_ = bytes < 0 ? 0 : bytes;
    if (IsOpen()) ApplyReceiveBufferSize();
}

void TWireloSocketBase::ApplyReceiveBufferSize() {
    // 0 leaves the system's size alone, so setting 0 on an open socket does not undo a size
    // applied earlier.
    if (receiveBufferSize_ == 0) return;
    const int value = receiveBufferSize_;
    if (SysSetOption(socket_, SOL_SOCKET, SO_RCVBUF, &value, sizeof value) != ssOk)
        throw EWireloSocketError("SO_RCVBUF", SysLastError());
}

// Makes the socket on first need; one already open in the wanted family is kept as it is. With
// mayFail, false means that no socket could be made, while a failing option still raises.
bool TWireloSocketBase::EnsureSocket(bool isIPv6, bool mayFail) {
    if (IsOpen()) {
        if (isIPv6_ != isIPv6) throw EWireloSocketError("socket already open for a different address family");
        return true;
    }
    TSocket s = kInvalidSocket;
    if (SysSocket(isIPv6, isUdp_, s) != ssOk) {
        if (mayFail) return false;
        throw EWireloSocketError("socket", SysLastError());
    }
    socket_ = s;
    isIPv6_ = isIPv6;
    if (reuseAddress_) {
        const int on = 1;
        if (SysSetOption(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != ssOk)
            throw EWireloSocketError("setsockopt", SysLastError());
    }
    // Done before any connect, because TCP settles its window scaling during the handshake and a
    // bigger buffer set later cannot raise it.
    ApplyReceiveBufferSize();
    // IPV6_V6ONLY must be cleared before the bind; the socket then takes IPv4 traffic as well.
    if (dualStack_ && isIPv6_) {
        const int off = 0;
        if (SysSetOption(socket_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != ssOk)
            throw EWireloSocketError("IPV6_V6ONLY", SysLastError());
    }
    if (timeout_ > 0) {
        if (SysSetIoTimeout(socket_, false, static_cast<uint32_t>(timeout_)) != ssOk)
            throw EWireloSocketError("SO_RCVTIMEO", SysLastError());
        if (SysSetIoTimeout(socket_, true, static_cast<uint32_t>(timeout_)) != ssOk)
            throw EWireloSocketError("SO_SNDTIMEO", SysLastError());
    }
    return true;
}

// The host is taken as address text, not looked up as a name; a colon in it selects IPv6.
void TWireloSocketBase::Bind(const std::string& host, uint16_t port) {
    TEndpoint endpoint;
    endpoint.Port = port;
    if (!host.empty()) {
        endpoint.IsIPv6 = host.find(':') != std::string::npos;
        endpoint.Address = host;
        EnsureSocket(endpoint.IsIPv6);
    } else {
        if (!IsOpen()) {
            // Both families on one socket where the system has IPv6.
            dualStack_ = true;
            // EnsureSocket reads dualStack_, so the flag is set before this call and cleared again
            // for the IPv4 fallback.
            if (!EnsureSocket(true, true)) {
                dualStack_ = false;
                EnsureSocket(false);
            }
        }
        // A socket that was open already keeps its family, so the wildcard address follows
        // isIPv6_.
        endpoint.IsIPv6 = isIPv6_;
        endpoint.Address = isIPv6_ ? "::" : "0.0.0.0";
    }
    const TSysStatus status = SysBind(socket_, endpoint);
    if (status != ssOk)
        RaiseSocketStatus<EWireloBindError>(status, rtl::Format("bind %s:%d", endpoint.Address, port), SysLastError());
}

// Returns false when the time runs out. Every call rewrites the member pollItem_, so two threads
// must not wait on the same object at once.
bool TWireloSocketBase::Wait(uint8_t events, int32_t milliseconds) {
    pollItem_[0] = TPollItem{socket_, events, 0};
    int ready = 0;
    if (SysPoll(pollItem_, milliseconds, ready) != ssOk) throw EWireloSocketError("poll", SysLastError());
    return ready > 0 && pollItem_[0].REvents != 0;
}

bool TWireloSocketBase::WaitReadable(int32_t milliseconds) {
    if (!IsOpen()) throw EWireloSocketError("socket is not open");
    // poll takes a negative time-out as no limit; here it becomes 0, an immediate check.
    return Wait(kPollReadable, milliseconds < 0 ? 0 : milliseconds);
}

void TWireloSocketBase::Close() {
    if (!IsOpen()) return;
    SysClose(socket_);
    // Marking the socket invalid makes a second Close do nothing; otherwise it could close a
    // descriptor number that the system has since given to something else.
    socket_ = kInvalidSocket;
}

// Runs one blocking call, repeats it after signals and returns its status, with the error in code.
// The time-out covers all repeats together: with timeout_ 5000, a signal after 1200 ms leaves 3800
// ms for the next try, and another at 3000 ms leaves 2000.
template <class Call>
TSysStatus TWireloSocketBase::Transfer(bool isSend, Call&& call, int& code) {
    const uint64_t start = rtl::GetTickCount64();
    bool shortened = false;
    TSysStatus status;
    for (;;) {
        status = call();
        // The error is read at once, before the time-out calls below can replace it.
        code = status == ssOk ? 0 : SysLastError();
        if (status != ssInterrupted) break;
        // A signal cut the wait short: go on with what is left of the time-out.
        if (timeout_ > 0) {
            const uint64_t elapsed = rtl::GetTickCount64() - start;
            // This check also keeps the remainder above 0, since a time-out of 0 would block
            // without limit.
            if (elapsed >= static_cast<uint64_t>(timeout_)) {
                status = ssTimedOut;
                code = ETIMEDOUT;
                break;
            }
            SysSetIoTimeout(socket_, isSend, static_cast<uint32_t>(timeout_ - static_cast<int64_t>(elapsed)));
            shortened = true;
        }
    }
    // Without this the next transfer would start with the shortened time-out.
    if (shortened) SysSetIoTimeout(socket_, isSend, static_cast<uint32_t>(timeout_));
    // A blocking socket only "would block" when its time-out ran out.
    if (status == ssWouldBlock) {
        status = ssTimedOut;
        code = ETIMEDOUT;
    }
    return status;
}

// ---- TCP ----

TWireloTcpSocket::~TWireloTcpSocket() = default;

void TWireloTcpSocket::Close() {
    TWireloSocketBase::Close();
    connected_ = false;
}

// Tries one address on the open socket_ and reports through status and code, so that Connect can
// go on to the next. With connectTimeout_ 0 the connect blocks; otherwise it is started
// non-blocking and Wait sets the limit.
TSysStatus TWireloTcpSocket::ConnectOne(const TEndpoint& endpoint, int& code) {
    code = 0;
    if (connectTimeout_ == 0) {
        TSysStatus status = SysConnect(socket_, endpoint);
        if (status == ssOk) return ssOk;
        code = SysLastError();
        // A second connect call would not pick up the outcome, hence the wait, which gets the full
        // timeout_ afresh.
        if (status == ssInterrupted) {
            // The connect goes on after a signal: wait for its outcome.
            if (!Wait(kPollWritable, timeout_ > 0 ? timeout_ : -1)) {
                code = ETIMEDOUT;
                return ssTimedOut;
            }
            // Writable means that the connect has ended, not that it succeeded: SO_ERROR tells,
            // with 0 for connected.
            int soError = 0;
            if (SysGetSocketError(socket_, soError) != ssOk) {
                code = SysLastError();
                return ssError;
            }
            code = soError;
            return soError == 0 ? ssOk : SysClassifyError(soError, true);
        }
        if (status == ssInProgress) {
            // Linux bounds a blocking connect by the send time-out.
            code = ETIMEDOUT;
            return ssTimedOut;
        }
        return status;
    }

    if (SysSetNonBlocking(socket_, true) != ssOk) {
        code = SysLastError();
        return SysClassifyError(code, false);
    }
    TSysStatus status = SysConnect(socket_, endpoint);
    // A connect that succeeds or fails at once skips the wait.
    if (status == ssInProgress) {
        const bool writable = Wait(kPollWritable, connectTimeout_);
        int soError = 0;
        if (!writable) {
            // A failure that shows up just as the wait runs out is reported as itself, not as a
            // time-out.
            if (SysGetSocketError(socket_, soError) == ssOk && soError != 0) {
                code = soError;
                status = SysClassifyError(soError, true);
            } else {
                code = ETIMEDOUT;
                status = ssTimedOut;
            }
        } else if (SysGetSocketError(socket_, soError) != ssOk) {
            code = SysLastError();
            status = ssError;
        } else {
            code = soError;
            status = soError == 0 ? ssOk : SysClassifyError(soError, true);
        }
    } else if (status != ssOk) {
        code = SysLastError();
    }
    // Transfer reads ssWouldBlock as an expired time-out, which holds only on a blocking socket.
    SysSetNonBlocking(socket_, false);
    return status;
}

void TWireloTcpSocket::Connect(const std::string& host, uint16_t port) {
    TEndpointArray endpoints;
    // Resolving comes before the first Close, so a name that cannot be resolved leaves an existing
    // connection untouched.
    if (SysResolve(host, port, false, endpoints) != ssOk)
        throw EWireloResolveError("cannot resolve " + host, SysLastError());

    TSysStatus lastStatus = ssError;
    int lastCode = 0;
    // Every address gets a new socket, as the family may differ. connectTimeout_ counts per
    // address: at 2000 ms, three silent addresses take about 6000 ms.
    for (const TEndpoint& endpoint : endpoints) {
        Close();
        EnsureSocket(endpoint.IsIPv6);
        int code = 0;
        const TSysStatus status = ConnectOne(endpoint, code);
        if (status == ssOk) {
            connected_ = true;
            remote_ = endpoint;
            return;
        }
        lastStatus = status;
        if (code != 0) lastCode = code;
    }
    Close();
    // The error carries the status of the last address tried and the latest non-zero code; an
    // empty address list ends here as ssError with code 0.
    RaiseSocketStatus<EWireloConnectError>(lastStatus, rtl::Format("connect %s:%d", host, port), lastCode);
}

size_t TWireloTcpSocket::Send(const void* buffer, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    size_t total = 0;
    // Repeats until everything is taken: if the first call takes 4000 of 10000 bytes, the next
    // starts at offset 4000 with 6000 left. Each round has its own time-out, so the whole send may
    // last longer than timeout_. After an exception the caller does not learn how much went out.
    while (total < length) {
        size_t count = 0;
        int code = 0;
        const TSysStatus status =
            Transfer(true, [&] { return SysSend(socket_, bytes + total, length - total, count); }, code);
        if (status != ssOk) RaiseSocketStatus<EWireloSendError>(status, "send", code);
        // A call that took nothing counts as a lost connection; going on could loop forever.
        if (count == 0) RaiseSocketStatus<EWireloSendError>(ssDisconnected, "send", EPIPE);
        total += count;
    }
    return length;
}

size_t TWireloTcpSocket::Receive(void* buffer, size_t size) {
    size_t count = 0;
    int code = 0;
    const TSysStatus status = Transfer(false, [&] { return SysRecv(socket_, buffer, size, count); }, code);
    if (status != ssOk) RaiseSocketStatus<EWireloReceiveError>(status, "recv", code);
    // 0 bytes mean that the peer has closed, unless the caller asked for none. The socket itself
    // stays open until Close.
    if (count == 0 && size > 0) connected_ = false;
    return count;
}

// ---- UDP ----

TWireloUdpSocket::~TWireloUdpSocket() = default;

void TWireloUdpSocket::Close() {
    TWireloSocketBase::Close();
    connected_ = false;
}

size_t TWireloUdpSocket::ReceiveFrom(TEndpoint& from, void* buffer, size_t size) {
    size_t count = 0;
    int code = 0;
    // A local endpoint keeps from and remote_ unchanged when the receive fails.
    TEndpoint sender;
    const TSysStatus status =
        Transfer(false, [&] { return SysRecvFrom(socket_, buffer, size, count, sender); }, code);
    if (status != ssOk) RaiseSocketStatus<EWireloReceiveError>(status, "recvfrom", code);
    // The copy must come before the move, which empties sender. Unlike in TCP, a count of 0 is a
    // valid empty datagram and leaves connected_ alone.
    remote_ = sender;
    from = std::move(sender);
    return count;
}

}  // namespace quenvail::net
