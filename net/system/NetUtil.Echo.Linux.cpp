/*
 * Sends ICMP echo requests and resolves the hardware addresses of on-link neighbours, using
 * ordinary Linux sockets. EchoV4 and EchoV6 hand their target to EchoTo, which opens a datagram or
 * raw ICMP socket, sends one request and waits for the reply that matches its source, identifier
 * and sequence number. ResolveNeighbour asks for the route first, then looks in the neighbour
 * table, and if needed sends a UDP byte to make the kernel resolve the address while it polls the
 * table. Both kinds of wait run against one deadline on the monotonic clock, and the platform
 * methods turn exceptions into result values.
 */
#include "net/system/NetUtil.Echo.Linux.h"

#include "net/system/NetUtil.Icmp.h"
#include "net/system/NetUtil.Interfaces.h"
#include "net/system/NetUtil.PhysMap.h"
#include "net/system/NetUtil.Route.Linux.h"

#include <linux/filter.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

namespace quenvail::net {

namespace {

// Setting the system clock does not move this one, so deadlines and round-trip times stay correct
// across such a change.
uint64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Owns a descriptor and closes it on every way out of a scope, exceptions included. Copying is
// disabled because two owners would close the same number twice; a negative value is held but not
// closed.
class TFd {
public:
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() {
        if (fd_ >= 0) close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// The TTL or hop limit in the control data of a received datagram, or 0.
uint32_t ReceivedTtl(msghdr& msg) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        const bool ttl = (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) ||
                         (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_HOPLIMIT);
        // The length test keeps the copy below within the item, and memcpy avoids relying on the
        // data's alignment.
        if (!ttl || c->cmsg_len < CMSG_LEN(sizeof(int))) continue;
        int value = 0;
        std::memcpy(&value, CMSG_DATA(c), sizeof value);
        return value > 0 ? static_cast<uint32_t>(value) : 0;
    }
    return 0;
}

// Compares addresses only, both in network byte order; port and scope play no part. The family and
// length are checked before the cast, so the fields read have really been filled in.
bool SameSource(const sockaddr_storage& from, socklen_t fromLen, const TIPAddr& target) {
    if (target.AddrType == TAddrType::atIPv4) {
        if (fromLen < sizeof(sockaddr_in) || from.ss_family != AF_INET) return false;
        return reinterpret_cast<const sockaddr_in&>(from).sin_addr.s_addr == target.V4;
    }
    if (fromLen < sizeof(sockaddr_in6) || from.ss_family != AF_INET6) return false;
    return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(from).sin6_addr, target.V6.data(), 16) == 0;
}

// One echo to target (with its scope), from source when it is given.
void EchoTo(const TIPAddr& target, const TIPAddr* source, uint32_t timeoutMs, TEchoResult& result) {
    const bool v6 = target.AddrType == TAddrType::atIPv6;
    bool raw = false, denied = false;
    const TFd sock(OpenIcmpSocket(v6, raw, denied));
    if (sock.Get() < 0) {
        result.Status = denied ? EchoAccessDenied : EchoNotSent;
        return;
    }
    const int on = 1;
    if (v6) {
        // The kernel attaches the hop limit to a datagram only when asked, and ReceivedTtl reads
        // it from there. If this fails, the echo still works and the TTL is reported as 0.
        setsockopt(sock.Get(), IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on);
        if (raw) {
            // A raw ICMPv6 socket would otherwise also receive neighbour discovery and other
            // ICMPv6 traffic, so everything but echo replies is blocked.
            icmp6_filter filter;
            ICMP6_FILTER_SETBLOCKALL(&filter);
            ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter);
            setsockopt(sock.Get(), IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
        }
    } else {
        setsockopt(sock.Get(), IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    }
    if (source != nullptr) {
        const TSockInfo local(*source, 0);
        if (bind(sock.Get(), local.Addr(), static_cast<socklen_t>(local.AddrLen())) != 0) return;  // not sent
    }

    uint16_t id = 0, seq = 0;
    NextEchoIds(id, seq);
    // Without the filter the socket still works, only with a fuller receive queue.
    if (raw) AttachEchoReplyFilter(sock.Get(), v6, id);
    const std::vector<uint8_t> request = BuildEchoRequest(v6, id, seq);
    const TSockInfo dest(target, 0);
    // Taken before the send, so both the round trip and the time-out include the time spent in
    // sendto.
    const uint64_t start = MonotonicNs();
    ssize_t sent;
    do {
        sent = sendto(sock.Get(), request.data(), request.size(), MSG_NOSIGNAL, dest.Addr(),
                      static_cast<socklen_t>(dest.AddrLen()));
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(request.size())) {
        result.Status = EchoNoReply;  // no route, refused by a filter: nothing can answer
        return;
    }
    // A datagram socket's identifier is chosen by the kernel, which also filters by it.
    if (!raw) {
        // The identifier is found in the port field of the socket's own address. Without this
        // step, replies would be compared with the id from NextEchoIds and dropped.
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        if (getsockname(sock.Get(), reinterpret_cast<sockaddr*>(&bound), &len) == 0)
            id = ntohs(v6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                          : reinterpret_cast<sockaddr_in&>(bound).sin_port);
    }

    const uint64_t deadline = start + uint64_t{timeoutMs} * 1000000u;
    uint8_t buffer[4096];
    alignas(cmsghdr) uint8_t control[256];
    result.Status = EchoNoReply;
    for (;;) {
        const uint64_t now = MonotonicNs();
        const uint64_t left = deadline > now ? deadline - now : 0;
        pollfd p{sock.Get(), POLLIN, 0};
        // Rounded up to whole milliseconds: with 300000 ns left, rounding down would give 0 and
        // make the loop spin until the deadline. The cap keeps the value within poll's int.
        const uint64_t waitMs = std::min<uint64_t>((left + 999999u) / 1000000u, INT32_MAX);
        const int ready = poll(&p, 1, static_cast<int>(waitMs));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;

        sockaddr_storage from{};
        iovec iov{buffer, sizeof buffer};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        // MSG_DONTWAIT matters because a datagram announced by poll can still be discarded before
        // it is read; a blocking call could then wait past the deadline.
        const ssize_t got = recvmsg(sock.Get(), &msg, MSG_DONTWAIT);
        const uint64_t arrived = MonotonicNs();
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return;  // the kernel reported an ICMP error for our request
        }
        // Other hosts' datagrams and truncated ones are passed over, and the wait goes on.
        if (SameSource(from, msg.msg_namelen, target) && (msg.msg_flags & MSG_TRUNC) == 0) {
            // The last argument is true only for raw IPv4, the one case where the buffer starts
            // with the IP header.
            const auto reply = ParseEchoReply({buffer, static_cast<size_t>(got)}, v6, raw && !v6);
            if (reply && reply->Seq == seq && reply->Id == id) {
                result.Status = EchoReplied;
                // Nanoseconds to milliseconds: a difference of 1500000 becomes 1.5.
                result.RoundTrip = static_cast<double>(arrived - start) / 1e6;
                result.TTL = ReceivedTtl(msg);
                return;
            }
        }
        // Without this check, a steady stream of unrelated datagrams could keep poll returning
        // ready and the loop running past the deadline.
        if (arrived >= deadline) return;
    }
}

// These addresses have no single neighbour to look up. An IPv6 link-local address without a scope
// is included because it does not say which interface it belongs to.
bool IsSpecialForResolution(const TIPAddr& a) {
    return IsUnspecifiedAddr(a) || IsLoopbackAddr(a) || IsMulticastAddr(a) || IsBroadcastAddr(a) ||
           (a.AddrType == TAddrType::atIPv6 && IsLinkLocalAddr(a) && a.ScopeId == 0);
}

uint8_t RouteErrorToCode(int err) {
    switch (err) {
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENOENT:
        case ESRCH:
        case ENODEV: return NeighbourNoRoute;
        case EACCES:
        case EPERM: return NeighbourAccessDenied;
        case EOPNOTSUPP:
        case EAFNOSUPPORT:
        case EPROTONOSUPPORT: return NeighbourNotSupported;
        default: return NeighbourFailed;
    }
}

// Builds and refreshes a new table on each call, so repeated calls can see an entry that the
// kernel has added since. The age and kind are required by FindHWAddr but not used here.
bool LookUp(const TIPAddr& addr, uint32_t ifIndex, THWAddr& mac) {
    auto table = NewPlatformPhysMap();
    table->Family = addr.AddrType;
    table->Refresh();
    int32_t age = 0;
    uint8_t kind = 0;
    return table->FindHWAddr(addr, ifIndex, mac, age, kind);
}

// One UDP byte to port 9 (discard) of the target, from source: the kernel resolves the
// neighbour to send it. 0 or an errno value.
int SendNudge(const TIPAddr& target, const TIPAddr& source) {
    const TFd sock(
        socket(target.AddrType == TAddrType::atIPv4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (sock.Get() < 0) return errno;
    // Binding to the route's source is skipped when that is unspecified or of the other family;
    // the kernel then picks the source itself.
    if (!IsUnspecifiedAddr(source) && source.AddrType == target.AddrType) {
        const TSockInfo local(source, 0);
        if (bind(sock.Get(), local.Addr(), static_cast<socklen_t>(local.AddrLen())) != 0) return errno;
    }
    const TSockInfo dest(target, 9);
    const uint8_t zero = 0;
    for (;;) {
        const ssize_t sent =
            sendto(sock.Get(), &zero, 1, MSG_NOSIGNAL, dest.Addr(), static_cast<socklen_t>(dest.AddrLen()));
        if (sent == 1) return 0;
        if (sent < 0 && errno == EINTR) continue;
        // A send that reports neither an error nor the one byte has no errno of its own, so EIO
        // keeps the result from looking like success.
        return sent < 0 ? errno : EIO;
    }
}

}  // namespace

void NextEchoIds(uint16_t& id, uint16_t& seq) {
    // Seeded from the process id and the clock so that processes pinging at the same time are
    // unlikely to share identifiers. The counter is atomic, so threads each get a different value.
    static std::atomic<uint32_t> counter{static_cast<uint32_t>(getpid()) * 2654435761u ^
                                         static_cast<uint32_t>(MonotonicNs())};
    // Adds one to both halves: 0x12340005 is followed by 0x12350006. When the low half wraps, its
    // carry moves the id on by two, as 0x1234FFFF is followed by 0x12360000.
    const uint32_t n = counter.fetch_add(0x00010001u);
    id = static_cast<uint16_t>(n >> 16);
    seq = static_cast<uint16_t>(n);
}

int OpenIcmpSocket(bool v6, bool& raw, bool& denied) {
    const int family = v6 ? AF_INET6 : AF_INET;
    const int protocol = v6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP};
    raw = false;
    denied = false;
    // The datagram kind is tried first because it needs no raw-socket privilege, only a group that
    // the system allows to ping.
    int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
    if (fd >= 0) return fd;
    fd = socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol);
    if (fd >= 0) {
        raw = true;
        return fd;
    }
    // errno is that of the raw attempt, the last one made. Any other error means the socket could
    // not be opened for a reason other than permission.
    denied = errno == EPERM || errno == EACCES;
    return -1;
}

