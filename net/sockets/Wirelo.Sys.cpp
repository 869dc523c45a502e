/*
 * Thin layer over the Linux socket calls: each wrapper turns endpoints into system addresses,
 * makes one call and reports a TSysStatus. On failure errno still holds the cause, so a caller
 * reads SysLastError before making another system call. Failing calls go through Failed, which
 * classifies errno, while input rejected before the call goes through FailWith with EINVAL.
 * Endpoints travel as text and are converted on every call by EndpointToSockAddr and
 * SockAddrToEndpoint. The end of the code produces 64-bit ids from system randomness, with a
 * generator as fallback.
 */
#include "net/sockets/Wirelo.Sys.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "crypto/Wirelo.Crypto.Rng.h"
#include "platform/rtl/Rtl.Tick.h"

namespace quenvail::net {

namespace {

// Largest length handed to one transfer call: a request for 3,000,000,000 bytes is passed on as
// 2,147,483,647, so the caller must go by the returned count.
constexpr size_t kMaxTransfer = 2147483647;
// Odd, so multiplying modulo 2^64 is one-to-one: distinct inputs stay distinct and a non-zero
// input never becomes 0.
constexpr uint64_t kIdMultiplier = 0x5851F42D4C957F2DULL;

// Classifies the current errno and leaves it in place for the caller.
TSysStatus Failed(bool inConnect = false) {
    const int code = errno;
    const TSysStatus status = SysClassifyError(code, inConnect);
    errno = code;
    return status;
}

// For input refused before any system call: sets errno itself, so that SysLastError doesn't return
// a stale code from an earlier call.
TSysStatus FailWith(int code) {
    errno = code;
    return ssError;
}

size_t Capped(size_t length) { return length > kMaxTransfer ? kMaxTransfer : length; }

// One table serves poll(2) and epoll(7): their event bits have the same values.
static_assert(POLLIN == EPOLLIN && POLLPRI == EPOLLPRI && POLLOUT == EPOLLOUT && POLLERR == EPOLLERR &&
              POLLHUP == EPOLLHUP && POLLRDNORM == EPOLLRDNORM && POLLRDBAND == EPOLLRDBAND &&
              POLLWRNORM == EPOLLWRNORM);

struct TEventBits {
    uint8_t poll;       // kPoll* bit
    uint32_t wanted;    // what waits for it
    uint32_t reported;  // what reports it
};

// Error, hang-up and invalid have no wanted bits because the system reports them unasked;
// requesting them through SysEventMask adds nothing to the mask.
constexpr TEventBits kEventBits[] = {
    {kPollReadable, POLLIN | POLLPRI, POLLIN | POLLPRI | POLLRDNORM | POLLRDBAND},
    {kPollWritable, POLLOUT, POLLOUT | POLLWRNORM},
    {kPollError, 0, POLLERR},
    {kPollHangUp, 0, POLLHUP},
    {kPollInvalid, 0, POLLNVAL},  // poll(2) only: epoll drops a closed descriptor instead
};

// 64 bits from the system random source; false when it cannot give them.
bool RandomWord(uint64_t& value) {
    // Only the library's crypto exception counts as missing randomness; anything else passes
    // through to the caller.
    try {
        crypto::SystemRandom().GetBytes(&value, sizeof value);
        return true;
    } catch (const crypto::EWireloCryptoError&) {
        return false;
    }
}

// Shared by all threads, hence atomic; it tells apart fallback seeds made within the same tick.
std::atomic<uint32_t> g_seedCounter{0};

}  // namespace

// Readable plus writable (1 | 2) gives POLLIN | POLLPRI | POLLOUT. Unknown bits are ignored.
uint32_t SysEventMask(uint8_t events) {
    uint32_t mask = 0;
    for (const TEventBits& bits : kEventBits)
        if (events & bits.poll) mask |= bits.wanted;
    return mask;
}

// A mask of POLLIN | POLLHUP gives 1 | 8 = 9: data can still be waiting after the peer hung up, so
// both bits must reach the caller.
uint8_t SysPollBits(uint32_t mask) {
    uint8_t events = 0;
    for (const TEventBits& bits : kEventBits)
        if (mask & bits.reported) events |= bits.poll;
    return events;
}

int SysLastError() { return errno; }

void SysSetLastError(int code) { errno = code; }

// Pure mapping that neither reads nor changes errno. inConnect matters for two groups: "try again"
// codes mean a connect under way rather than a blocked transfer, and a refused connection is a
// plain error while connecting but a disconnect afterwards.
TSysStatus SysClassifyError(int code, bool inConnect) {
    switch (code) {
        case EINTR:
        case ECANCELED:
            return ssInterrupted;
        // A blocking socket whose SO_RCVTIMEO or SO_SNDTIMEO runs out in a transfer also ends
        // here, so that time-out arrives as ssWouldBlock, not ssTimedOut.
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return inConnect ? ssInProgress : ssWouldBlock;
        case EINPROGRESS:
            return ssInProgress;
        case ECONNABORTED:
        case ECONNRESET:
        case ENOTCONN:
        case EPIPE:
        case ESHUTDOWN:
            return ssDisconnected;
        case ETIMEDOUT:
            return ssTimedOut;
        case ECONNREFUSED:
            // Outside a connect this typically comes from a connected UDP socket, where an earlier
            // datagram met a closed port.
            return inConnect ? ssError : ssDisconnected;
        default:
            return ssError;
    }
}

TSysStatus SysSocket(bool isIPv6, bool isUdp, TSocket& socket) {
    // SOCK_CLOEXEC is set in the same call, so no other thread can fork and exec in between and
    // leak the descriptor into the child.
    socket = ::socket(isIPv6 ? AF_INET6 : AF_INET, (isUdp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC,
                      isUdp ? IPPROTO_UDP : IPPROTO_TCP);
    if (socket < 0) {
        socket = kInvalidSocket;
        return Failed();
    }
    return ssOk;
}

// After ssInProgress, wait until the socket is writable and then read the outcome with
// SysGetSocketError. An interrupted connect also goes on in the background, so it is finished the
// same way rather than by simply calling again.
TSysStatus SysConnect(TSocket socket, const TEndpoint& endpoint) {
    sockaddr_storage address;
    socklen_t length = 0;
    if (!EndpointToSockAddr(endpoint, address, length)) return FailWith(EINVAL);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0) return Failed(true);
    return ssOk;
}

TSysStatus SysBind(TSocket socket, const TEndpoint& endpoint) {
    sockaddr_storage address;
    socklen_t length = 0;
    if (!EndpointToSockAddr(endpoint, address, length)) return FailWith(EINVAL);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0) return Failed();
    return ssOk;
}

