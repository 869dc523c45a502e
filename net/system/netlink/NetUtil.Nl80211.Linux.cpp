/*
 * Asks the kernel over generic netlink which interfaces are wireless and which network name each
 * one reports, and turns such a name into displayable text. Both public queries go through one
 * helper, which opens a socket, resolves the numeric family id of nl80211 and then sends the
 * interface request on that same socket. Nothing is cached between calls. A failure at any stage
 * ends as an empty result, and the two queries also catch exceptions because they are noexcept.
 * The text conversion is separate and works on bytes alone.
 */
#include "net/system/netlink/NetUtil.Nl80211.Linux.h"

#include "net/system/netlink/NetUtil.Netlink.Linux.h"

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>

#include <optional>

namespace quenvail::net {

namespace {

using netlink::TNetlinkSocket;
using netlink::TReply;
using netlink::TRequest;

std::optional<uint16_t> Nl80211FamilyId(TNetlinkSocket& sock) {
    // The family id of nl80211 is assigned at run time, so it is asked for by name from the
    // controller, whose own id is fixed.
    TRequest request(GENL_ID_CTRL, 0);
    const genlmsghdr header{CTRL_CMD_GETFAMILY, 1, 0};
    request.AddHeader(&header, sizeof header);
    request.AddString(CTRL_ATTR_FAMILY_NAME, NL80211_GENL_NAME);
    std::vector<TReply> replies;
    if (sock.Transact(request, replies) != 0) return std::nullopt;
    for (const auto& reply : replies)
        if (reply.Type == GENL_ID_CTRL)
            if (auto id = netlink::ParseFamilyId(reply.Payload)) return id;
    return std::nullopt;
}

// Asks for one interface (ifIndex != 0) or all of them, and returns the answers.
std::vector<netlink::TWirelessRecord> GetInterfaces(uint32_t ifIndex) {
    std::vector<netlink::TWirelessRecord> result;
    TNetlinkSocket sock(NETLINK_GENERIC);
    if (sock.OpenError() != 0) return result;
    const auto family = Nl80211FamilyId(sock);
    if (!family) return result;
    // Index 0 means a dump of every interface; any other index is a single request that names the
    // interface in an attribute.
    TRequest request(*family, ifIndex == 0 ? NLM_F_DUMP : 0);
    const genlmsghdr header{NL80211_CMD_GET_INTERFACE, 0, 0};
    request.AddHeader(&header, sizeof header);
    if (ifIndex != 0) request.AddU32(NL80211_ATTR_IFINDEX, ifIndex);
    std::vector<TReply> replies;
    if (sock.Transact(request, replies) != 0) return result;
    for (const auto& reply : replies) {
        // Answers carry the family id as their message type, so anything else is not an interface
        // record.
        if (reply.Type != *family) continue;
        if (auto record = netlink::ParseWirelessInterface(reply.Payload)) result.push_back(std::move(*record));
    }
    return result;
}

// Length of the valid UTF-8 sequence at text[i], or 0.
size_t ValidUtf8Length(std::string_view text, size_t i) {
    // Needs i < text.size(). The lead byte gives the length and the first bits, and each
    // continuation byte adds six: E2 82 AC starts as 2, becomes 0x82, then 0x20AC, and 3 is
    // returned.
    const auto b0 = static_cast<uint8_t>(text[i]);
    size_t len;
    uint32_t cp;
    if (b0 < 0x80) return 1;
    // C0 and C1 could only begin overlong two-byte forms. Leaving them out here is why the range
    // check below needs no case for length 2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (text.size() - i < len) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<uint8_t>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

}  // namespace

std::set<uint32_t> WirelessInterfaces() noexcept {
    try {
        std::set<uint32_t> result;
        for (const auto& record : GetInterfaces(0)) result.insert(record.IfIndex);
        return result;
    } catch (...) {
        return {};
    }
}

std::string ReadRawSsid(uint32_t ifIndex) noexcept {
    // Index 0 would turn the request into a dump of all interfaces.
    if (ifIndex == 0) return {};
    try {
        for (const auto& record : GetInterfaces(ifIndex))
            if (record.IfIndex == ifIndex && record.HasSsid) return record.Ssid;
    } catch (...) {
    }
    return {};
}

std::string SsidToText(std::string_view raw) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string text;
    for (size_t i = 0; i < raw.size();) {
        const auto b0 = static_cast<uint8_t>(raw[i]);
        const size_t len = ValidUtf8Length(raw, i);
        // Besides the ASCII controls and DEL this catches U+0080 to U+009F, encoded as C2 80 to C2
        // 9F. The second byte is read only once len == 2 has proved that it exists.
        const bool control = b0 < 0x20 || b0 == 0x7F ||
                             (len == 2 && b0 == 0xC2 && static_cast<uint8_t>(raw[i + 1]) < 0xA0);
        if (len == 0 || control) {
            text += kReplacement;
            // An invalid byte is skipped alone so that decoding can resume at the very next one. A
            // two-byte control is skipped whole and gives one replacement, not two.
            i += len == 0 ? 1 : len;
        } else {
            text.append(raw.substr(i, len));
            i += len;
        }
    }
    return text;
}

}  // namespace quenvail::net
