#pragma once
// Echo messages for the echo tests: the reply a peer gives to a request, and a short text
// of any ICMP datagram for a failure message.

#include "net/system/NetUtil.Icmp.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace quenvail::net::testing {

// The echo reply to a request, as a peer answers it: same identifier, sequence and payload.
// The IPv4 checksum is computed again; the IPv6 one is the kernel's.
inline std::vector<uint8_t> EchoReplyOf(std::vector<uint8_t> request, bool v6) {
    request[0] = v6 ? 129 : 0;
    if (!v6) {
        request[2] = request[3] = 0;
        const uint16_t sum = InternetChecksum(request);
        request[2] = static_cast<uint8_t>(sum >> 8);
        request[3] = static_cast<uint8_t>(sum);
    }
    return request;
}

// The ICMP message in a datagram of a raw ICMP socket: an IPv4 one starts with the IP
// header (its length in the low half of the first byte).
inline std::span<const uint8_t> IcmpPart(std::span<const uint8_t> datagram, bool v6) {
    if (v6 || datagram.empty()) return datagram;
    return datagram.subspan(std::min<size_t>(datagram.size(), static_cast<size_t>(datagram[0] & 0x0F) * 4));
}

// "type 8 code 0 id 0x2323 seq 7" for a datagram of a raw ICMP socket, or what little of it
// there is.
inline std::string IcmpDatagramText(std::span<const uint8_t> datagram, bool v6) {
    const std::span<const uint8_t> icmp = IcmpPart(datagram, v6);
    if (icmp.size() < 8) return std::to_string(icmp.size()) + " bytes of ICMP";
    char text[64];
    std::snprintf(text, sizeof text, "type %u code %u id 0x%04x seq %u", icmp[0], icmp[1], icmp[4] << 8 | icmp[5],
                  icmp[6] << 8 | icmp[7]);
    return text;
}

}  // namespace quenvail::net::testing