TSysStatus SysSend(TSocket socket, const void* buffer, size_t length, size_t& count) {
    count = 0;
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE, seen as ssDisconnected, instead
    // of raising SIGPIPE, which by default ends the process.
    const ssize_t n = ::send(socket, buffer, Capped(length), MSG_NOSIGNAL);
    if (n < 0) return Failed();
    count = static_cast<size_t>(n);
    return ssOk;
}

// ssOk with a count of 0 for a non-zero length means the peer closed a TCP stream; on UDP it is an
// empty datagram.
TSysStatus SysRecv(TSocket socket, void* buffer, size_t length, size_t& count) {
    count = 0;
    const ssize_t n = ::recv(socket, buffer, Capped(length), 0);
    if (n < 0) return Failed();
    count = static_cast<size_t>(n);
    return ssOk;
}

TSysStatus SysSendTo(TSocket socket, const TEndpoint& endpoint, const void* buffer, size_t length, size_t& count) {
    count = 0;
    sockaddr_storage address;
    socklen_t addressLength = 0;
    if (!EndpointToSockAddr(endpoint, address, addressLength)) return FailWith(EINVAL);
    const ssize_t n = ::sendto(socket, buffer, Capped(length), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&address), addressLength);
    if (n < 0) return Failed();
    count = static_cast<size_t>(n);
    return ssOk;
}

