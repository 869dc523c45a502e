/*
 * Carries out one request and answer exchange with the kernel over netlink. A TRequest gathers the
 * body, Send puts the message header before it, Receive delivers kernel datagrams, and
 * TransactOnce splits them and picks the messages that answer the request. Transact repeats the
 * exchange when a dump was interrupted. The port id learned in the constructor and a sequence
 * number taken per attempt tie replies to their request, so one socket handles one exchange at a
 * time.
 */
#include "net/system/netlink/NetUtil.Netlink.Linux.h"

#include "platform/rtl/Rtl.Tick.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quenvail::net::netlink {

namespace {

constexpr uint64_t kReplyTimeoutMs = 5000;        // the kernel answers at once; this only stops a hang
constexpr size_t kMaxDatagram = 1u << 20;         // one reply datagram
constexpr uint64_t kMaxReplyBytes = 64u << 20;    // all datagrams of one answer
// Counts all tries, the first included.
constexpr int kDumpAttempts = 3;

// Netlink expects each attribute to start on a 4-byte boundary, so both Add methods end with this.
void PadTo4(std::vector<uint8_t>& bytes) {
    while (bytes.size() % 4 != 0) bytes.push_back(0);
}

}  // namespace

void TRequest::AddHeader(const void* data, size_t len) {
    const auto* p = static_cast<const uint8_t*>(data);
    Body.insert(Body.end(), p, p + len);
    PadTo4(Body);
}

void TRequest::AddAttr(uint16_t type, const void* data, size_t len) {
    // The length field counts the 4-byte attribute header and the value but not the padding. The
    // string "eth0" with its NUL is 5 bytes: the field holds 9, and three zero bytes then bring
    // the attribute to 12.
    const auto total = static_cast<uint16_t>(4 + len);
    const auto* t = reinterpret_cast<const uint8_t*>(&total);
    const auto* y = reinterpret_cast<const uint8_t*>(&type);
    Body.insert(Body.end(), t, t + 2);
    Body.insert(Body.end(), y, y + 2);
    const auto* p = static_cast<const uint8_t*>(data);
    Body.insert(Body.end(), p, p + len);
    PadTo4(Body);
}

TNetlinkSocket::TNetlinkSocket(int protocol) {
    fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, protocol);
    if (fd_ < 0) {
        openError_ = errno;
        return;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    socklen_t len = sizeof local;
    // Binding with port id 0 lets the kernel choose one; getsockname reads it back, since replies
    // are matched against it.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) != 0 || len != sizeof local) {
        // errno is saved before close can change it. If only the length check failed it may be 0,
        // and EPROTO then keeps openError_ from reading as success.
        openError_ = errno ? errno : EPROTO;
        close(fd_);
        fd_ = -1;
        return;
    }
    portId_ = local.nl_pid;
    // Distinct sequence numbers per socket make a stray reply of an earlier socket with
    // the same port id recognisable.
    nextSeq_ = static_cast<uint32_t>(rtl::GetTickCount64() * 2654435761u) | 1u;
}

TNetlinkSocket::~TNetlinkSocket() {
    if (fd_ >= 0) close(fd_);
}

int TNetlinkSocket::Transact(const TRequest& request, std::vector<TReply>& replies) {
    if (fd_ < 0) return openError_;
    for (int attempt = 0;; ++attempt) {
        bool interrupted = false;
        // Parts of an interrupted dump must not mix with those of the next attempt.
        replies.clear();
        const int err = TransactOnce(request, replies, interrupted);
        if (err != 0 || !interrupted) return err;
        // After three interrupted dumps the caller gets EAGAIN rather than a list that may be
        // inconsistent.
        if (attempt + 1 >= kDumpAttempts) return EAGAIN;
    }
}

int TNetlinkSocket::Send(const TRequest& request, uint32_t seq) {
    const uint64_t total = 16 + request.Body.size();
    if (total > UINT16_MAX) return EMSGSIZE;
    std::vector<uint8_t> message(16);
    nlmsghdr header{};
    header.nlmsg_len = static_cast<uint32_t>(total);
    header.nlmsg_type = request.Type;
    header.nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | request.Flags);
    header.nlmsg_seq = seq;
    header.nlmsg_pid = portId_;
    std::memcpy(message.data(), &header, sizeof header);
    message.insert(message.end(), request.Body.begin(), request.Body.end());

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t sent = sendto(fd_, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&kernel),
                                    sizeof kernel);
        // A datagram goes out whole or not at all, so a partial count is treated as a protocol
        // error and not continued.
        if (sent == static_cast<ssize_t>(message.size())) return 0;
        if (sent < 0 && errno == EINTR) continue;
        return sent < 0 ? errno : EPROTO;
    }
}

