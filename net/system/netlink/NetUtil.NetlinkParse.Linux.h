#pragma once
// Reading netlink replies (rtnetlink and generic netlink) into plain records. Every byte
// here comes from outside the program and is treated as hostile: each header and
// attribute length is checked against what remains before it is read, and a message
// that does not add up is refused as a whole (the parsers answer nothing for it).

#include "net/addr/NetUtil.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenvail::net::netlink {

using TBytes = std::span<const uint8_t>;

// One message of a datagram: its header fields and the bytes after the header.
struct TMessage {
    uint16_t Type = 0;
    uint16_t Flags = 0;
    uint32_t Seq = 0;
    uint32_t Pid = 0;
    TBytes Payload;
};

// Splits a datagram into its messages. False when a header is cut short or a message
// length is smaller than its header or runs past the end (messages before it are kept).
[[nodiscard]] bool SplitMessages(TBytes datagram, std::vector<TMessage>& messages);

// The error code of an NLMSG_ERROR (0 is an acknowledgement, otherwise -errno), or of an
// NLMSG_DONE that carries one; nothing when the payload is too short to hold it.
[[nodiscard]] std::optional<int32_t> ParseErrorCode(TBytes payload);

// The attributes of one message, in order, with the type stripped of its flag bits.
class TAttrList {
public:
    // False when an attribute header is cut short or its length does not fit.
    [[nodiscard]] bool Parse(TBytes data);
    // The first attribute of the type, or nothing.
    [[nodiscard]] std::optional<TBytes> Find(uint16_t type) const;
    const std::vector<std::pair<uint16_t, TBytes>>& Items() const { return items_; }

private:
    std::vector<std::pair<uint16_t, TBytes>> items_;
};

// ---- rtnetlink ------------------------------------------------------------------------

struct TLinkRecord {
    uint32_t Index = 0;
    uint16_t LinkType = 0;  // ARPHRD_*
    uint32_t Flags = 0;     // IFF_*
    uint8_t OperState = 0;  // IF_OPER_*; unknown when the kernel does not say
    std::string Name;
    std::string Alias;
    std::vector<uint8_t> HWAddr;
    bool HasStats = false;
    uint64_t RxBytes = 0, TxBytes = 0, RxPackets = 0, TxPackets = 0, RxMulticast = 0;
};
[[nodiscard]] std::optional<TLinkRecord> ParseLink(TBytes payload);

struct TAddrRecord {
    uint32_t Index = 0;
    uint8_t PrefixLen = 0;
    TIPAddr Addr{};  // the interface's own address (IFA_LOCAL when given, else IFA_ADDRESS)
};
[[nodiscard]] std::optional<TAddrRecord> ParseAddr(TBytes payload);

struct TNextHop {
    uint32_t IfIndex = 0;
    bool HasGateway = false;
    TIPAddr Gateway{};
};

struct TRouteRecord {
    uint8_t Family = 0;
    uint8_t DstLen = 0;
    uint8_t Type = 0;   // RTN_*
    uint32_t Table = 0;
    bool HasDst = false;
    TIPAddr Dst{};
    bool HasPrefSrc = false;
    TIPAddr PrefSrc{};
    uint32_t Oif = 0;
    bool HasGateway = false;
    TIPAddr Gateway{};            // RTA_GATEWAY, or RTA_VIA (which may be of the other family)
    std::vector<TNextHop> MultiPath;
};
[[nodiscard]] std::optional<TRouteRecord> ParseRoute(TBytes payload);

struct TNeighRecord {
    uint8_t Family = 0;
    uint32_t Index = 0;
    uint16_t State = 0;  // NUD_*
    uint8_t Flags = 0;   // NTF_*
    bool HasDst = false;
    TIPAddr Dst{};
    std::vector<uint8_t> LLAddr;
    bool HasCacheInfo = false;
    uint32_t Confirmed = 0;  // clock ticks since the entry was last confirmed
};
[[nodiscard]] std::optional<TNeighRecord> ParseNeigh(TBytes payload);

// ---- generic netlink ------------------------------------------------------------------

// The family id in a controller's answer to CTRL_CMD_GETFAMILY.
[[nodiscard]] std::optional<uint16_t> ParseFamilyId(TBytes payload);

struct TWirelessRecord {
    uint32_t IfIndex = 0;
    bool HasSsid = false;
    std::string Ssid;  // the raw bytes, at most 32
};
// One answer to NL80211_CMD_GET_INTERFACE.
[[nodiscard]] std::optional<TWirelessRecord> ParseWirelessInterface(TBytes payload);

}  // namespace quenvail::net::netlink
