#pragma once
// A thin, non-raising layer over POSIX sockets. Every call returns a TSysStatus and leaves
// the system error (errno, per thread) for the caller, which turns it into an exception,
// an error event or a retry. Every descriptor is close-on-exec and every send passes
// MSG_NOSIGNAL, so a peer that goes away never raises SIGPIPE.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/sockets/Wirelo.Sys.Types.h"

namespace quenvail::net {

// errno of the calling thread, and setting it.
int SysLastError();
void SysSetLastError(int code);

// Maps an errno value to a status; InConnect for the result of connect().
TSysStatus SysClassifyError(int code, bool inConnect);

TSysStatus SysSocket(bool isIPv6, bool isUdp, TSocket& socket);
TSysStatus SysConnect(TSocket socket, const TEndpoint& endpoint);
TSysStatus SysBind(TSocket socket, const TEndpoint& endpoint);
// One send()/recv(); the length is capped at 2147483647; count is 0 on failure.
TSysStatus SysSend(TSocket socket, const void* buffer, size_t length, size_t& count);
TSysStatus SysRecv(TSocket socket, void* buffer, size_t length, size_t& count);
TSysStatus SysSendTo(TSocket socket, const TEndpoint& endpoint, const void* buffer, size_t length, size_t& count);
// A sender of another family leaves the endpoint empty without failing the call.
TSysStatus SysRecvFrom(TSocket socket, void* buffer, size_t length, size_t& count, TEndpoint& from);
// An interrupted close still closed the descriptor and counts as success.
TSysStatus SysClose(TSocket socket);
TSysStatus SysSetNonBlocking(TSocket socket, bool on);
TSysStatus SysSetOption(TSocket socket, int level, int option, const void* value, socklen_t length);
// SO_SNDTIMEO (isSend) or SO_RCVTIMEO in milliseconds; 0 means none.
TSysStatus SysSetIoTimeout(TSocket socket, bool isSend, uint32_t milliseconds);
// The outgoing interface of multicast datagrams: the endpoint's ScopeId (IPv6) or address (IPv4).
TSysStatus SysSetMulticastInterface(TSocket socket, const TEndpoint& endpoint);
// SO_ERROR; code is 0 before the call.
TSysStatus SysGetSocketError(TSocket socket, int& code);
// Poll bits (kPoll*) to and from the system's event mask, whose bits poll(2) and epoll(7)
// share: the mask that waits for the wanted events (readable, writable; the rest are
// ignored), and the poll bits that a reported mask stands for.
uint32_t SysEventMask(uint8_t events);
uint8_t SysPollBits(uint32_t mask);
// Waits up to timeoutMs (negative: no limit) and fills each item's REvents. An empty set
// returns at once. A signal does not end the wait early: it goes on for the time left.
TSysStatus SysPoll(TPollItemArray& items, int timeoutMs, int& ready);
// Resolves a host for TCP or UDP in getaddrinfo's order (IPv4 and IPv6). NumericOnly
// accepts address literals only and never asks a name service. Failure, or nothing
// usable: ssError with errno EINVAL.
TSysStatus SysResolve(const std::string& host, uint16_t port, bool isUdp, TEndpointArray& endpoints,
                      bool numericOnly = false);
TSysStatus SysGetHostName(std::string& name);

bool ParseAddressText(bool isIPv6, std::string_view text, uint8_t* bytes);
std::string FormatAddressText(bool isIPv6, const uint8_t* bytes);
// The socket address of an endpoint; false when its address does not parse.
bool EndpointToSockAddr(const TEndpoint& endpoint, sockaddr_storage& address, socklen_t& length);
// Only AF_INET and AF_INET6 convert.
bool SockAddrToEndpoint(const sockaddr* address, socklen_t length, TEndpoint& endpoint);
bool EndpointIsMulticast(const TEndpoint& endpoint);
bool EndpointIsLinkLocal(const TEndpoint& endpoint);
bool IsAddressLiteral(std::string_view text);

// Transaction ids for the DNS, NetBIOS and SNMP clients, drawn from the kernel's random
// source so that another host on the LAN cannot predict them. The state belongs to one
// client; NextId never returns the previous id again.
void SeedIdState(uint64_t& state, uint64_t salt);
uint64_t NextId(uint64_t& state);

// Raises the exception that a failed blocking call's status calls for: time-outs (and a
// would-block on a blocking socket) EWireloTimeoutError "<context> timed out", lost
// connections EWireloDisconnected "<context>: connection lost", interruptions
// EWireloInterrupted "<context> interrupted", other failures EDefault "<context>"; each
// with the code. ssOk raises nothing.
template <class EDefault>
void RaiseSocketStatus(TSysStatus status, const std::string& context, int32_t code) {
    switch (status) {
        case ssOk:
            return;
        case ssWouldBlock:
        case ssTimedOut:
            throw EWireloTimeoutError(context + " timed out", code);
        case ssDisconnected:
            throw EWireloDisconnected(context + ": connection lost", code);
        case ssInterrupted:
            throw EWireloInterrupted(context + " interrupted", code);
        default:
            throw EDefault(context, code);
    }
}

template <class EDefault>
void RaiseSocketStatus(TSysStatus status, const std::string& context) {
    RaiseSocketStatus<EDefault>(status, context, SysLastError());
}

}  // namespace quenvail::net