TSysStatus SysRecvFrom(TSocket socket, void* buffer, size_t length, size_t& count, TEndpoint& from) {
    count = 0;
    from = TEndpoint{};
    sockaddr_storage address{};
    socklen_t addressLength = sizeof address;
    const ssize_t n = ::recvfrom(socket, buffer, Capped(length), 0, reinterpret_cast<sockaddr*>(&address), &addressLength);
    if (n < 0) return Failed();
    count = static_cast<size_t>(n);
    // The datagram has already been taken from the queue, so an unreadable sender address doesn't
    // fail the call; from is just left empty.
    if (!SockAddrToEndpoint(reinterpret_cast<const sockaddr*>(&address), addressLength, from)) from = TEndpoint{};
    return ssOk;
}

TSysStatus SysClose(TSocket socket) {
    // Linux releases the descriptor even when close() is interrupted: never retry it.
    if (::close(socket) != 0) {
        // An interrupted close counts as success because the descriptor is already gone, and its
        // number may already belong to a socket opened by another thread.
        const TSysStatus status = Failed();
        return status == ssInterrupted ? ssOk : status;
    }
    return ssOk;
}

TSysStatus SysSetNonBlocking(TSocket socket, bool on) {
    // The current flags are read first so that only O_NONBLOCK changes; when it already has the
    // wanted value the second call is skipped.
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0) return Failed();
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (wanted != flags && ::fcntl(socket, F_SETFL, wanted) != 0) return Failed();
    return ssOk;
}

TSysStatus SysSetOption(TSocket socket, int level, int option, const void* value, socklen_t length) {
    if (::setsockopt(socket, level, option, value, length) != 0) return Failed();
    return ssOk;
}

// 1500 ms becomes 1 s and 500,000 µs. 0 gives a zero timeval, which the system takes as no
// time-out.
TSysStatus SysSetIoTimeout(TSocket socket, bool isSend, uint32_t milliseconds) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(milliseconds / 1000);
    tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    return SysSetOption(socket, SOL_SOCKET, isSend ? SO_SNDTIMEO : SO_RCVTIMEO, &tv, sizeof tv);
}

// The interface is named differently per family: IPv6 takes the index in ScopeId and ignores the
// address text, IPv4 takes the interface's own address.
TSysStatus SysSetMulticastInterface(TSocket socket, const TEndpoint& endpoint) {
    if (endpoint.IsIPv6) {
        const int index = static_cast<int>(endpoint.ScopeId);
        return SysSetOption(socket, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index);
    }
    in_addr address{};
    if (!ParseAddressText(false, endpoint.Address, reinterpret_cast<uint8_t*>(&address))) return FailWith(EINVAL);
    return SysSetOption(socket, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address);
}

// The return value tells whether the query worked, code holds the socket's pending error (0 for
// none). Reading it clears it, so a second call does not see it again.
TSysStatus SysGetSocketError(TSocket socket, int& code) {
    code = 0;
    socklen_t length = sizeof code;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &code, &length) != 0) {
        code = 0;
        return Failed();
    }
    return ssOk;
}

// A negative time-out waits without limit, 0 only looks. ready counts the items with events, and 0
// with ssOk means time ran out. An empty set returns at once, whatever the time-out.
TSysStatus SysPoll(TPollItemArray& items, int timeoutMs, int& ready) {
    ready = 0;
    if (items.empty()) return ssOk;
    // Small sets live on the stack; the engine's sets are as large as its handle list.
    constexpr size_t kInline = 16;
    pollfd inlineFds[kInline];
    std::vector<pollfd> heapFds;
    pollfd* fds = inlineFds;
    if (items.size() > kInline) {
        heapFds.resize(items.size());
        fds = heapFds.data();
    }
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].REvents = 0;
        fds[i].fd = items[i].Socket;
        fds[i].events = static_cast<short>(SysEventMask(items[i].Events));
        fds[i].revents = 0;
    }
    // A fixed deadline keeps repeated signals from stretching the wait: with 1000 ms asked and a
    // signal after 300 ms, the next poll gets 700 ms.
    const uint64_t deadline = timeoutMs >= 0 ? rtl::GetTickCount64() + static_cast<uint64_t>(timeoutMs) : 0;
    int wait = timeoutMs < 0 ? -1 : timeoutMs;
    int n;
    for (;;) {
        n = ::poll(fds, static_cast<nfds_t>(items.size()), wait);
        if (n >= 0 || errno != EINTR) break;
        if (timeoutMs >= 0) {
            const uint64_t now = rtl::GetTickCount64();
            wait = now >= deadline ? 0 : static_cast<int>(deadline - now);
        }
    }
    if (n < 0) return Failed();
    ready = n;
    // revents is a signed short; going through uint16_t prevents sign extension from setting high
    // mask bits.
    for (size_t i = 0; i < items.size(); ++i) items[i].REvents = SysPollBits(static_cast<uint16_t>(fds[i].revents));
    return ssOk;
}