bool AttachEchoReplyFilter(int fd, bool v6, uint16_t id) {
    // A raw IPv4 socket sees the IP header first (its length in the low nibble of byte 0); a
    // raw ICMPv6 socket sees the ICMPv6 header first.
    constexpr uint8_t kReplyV4 = 0, kReplyV6 = 129;
    std::vector<sock_filter> code;
    if (v6)
        code.push_back(BPF_STMT(BPF_LDX | BPF_W | BPF_IMM, 0));
    else
        code.push_back(BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0));  // x = IP header length
    // Offsets are relative to x. With a 20-byte IPv4 header, the type is read at byte 20 and the
    // identifier at byte 24; for IPv6 x is 0, so they are at 0 and 4.
    code.push_back(BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0));       // ICMP type
    // The last two numbers are how many instructions to skip on a match and on a mismatch. A wrong
    // type skips 3 and lands on the final return of 0, which drops the packet.
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, v6 ? kReplyV6 : kReplyV4, 0, 3));
    code.push_back(BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4));  // identifier
    // BPF loads the half-word in host order, so id is compared without swapping. A mismatch skips
    // the accepting return, whose 0xFFFF is the number of bytes to keep.
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 0, 1));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, 0xFFFF));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, 0));
    const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

std::unique_ptr<TPing> NewPlatformPing() { return std::make_unique<TPlatformPing>(); }