int TNetlinkSocket::Receive(std::vector<uint8_t>& buffer, uint64_t deadline) {
    for (;;) {
        const uint64_t now = rtl::GetTickCount64();
        // Tested on every pass, so a stream of dropped datagrams cannot prolong the wait. It also
        // keeps the poll timeout below positive; a negative one would wait without limit.
        if (now >= deadline) return ETIMEDOUT;
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(deadline - now));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return errno;
        if (ready == 0) return ETIMEDOUT;

        // Learn the datagram's size first so that nothing is ever cut off.
        const ssize_t size = recv(fd_, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        if (size < 0) {
            // The datagram announced by poll may be gone by now; going back to poll waits for the
            // next one within the same deadline.
            if (errno == EINTR || errno == EAGAIN) continue;
            return errno;
        }
        if (static_cast<size_t>(size) > kMaxDatagram) return EMSGSIZE;
        buffer.assign(static_cast<size_t>(size), 0);

        sockaddr_nl from{};
        iovec iov{buffer.data(), buffer.size()};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        const ssize_t got = recvmsg(fd_, &msg, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return errno;
        }
        // The datagram read should be the one just measured; if it does not fit the buffer, it is
        // refused rather than used in part.
        if ((msg.msg_flags & MSG_TRUNC) != 0 || static_cast<size_t>(got) > buffer.size()) return EMSGSIZE;
        buffer.resize(static_cast<size_t>(got));
        // Only the kernel speaks here; a datagram from any other sender is dropped.
        if (msg.msg_namelen != sizeof from || from.nl_family != AF_NETLINK || from.nl_pid != 0) continue;
        return 0;
    }
}

int TNetlinkSocket::TransactOnce(const TRequest& request, std::vector<TReply>& replies, bool& interrupted) {
    // A new number for each attempt lets late replies to an earlier one be told apart and skipped.
    const uint32_t seq = nextSeq_++;
    if (const int err = Send(request, seq)) return err;
    // NLM_F_DUMP is made of two bits, so both must be set; testing for a non-zero result would
    // accept either one.
    const bool dump = (request.Flags & NLM_F_DUMP) == NLM_F_DUMP;
    // One deadline covers the whole answer, not each datagram.
    const uint64_t deadline = rtl::GetTickCount64() + kReplyTimeoutMs;
    uint64_t received = 0;
    std::vector<uint8_t> buffer;
    std::vector<TMessage> messages;
    for (;;) {
        if (const int err = Receive(buffer, deadline)) return err;
        received += buffer.size();
        if (received > kMaxReplyBytes) return EMSGSIZE;
        messages.clear();
        if (!SplitMessages(buffer, messages)) return EPROTO;
        for (const TMessage& m : messages) {
            if (m.Seq != seq || m.Pid != portId_) continue;  // not the answer to this request
            // Only noted here: the dump is still read to its end, and Transact then repeats it.
            if ((m.Flags & NLM_F_DUMP_INTR) != 0) interrupted = true;
            switch (m.Type) {
                case NLMSG_NOOP:
                    continue;
                case NLMSG_OVERRUN:
                    return EPROTO;
                case NLMSG_ERROR: {
                    // The kernel sends negated errno values: -2 is returned as 2 (ENOENT). Values
                    // below -4095 lie outside the kernel's errno range and become EPROTO, which
                    // also avoids negating INT32_MIN.
                    const auto code = ParseErrorCode(m.Payload);
                    if (!code) return EPROTO;
                    // An acknowledgement ends a request that asked for one.
                    return *code == 0 ? 0 : (*code < -4095 ? EPROTO : -*code);
                }
                case NLMSG_DONE: {
                    // A dump may end with an error code in place of its last part.
                    const auto code = ParseErrorCode(m.Payload);
                    // A closing message without a readable code counts as a normal end.
                    if (code && *code < 0) return *code < -4095 ? EPROTO : -*code;
                    return 0;
                }
                default:
                    // The payload is copied because m.Payload is a view into buffer, which the
                    // next Receive overwrites.
                    replies.push_back(TReply{m.Type, m.Flags, {m.Payload.begin(), m.Payload.end()}});
                    // A plain request is answered by one message; a dump goes on to NLMSG_DONE.
                    if (!dump && (m.Flags & NLM_F_MULTI) == 0) return 0;
            }
        }
    }
}

}  // namespace quenvail::net::netlink
