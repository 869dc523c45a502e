/*
 * Decodes netlink datagrams into records without touching a socket. SplitMessages cuts a datagram
 * into messages, TAttrList cuts a payload into attributes, and the Parse functions combine the
 * fixed header fields with the attributes they look up. Lengths are checked before the bytes they
 * cover are read, and a malformed message yields false or nullopt instead of a partial record.
 * Messages and attributes are views into the caller's bytes, which must outlive them, while the
 * finished records hold their own copies of strings and hardware addresses.
 */
#include "net/system/netlink/NetUtil.NetlinkParse.Linux.h"

#include <linux/genetlink.h>
// The C library's header first: the kernel's then leaves out what both define, so the
// two can share a translation unit.
#include <net/if.h>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstring>

namespace quenvail::net::netlink {

namespace {

constexpr size_t kHeaderLen = 16;  // struct nlmsghdr
// Longer hardware addresses or network names cause the record to be refused, not shortened.
constexpr size_t kMaxLinkAddrLen = 32;
constexpr size_t kMaxSsidLen = 32;

// Works in 64 bits so that rounding up a 32-bit length near its maximum cannot wrap to 0.
// Align4(9) is 12 and Align4(12) stays 12.
constexpr uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// Copies the bytes because a field inside a datagram need not be aligned for T. There is no bounds
// check here: the caller must have made sure that offset + sizeof(T) lies within data.
template <class T>
T ReadAt(TBytes data, size_t offset) {
    T value{};
    std::memcpy(&value, data.data() + offset, sizeof(T));
    return value;
}

// A fixed-size value: exactly sizeof(T) bytes, or the attribute is refused.
template <class T>
bool ReadExact(TBytes value, T& out) {
    if (value.size() != sizeof(T)) return false;
    std::memcpy(&out, value.data(), sizeof(T));
    return true;
}

// The attributes that follow a fixed header of headerLen bytes at the start of payload.
bool ParseAfterHeader(TBytes payload, size_t headerLen, TAttrList& attrs) {
    const uint64_t start = Align4(headerLen);
    // Success therefore promises headerLen readable bytes, and the Parse functions rely on that
    // when they read fixed fields without further checks.
    if (payload.size() < headerLen) return false;
    // A message may end with its fixed header; it then has no attributes and is still valid.
    if (start >= payload.size()) return attrs.Parse({});
    return attrs.Parse(payload.subspan(static_cast<size_t>(start)));
}

// An address of the family: exactly 4 or 16 bytes.
bool ReadAddr(uint8_t family, TBytes value, TIPAddr& out) {
    out = TIPAddr{};
    // The length must fit the family, so a 16-byte value in an IPv4 record is refused. The bytes
    // are copied unchanged, which keeps them in network order.
    if (family == AF_INET && value.size() == 4) {
        uint32_t v4 = 0;
        std::memcpy(&v4, value.data(), 4);
        out = IPv4Addr(v4);
        return true;
    }
    if (family == AF_INET6 && value.size() == 16) {
        TIn6_addr v6{};
        std::memcpy(v6.data(), value.data(), 16);
        out = IPv6Addr(v6);
        return true;
    }
    return false;
}

// A kernel string: the bytes up to the first NUL (or all of them when there is none).
std::string ReadString(TBytes value) {
    const auto* begin = reinterpret_cast<const char*>(value.data());
    const void* nul = std::memchr(begin, 0, value.size());
    const size_t len = nul ? static_cast<size_t>(static_cast<const char*>(nul) - begin) : value.size();
    return std::string(begin, len);
}

// RTA_VIA: a 16-bit family followed by the address of that family.
bool ReadVia(TBytes value, TIPAddr& out) {
    if (value.size() < 2) return false;
    const auto family = ReadAt<uint16_t>(value, 0);
    // ReadAddr takes the family as one byte, and without this test 258 would be cut down to 2,
    // which is AF_INET.
    if (family > 0xFF) return false;
    return ReadAddr(static_cast<uint8_t>(family), value.subspan(2), out);
}

// The gateway of a route or of one next hop: RTA_GATEWAY (of the route's family) or RTA_VIA.
bool ReadGateway(uint8_t family, const TAttrList& attrs, bool& has, TIPAddr& gateway) {
    has = false;
    // RTA_GATEWAY wins when both are present. RTA_VIA names its own family, which allows an IPv4
    // route through an IPv6 gateway. With neither, the result is true and has stays false; false
    // means a malformed attribute.
    if (auto v = attrs.Find(RTA_GATEWAY)) {
        if (!ReadAddr(family, *v, gateway)) return false;
        has = true;
    } else if (auto via = attrs.Find(RTA_VIA)) {
        if (!ReadVia(*via, gateway)) return false;
        has = true;
    }
    return true;
}

// RTA_MULTIPATH: a run of struct rtnexthop, each followed by its own attributes.
bool ReadMultiPath(uint8_t family, TBytes data, std::vector<TNextHop>& hops) {
    constexpr size_t kHopHeader = 8;  // struct rtnexthop
    size_t offset = 0;
    // offset never passes data.size(), so the subtraction cannot wrap.
    while (data.size() - offset >= kHopHeader) {
        const auto len = ReadAt<uint16_t>(data, offset);
        // The lower bound keeps the attribute length from wrapping and makes every pass move
        // forward.
        if (len < kHopHeader || len > data.size() - offset) return false;
        const auto ifIndex = ReadAt<int32_t>(data, offset + 4);
        if (ifIndex < 0) return false;
        TAttrList attrs;
        if (!attrs.Parse(data.subspan(offset + kHopHeader, len - kHopHeader))) return false;
        TNextHop hop;
        hop.IfIndex = static_cast<uint32_t>(ifIndex);
        if (!ReadGateway(family, attrs, hop.HasGateway, hop.Gateway)) return false;
        hops.push_back(hop);
        // A next hop with one IPv4 gateway takes 8 + 8 = 16 bytes, so the following one starts 16
        // bytes on. The last may lack its padding.
        const uint64_t next = offset + Align4(len);
        if (next >= data.size()) return true;
        offset = static_cast<size_t>(next);
    }
    // Empty data is accepted, but 1 to 7 left-over bytes are too short for another header and make
    // the attribute malformed.
    return data.size() == offset;
}

}  // namespace

// Appends to messages without clearing it, and on false the messages split so far remain there, so
// the caller must clear the list before and discard it after a failure.
bool SplitMessages(TBytes datagram, std::vector<TMessage>& messages) {
    size_t offset = 0;
    while (offset < datagram.size()) {
        if (datagram.size() - offset < kHeaderLen) return false;
        const auto len = ReadAt<uint32_t>(datagram, offset);
        // A length under 16 would make the payload size wrap, and a length of 0 would never
        // advance the loop.
        if (len < kHeaderLen || len > datagram.size() - offset) return false;
        TMessage m;
        m.Type = ReadAt<uint16_t>(datagram, offset + 4);
        m.Flags = ReadAt<uint16_t>(datagram, offset + 6);
        m.Seq = ReadAt<uint32_t>(datagram, offset + 8);
        m.Pid = ReadAt<uint32_t>(datagram, offset + 12);
        m.Payload = datagram.subspan(offset + kHeaderLen, len - kHeaderLen);
        messages.push_back(m);
        // With lengths 20 and 18 in a 38-byte datagram, the second message starts at 20; its
        // padded end, 40, lies past the data and ends the loop.
        const uint64_t next = offset + Align4(len);
        if (next >= datagram.size()) break;  // the last message may go without its padding
        offset = static_cast<size_t>(next);
    }
    return true;
}

std::optional<int32_t> ParseErrorCode(TBytes payload) {
    // Only the leading code is read; whatever follows it in the payload is ignored. Zero is a
    // valid result and means success.
    if (payload.size() < sizeof(int32_t)) return std::nullopt;
    const auto code = ReadAt<int32_t>(payload, 0);
    if (code > 0) return std::nullopt;  // not an error code the kernel would send
    return code;
}

bool TAttrList::Parse(TBytes data) {
    items_.clear();
    size_t offset = 0;
    while (offset < data.size()) {
        if (data.size() - offset < 4) return false;
        const auto len = ReadAt<uint16_t>(data, offset);
        const auto type = ReadAt<uint16_t>(data, offset + 2);
        if (len < 4 || len > data.size() - offset) return false;
        // The mask removes the nested and byte-order flag bits, so that Find can compare plain
        // type numbers: 0x8003 is stored as 3.
        items_.emplace_back(static_cast<uint16_t>(type & NLA_TYPE_MASK), data.subspan(offset + 4, len - 4u));
        const uint64_t next = offset + Align4(len);
        if (next >= data.size()) break;
        offset = static_cast<size_t>(next);
    }
    return true;
}

// When a type occurs more than once, the first one is returned.
std::optional<TBytes> TAttrList::Find(uint16_t type) const {
    for (const auto& [t, value] : items_)
        if (t == type) return value;
    return std::nullopt;
}

std::optional<TLinkRecord> ParseLink(TBytes payload) {
    constexpr size_t kIfInfoLen = 16;  // struct ifinfomsg
    TAttrList attrs;
    // Must come before the fixed fields are read, since it establishes that the 16 header bytes
    // are there.
    if (!ParseAfterHeader(payload, kIfInfoLen, attrs)) return std::nullopt;
    TLinkRecord r;
    const auto index = ReadAt<int32_t>(payload, 4);
    if (index <= 0) return std::nullopt;
    r.Index = static_cast<uint32_t>(index);
    r.LinkType = ReadAt<uint16_t>(payload, 2);
    r.Flags = ReadAt<uint32_t>(payload, 8);
    // Stays in force when the kernel sends no IFLA_OPERSTATE.
    r.OperState = IF_OPER_UNKNOWN;

    auto name = attrs.Find(IFLA_IFNAME);
    if (!name) return std::nullopt;
    r.Name = ReadString(*name);
    if (r.Name.empty()) return std::nullopt;
    if (auto alias = attrs.Find(IFLA_IFALIAS)) r.Alias = ReadString(*alias);
    if (auto addr = attrs.Find(IFLA_ADDRESS)) {
        if (addr->size() > kMaxLinkAddrLen) return std::nullopt;
        // The length is kept as sent, because not every link type has 6-byte addresses.
        r.HWAddr.assign(addr->begin(), addr->end());
    }
    if (auto oper = attrs.Find(IFLA_OPERSTATE))
        if (!ReadExact(*oper, r.OperState)) return std::nullopt;
    if (auto stats = attrs.Find(IFLA_STATS64)) {
        // The structure has grown over kernel versions; the counters used here are in
        // its first 72 bytes in every version.
        if (stats->size() < 72) return std::nullopt;
        r.HasStats = true;
        r.RxPackets = ReadAt<uint64_t>(*stats, 0);
        r.TxPackets = ReadAt<uint64_t>(*stats, 8);
        r.RxBytes = ReadAt<uint64_t>(*stats, 16);
        r.TxBytes = ReadAt<uint64_t>(*stats, 24);
        // The furthest counter read: 64 + 8 = 72, the minimum size checked above.
        r.RxMulticast = ReadAt<uint64_t>(*stats, 64);
    }
    return r;
}

std::optional<TAddrRecord> ParseAddr(TBytes payload) {
    constexpr size_t kIfAddrLen = 8;  // struct ifaddrmsg
    TAttrList attrs;
    if (!ParseAfterHeader(payload, kIfAddrLen, attrs)) return std::nullopt;
    const uint8_t family = payload[0];
    if (family != AF_INET && family != AF_INET6) return std::nullopt;
    TAddrRecord r;
    r.PrefixLen = payload[1];
    r.Index = ReadAt<uint32_t>(payload, 4);
    if (r.Index == 0) return std::nullopt;
    // On a point-to-point link IFA_ADDRESS is the peer and IFA_LOCAL our own address.
    auto value = attrs.Find(IFA_LOCAL);
    // Without IFA_LOCAL, as is usual for IPv6, IFA_ADDRESS is the adapter's own address.
    if (!value) value = attrs.Find(IFA_ADDRESS);
    if (!value || !ReadAddr(family, *value, r.Addr)) return std::nullopt;
    return r;
}

std::optional<TRouteRecord> ParseRoute(TBytes payload) {
    constexpr size_t kRtMsgLen = 12;  // struct rtmsg
    TAttrList attrs;
    if (!ParseAfterHeader(payload, kRtMsgLen, attrs)) return std::nullopt;
    TRouteRecord r;
    r.Family = payload[0];
    if (r.Family != AF_INET && r.Family != AF_INET6) return std::nullopt;
    r.DstLen = payload[1];
    // Keeps the prefix within the address width: 33 is refused for IPv4 but allowed for IPv6.
    if (r.DstLen > (r.Family == AF_INET ? 32 : 128)) return std::nullopt;
    // The header has only one byte for the table number. RTA_TABLE carries all 32 bits, so it is
    // read afterwards and replaces this value.
    r.Table = payload[4];
    r.Type = payload[7];

    if (auto v = attrs.Find(RTA_TABLE))
        if (!ReadExact(*v, r.Table)) return std::nullopt;
    if (auto v = attrs.Find(RTA_DST)) {
        if (!ReadAddr(r.Family, *v, r.Dst)) return std::nullopt;
        // The kernel leaves RTA_DST out for a default route, which is why its absence is recorded
        // and not refused.
        r.HasDst = true;
    }
    if (auto v = attrs.Find(RTA_PREFSRC)) {
        if (!ReadAddr(r.Family, *v, r.PrefSrc)) return std::nullopt;
        r.HasPrefSrc = true;
    }
    if (auto v = attrs.Find(RTA_OIF))
        if (!ReadExact(*v, r.Oif)) return std::nullopt;
    if (!ReadGateway(r.Family, attrs, r.HasGateway, r.Gateway)) return std::nullopt;
    if (auto v = attrs.Find(RTA_MULTIPATH))
        if (!ReadMultiPath(r.Family, *v, r.MultiPath)) return std::nullopt;
    return r;
}

std::optional<TNeighRecord> ParseNeigh(TBytes payload) {
    constexpr size_t kNdMsgLen = 12;  // struct ndmsg
    TAttrList attrs;
    if (!ParseAfterHeader(payload, kNdMsgLen, attrs)) return std::nullopt;
    TNeighRecord r;
    r.Family = payload[0];
    if (r.Family != AF_INET && r.Family != AF_INET6) return std::nullopt;
    const auto index = ReadAt<int32_t>(payload, 4);
    if (index <= 0) return std::nullopt;
    r.Index = static_cast<uint32_t>(index);
    r.State = ReadAt<uint16_t>(payload, 8);
    r.Flags = payload[10];
    if (auto v = attrs.Find(NDA_DST)) {
        if (!ReadAddr(r.Family, *v, r.Dst)) return std::nullopt;
        r.HasDst = true;
    }
    if (auto v = attrs.Find(NDA_LLADDR)) {
        if (v->size() > kMaxLinkAddrLen) return std::nullopt;
        // Lengths other than 6 are kept here; NeighbourToItem turns them away later.
        r.LLAddr.assign(v->begin(), v->end());
    }
    if (auto v = attrs.Find(NDA_CACHEINFO)) {
        // Requiring the whole structure keeps the read at the offset of ndm_confirmed within the
        // value.
        if (v->size() < sizeof(nda_cacheinfo)) return std::nullopt;
        r.HasCacheInfo = true;
        r.Confirmed = ReadAt<uint32_t>(*v, offsetof(nda_cacheinfo, ndm_confirmed));
    }
    return r;
}

std::optional<uint16_t> ParseFamilyId(TBytes payload) {
    TAttrList attrs;
    if (!ParseAfterHeader(payload, GENL_HDRLEN, attrs)) return std::nullopt;
    uint16_t id = 0;
    auto v = attrs.Find(CTRL_ATTR_FAMILY_ID);
    // Unlike most attributes in these parsers, the id is required: without it the answer is of no
    // use, and 0 is not accepted as an id.
    if (!v || !ReadExact(*v, id) || id == 0) return std::nullopt;
    return id;
}

std::optional<TWirelessRecord> ParseWirelessInterface(TBytes payload) {
    TAttrList attrs;
    if (!ParseAfterHeader(payload, GENL_HDRLEN, attrs)) return std::nullopt;
    TWirelessRecord r;
    auto index = attrs.Find(NL80211_ATTR_IFINDEX);
    if (!index || !ReadExact(*index, r.IfIndex) || r.IfIndex == 0) return std::nullopt;
    if (auto ssid = attrs.Find(NL80211_ATTR_SSID)) {
        if (ssid->size() > kMaxSsidLen) return std::nullopt;
        // Tells a network name that was sent empty from one that was not sent at all.
        r.HasSsid = true;
        // A network name is raw bytes and may contain NUL, so it is copied by its length and not
        // through ReadString, which would stop at the first NUL.
        r.Ssid.assign(reinterpret_cast<const char*>(ssid->data()), ssid->size());
    }
    return r;
}

}  // namespace quenvail::net::netlink