void TPlatformPing::EchoV4(uint32_t addrNetworkOrder, uint32_t timeoutMs, TEchoResult& result) {
    try {
        EchoTo(IPv4Addr(addrNetworkOrder), nullptr, timeoutMs, result);
    } catch (...) {
        result = TEchoResult{};
    }
}

void TPlatformPing::EchoV6(const TIn6_addr& addr, uint32_t scopeId, uint32_t timeoutMs, TEchoResult& result) {
    try {
        TIPAddr target = IPv6Addr(addr);
        target.ScopeId = scopeId;
        if (scopeId == 0) {
            EchoTo(target, nullptr, timeoutMs, result);
            return;
        }
        // A scoped target is pinged from the link-local address of that interface.
        auto list = NewPlatformIfList();
        for (const auto& item : *list) {
            if (item->IfIndex != scopeId) continue;
            // The first link-local address found on the interface is used, and the search ends
            // with that one echo.
            for (const auto& own : item->IPv6Addrs) {
                TIPAddr source = IPv6Addr(own);
                if (!IsLinkLocalAddr(source)) continue;
                source.ScopeId = scopeId;
                EchoTo(target, &source, timeoutMs, result);
                return;
            }
        }
    } catch (...) {
        result = TEchoResult{};
    }
}

// The interface argument is ignored: ResolveNeighbour takes the interface from the route. The wait
// is at most about one second.
bool TPlatformPing::ProbeHWAddr(const TIPAddr& addr, uint32_t /*ifIndex*/, THWAddr& mac) {
    return ResolveNeighbour(addr, 1000, mac) == NeighbourResolved;
}

