#include "platform/os/OSUtil.InterfaceIndex.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <span>
#include <string>

#include "platform/rtl/Rtl.ByteReader.h"

namespace quenvail::os {

namespace {

constexpr size_t kMaxAltName = 128;  // with the terminating NUL

// One RTM_GETLINK that names the link by its alternative name; the classic ioctl path
// cannot carry names longer than 15 characters.
uint32_t IndexByAltName(const std::string& name) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return 0;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const timeval timeout{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    struct {
        nlmsghdr header;
        ifinfomsg link;
        alignas(NLA_ALIGNTO) uint8_t attrs[NLA_HDRLEN + NLA_ALIGN(kMaxAltName) + NLA_HDRLEN + 4];
    } request{};
    constexpr uint32_t kSeq = 1;
    uint8_t* at = request.attrs;
    const auto addAttr = [&at](uint16_t type, const void* data, size_t length) {
        nlattr attr{static_cast<uint16_t>(NLA_HDRLEN + length), type};
        std::memcpy(at, &attr, sizeof attr);
        std::memcpy(at + NLA_HDRLEN, data, length);
        at += NLA_ALIGN(NLA_HDRLEN + length);
    };
    addAttr(IFLA_ALT_IFNAME, name.c_str(), name.size() + 1);
    const uint32_t mask = RTEXT_FILTER_SKIP_STATS;
    addAttr(IFLA_EXT_MASK, &mask, sizeof mask);
    request.header.nlmsg_len = static_cast<uint32_t>(at - reinterpret_cast<uint8_t*>(&request));
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = kSeq;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return 0;

    alignas(nlmsghdr) uint8_t buffer[16384];
    for (int datagrams = 0; datagrams < 8; ++datagrams) {
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got =
            ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0) return 0;
        if (from.nl_pid != 0) continue;  // only the kernel answers
        // The first message of our sequence decides: the link, or an error. Netlink
        // headers are in host order, so whole structures are copied out of checked spans.
        rtl::TByteReader in(std::span<const uint8_t>(buffer, static_cast<size_t>(got)));
        nlmsghdr reply;
        const auto head = in.Bytes(sizeof reply);
        if (in.Failed()) continue;
        std::memcpy(&reply, head.data(), sizeof reply);
        if (reply.nlmsg_seq != kSeq || reply.nlmsg_len < sizeof reply || reply.nlmsg_len > static_cast<size_t>(got))
            continue;
        if (reply.nlmsg_type != RTM_NEWLINK) return 0;
        in.Skip(NLMSG_HDRLEN - sizeof reply);
        ifinfomsg link;
        const auto body = in.Bytes(sizeof link);
        if (in.Failed() || reply.nlmsg_len < NLMSG_LENGTH(sizeof link)) return 0;
        std::memcpy(&link, body.data(), sizeof link);
        return link.ifi_index > 0 ? static_cast<uint32_t>(link.ifi_index) : 0;
    }
    return 0;
}

}  // namespace

uint32_t InterfaceNameToIndex(std::string_view name) {
    if (name.empty() || name.size() >= kMaxAltName || name.find('\0') != std::string_view::npos) return 0;
    const std::string text(name);
    // The kernel resolves alternative names here too, as long as they fit the classic size.
    if (text.size() < IFNAMSIZ) return ::if_nametoindex(text.c_str());
    return IndexByAltName(text);
}

}  // namespace quenvail::os
