/*
 * Builds echo requests and recognises their replies at byte level, with multi-byte fields in
 * network order. Both directions share InternetChecksum: the builder stores its result, and the
 * parser expects 0 when summing a whole IPv4 message.
 */
#include "net/system/NetUtil.Icmp.h"

#include <algorithm>

namespace quenvail::net {

namespace {

constexpr size_t kIcmpHeaderLen = 8;
constexpr uint8_t kEchoRequestV4 = 8, kEchoReplyV4 = 0;
constexpr uint8_t kEchoRequestV6 = 128, kEchoReplyV6 = 129;

// Does no bounds check; callers must make sure that offset + 1 lies inside the span.
uint16_t Read16(std::span<const uint8_t> d, size_t offset) {
    return static_cast<uint16_t>(d[offset] << 8 | d[offset + 1]);
}

}  // namespace

uint16_t InternetChecksum(std::span<const uint8_t> data) {
    uint64_t sum = 0;
    size_t i = 0;
    for (; i + 1 < data.size(); i += 2) sum += Read16(data, i);
    // An odd last byte counts as the high half of a word padded with zero.
    if (i < data.size()) sum += static_cast<uint32_t>(data[i]) << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    // Carries have been folded back in by now: 0x1FFFE becomes 0xFFFE + 1 = 0xFFFF, whose
    // complement is 0.
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

std::vector<uint8_t> BuildEchoRequest(bool v6, uint16_t id, uint16_t seq) {
    std::vector<uint8_t> packet(kIcmpHeaderLen + EchoPayload.size());
    packet[0] = v6 ? kEchoRequestV6 : kEchoRequestV4;
    packet[4] = static_cast<uint8_t>(id >> 8);
    packet[5] = static_cast<uint8_t>(id);
    packet[6] = static_cast<uint8_t>(seq >> 8);
    packet[7] = static_cast<uint8_t>(seq);
    std::copy(EchoPayload.begin(), EchoPayload.end(), packet.begin() + kIcmpHeaderLen);
    if (!v6) {
        // The checksum bytes must still be zero here, as the vector left them.
        const uint16_t sum = InternetChecksum(packet);
        packet[2] = static_cast<uint8_t>(sum >> 8);
        packet[3] = static_cast<uint8_t>(sum);
    }
    return packet;
}

std::optional<TEchoReplyIds> ParseEchoReply(std::span<const uint8_t> data, bool v6, bool withIpHeader) {
    if (withIpHeader && !v6) {
        if (data.size() < 20 || (data[0] >> 4) != 4) return std::nullopt;
        // The low nibble counts 32-bit words: 0x45 gives 5 * 4 = 20 bytes, and options make it
        // longer.
        const size_t headerLen = static_cast<size_t>(data[0] & 0x0F) * 4;
        if (headerLen < 20 || headerLen > data.size() || data[9] != 1 /* ICMP */) return std::nullopt;
        data = data.subspan(headerLen);
    }
    if (data.size() < kIcmpHeaderLen) return std::nullopt;
    if (data[0] != (v6 ? kEchoReplyV6 : kEchoReplyV4) || data[1] != 0) return std::nullopt;
    if (!v6 && InternetChecksum(data) != 0) return std::nullopt;
    return TEchoReplyIds{Read16(data, 4), Read16(data, 6)};
}

}  // namespace quenvail::net