uint8_t TPlatformPing::ResolveNeighbour(const TIPAddr& addr, uint32_t timeoutMs, THWAddr& mac) {
    mac = ZeroHWAddr;
    try {
        if (IsSpecialForResolution(addr)) return NeighbourSpecialAddr;
        if (timeoutMs == 0) return NeighbourTimeout;
        const uint64_t start = MonotonicNs();
        TRouteInfo route;
        if (const int err = QueryBestRoute(addr, route)) return RouteErrorToCode(err);
        // A target behind a gateway has no neighbour entry of its own; only the gateway's address
        // would be resolved on the link.
        if (route.Kind == RouteKindGateway) return NeighbourNoRoute;
        // The address is this machine's own, so no neighbour would answer for it.
        if (route.Kind == RouteKindLocal || IPAddrEqual(route.Source, addr)) return NeighbourFailed;

        // An entry that is already resolved is used at once, without sending anything.
        if (LookUp(addr, route.IfIndex, mac)) return NeighbourResolved;
        if (const int err = SendNudge(addr, route.Source))
            return err == EACCES || err == EPERM ? NeighbourAccessDenied : NeighbourFailed;

        // Watch the table with short, growing pauses until the entry resolves.
        const uint64_t deadline = start + uint64_t{timeoutMs} * 1000000u;
        auto pause = std::chrono::milliseconds(2);
        for (;;) {
            // The lookup comes before the time check, so the table is read once more after the
            // last sleep. An entry that appears during that sleep is still found.
            if (LookUp(addr, route.IfIndex, mac)) return NeighbourResolved;
            const uint64_t now = MonotonicNs();
            if (now >= deadline) break;
            std::this_thread::sleep_for(
                std::min<std::chrono::nanoseconds>(pause, std::chrono::nanoseconds(deadline - now)));
            // The pauses run 2, 4, 8, 16, 32 and then 50 ms: a quick answer is noticed early, and
            // a slow one does not cost constant table reads. The sleep above is cut to the time
            // left.
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
        // Clears whatever the failed lookups may have left in mac.
        mac = ZeroHWAddr;
        return NeighbourTimeout;
    } catch (...) {
        mac = ZeroHWAddr;
        return NeighbourFailed;
    }
}

}  // namespace quenvail::net
