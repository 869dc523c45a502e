// The echo socket's Linux side: one ICMP socket, many requests in flight.
#include "net/system/NetUtil.EchoSocket.Linux.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "net/sockets/Wirelo.Sys.h"
#include "net/system/NetUtil.Echo.Linux.h"
#include "net/system/NetUtil.Icmp.h"

namespace quenvail::net {

namespace {
constexpr int kMaxReadsPerCall = 4096;
}  // namespace

TPlatformEchoSocket::~TPlatformEchoSocket() {
    if (fd_ >= 0) ::close(fd_);
}

bool TPlatformEchoSocket::Open() {
    if (fd_ >= 0) return true;
    bool denied = false;
    fd_ = OpenIcmpSocket(false, raw_, denied);
    if (fd_ < 0) {
        error_ = denied ? "no right to send echoes" : "no ICMP socket: " + SysErrorText(errno);
        return false;
    }
    NextEchoIds(id_, seq_);
    if (raw_) {
        // Without the filter the socket still works, only with a fuller receive queue.
        AttachEchoReplyFilter(fd_, false, id_);
    } else {
        // A datagram socket's identifier is its local port, chosen by the kernel at the
        // bind, which also lets in only the replies that carry it.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        socklen_t length = sizeof local;
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            error_ = "echo socket: " + SysErrorText(errno);
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        id_ = ntohs(local.sin_port);
    }
    return true;
}

bool TPlatformEchoSocket::Send(uint32_t addrNetworkOrder) {
    if (fd_ < 0) return false;
    const std::vector<uint8_t> request = BuildEchoRequest(false, id_, ++seq_);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = addrNetworkOrder;
    ssize_t sent = 0;
    do {
        sent = ::sendto(fd_, request.data(), request.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                        reinterpret_cast<const sockaddr*>(&target), sizeof target);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(request.size());
}

void TPlatformEchoSocket::ReadReplies(const std::function<void(uint32_t addrNetworkOrder)>& onReply) {
    if (fd_ < 0) return;
    uint8_t buffer[1500];
    // Bounded, so that a socket that keeps failing cannot hold the caller.
    for (int read = 0; read < kMaxReadsPerCall; ++read) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got =
            ::recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Nothing more queued, or an ICMP error for one of the requests (reported
            // once and cleared): either way that datagram is no answer.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            continue;
        }
        if (fromLength < sizeof from || from.sin_family != AF_INET) continue;
        const auto reply = ParseEchoReply({buffer, static_cast<size_t>(got)}, false, /*withIpHeader=*/raw_);
        if (reply && reply->Id == id_) onReply(from.sin_addr.s_addr);
    }
}

std::unique_ptr<TEchoSocket> NewPlatformEchoSocket() { return std::make_unique<TPlatformEchoSocket>(); }

}  // namespace quenvail::net