// Keeps the resolver's order, which callers rely on when trying addresses in turn. getaddrinfo has
// its own error codes, so every failure, including an answer without usable addresses, is reported
// as EINVAL.
TSysStatus SysResolve(const std::string& host, uint16_t port, bool isUdp, TEndpointArray& endpoints, bool numericOnly) {
    endpoints.clear();
    // A NUL inside the text would silently cut the name short.
    if (host.find('\0') != std::string::npos) return FailWith(EINVAL);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Fixing type and protocol makes the resolver list each address once instead of once per
    // socket type.
    hints.ai_socktype = isUdp ? SOCK_DGRAM : SOCK_STREAM;
    hints.ai_protocol = isUdp ? IPPROTO_UDP : IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV | (numericOnly ? AI_NUMERICHOST : 0);
    const std::string service = std::to_string(port);
    addrinfo* answers = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &answers) != 0) return FailWith(EINVAL);
    for (const addrinfo* a = answers; a != nullptr; a = a->ai_next) {
        if (a->ai_addr == nullptr || a->ai_addrlen > 128) continue;
        TEndpoint endpoint;
        if (SockAddrToEndpoint(a->ai_addr, a->ai_addrlen, endpoint)) endpoints.push_back(std::move(endpoint));
    }
    ::freeaddrinfo(answers);
    if (endpoints.empty()) return FailWith(EINVAL);
    return ssOk;
}

TSysStatus SysGetHostName(std::string& name) {
    char buffer[256];
    if (::gethostname(buffer, sizeof buffer) != 0) {
        name.clear();
        return Failed();
    }
    // gethostname need not terminate a name that it had to cut, so the last byte is forced to NUL.
    buffer[sizeof buffer - 1] = '\0';
    name = buffer;
    return ssOk;
}

// bytes must have room for 4 bytes (IPv4) or 16 (IPv6), filled in network order. The text is
// copied because inet_pton needs a terminating NUL, which a string_view doesn't promise; 63
// characters is the limit.
bool ParseAddressText(bool isIPv6, std::string_view text, uint8_t* bytes) {
    if (text.empty() || text.size() >= 64) return false;
    char buffer[64];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    if (std::memchr(buffer, '\0', text.size()) != nullptr) return false;
    return ::inet_pton(isIPv6 ? AF_INET6 : AF_INET, buffer, bytes) == 1;
}

std::string FormatAddressText(bool isIPv6, const uint8_t* bytes) {
    char buffer[64];
    if (::inet_ntop(isIPv6 ? AF_INET6 : AF_INET, bytes, buffer, sizeof buffer) == nullptr) return {};
    return buffer;
}

// Clears the whole structure first so that unset fields are 0. On false, length is 0 and the
// address must not be used.
bool EndpointToSockAddr(const TEndpoint& endpoint, sockaddr_storage& address, socklen_t& length) {
    std::memset(&address, 0, sizeof address);
    length = 0;
    if (endpoint.IsIPv6) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&address);
        if (!ParseAddressText(true, endpoint.Address, a6->sin6_addr.s6_addr)) return false;
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(endpoint.Port);
        a6->sin6_scope_id = endpoint.ScopeId;
        length = sizeof(sockaddr_in6);
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&address);
        if (!ParseAddressText(false, endpoint.Address, reinterpret_cast<uint8_t*>(&a4->sin_addr))) return false;
        a4->sin_family = AF_INET;
        a4->sin_port = htons(endpoint.Port);
        length = sizeof(sockaddr_in);
    }
    return true;
}

// Resets endpoint first, so false leaves it empty. The length is checked against the family's
// structure before copying, and the copy avoids depending on the alignment of the source.
bool SockAddrToEndpoint(const sockaddr* address, socklen_t length, TEndpoint& endpoint) {
    endpoint = TEndpoint{};
    if (address == nullptr) return false;
    if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        sockaddr_in6 a6;
        std::memcpy(&a6, address, sizeof a6);
        endpoint.IsIPv6 = true;
        endpoint.Address = FormatAddressText(true, a6.sin6_addr.s6_addr);
        endpoint.Port = ntohs(a6.sin6_port);
        endpoint.ScopeId = a6.sin6_scope_id;
        return true;
    }
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        sockaddr_in a4;
        std::memcpy(&a4, address, sizeof a4);
        endpoint.Address = FormatAddressText(false, reinterpret_cast<const uint8_t*>(&a4.sin_addr));
        endpoint.Port = ntohs(a4.sin_port);
        return true;
    }
    return false;
}

bool EndpointIsMulticast(const TEndpoint& endpoint) {
    uint8_t bytes[16];
    if (!ParseAddressText(endpoint.IsIPv6, endpoint.Address, bytes)) return false;
    // IPv4 multicast is 224 to 239 in the first byte: 239 is 0xEF, and 0xEF & 0xF0 = 0xE0. IPv6
    // multicast starts with 0xFF.
    return endpoint.IsIPv6 ? bytes[0] == 0xFF : (bytes[0] & 0xF0) == 0xE0;
}

bool EndpointIsLinkLocal(const TEndpoint& endpoint) {
    uint8_t bytes[16];
    if (!ParseAddressText(endpoint.IsIPv6, endpoint.Address, bytes)) return false;
    // Tests the ten-bit prefix fe80::/10: febf:: matches since 0xBF & 0xC0 = 0x80, fec0:: does not
    // since 0xC0 & 0xC0 = 0xC0.
    if (endpoint.IsIPv6) return bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
    return bytes[0] == 169 && bytes[1] == 254;
}

bool IsAddressLiteral(std::string_view text) {
    // Sized for IPv6, the larger of the two forms tried.
    uint8_t bytes[16];
    return ParseAddressText(false, text, bytes) || ParseAddressText(true, text, bytes);
}

// The salt only matters in the fallback, where it helps to separate states seeded at the same
// time.
void SeedIdState(uint64_t& state, uint64_t salt) {
    if (!RandomWord(state)) {
        // No kernel randomness (never expected): fall back to a tick-based mix.
        const auto count = static_cast<int32_t>(g_seedCounter.fetch_add(1) + 1);
        state = rtl::GetTickCount64() ^ (static_cast<uint64_t>(static_cast<int64_t>(count)) * kIdMultiplier) ^ (salt << 16);
    }
    // Zero must be avoided because shifts and XORs of zero give zero, which would leave the
    // generator in NextId stuck.
    if (state == 0) state = kIdMultiplier;
}

// state holds the last random id, or the generator's position after a fallback. It is updated
// without a lock, so calls sharing one state must not overlap.
uint64_t NextId(uint64_t& state) {
    uint64_t id = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!RandomWord(id)) break;
        // A draw equal to the stored state is thrown away; after four such draws, or at once when
        // randomness fails, the generator takes over.
        if (id != state) {
            state = id;
            return id;
        }
    }
    // Fallback: xorshift64* over the state, which never repeats for a non-zero state.
    uint64_t x = state != 0 ? state : kIdMultiplier;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    // The state keeps x from before the multiplication; storing the returned product instead would
    // leave the generator's full-period sequence.
    state = x;
    return x * kIdMultiplier;
}

}  // namespace quenvail::net
