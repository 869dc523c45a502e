#pragma once
// ICMP and ICMPv6 echo messages: building a request and recognising a reply in a received
// datagram (which may be anything: another process's echo, an error message, garbage).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quenvail::net {

// The 32 payload bytes every echo request carries.
inline constexpr std::string_view EchoPayload = "abcdefghijklmnopqrstuvwabcdefghi";

// An echo request (type 8, or 128 for IPv6; code 0) with the payload. The IPv4 checksum
// is filled in; the IPv6 one is left 0, the kernel computes it over the pseudo-header.
std::vector<uint8_t> BuildEchoRequest(bool v6, uint16_t id, uint16_t seq);

// The Internet checksum (RFC 1071) of the bytes.
uint16_t InternetChecksum(std::span<const uint8_t> data);

struct TEchoReplyIds {
    uint16_t Id = 0;
    uint16_t Seq = 0;
};

// The identifier and sequence of an echo reply (type 0, or 129 for IPv6; code 0), or
// nothing for any other datagram. withIpHeader: the datagram starts with the IPv4 header,
// as on a raw IPv4 socket. IPv4 replies must carry a correct checksum.
[[nodiscard]] std::optional<TEchoReplyIds> ParseEchoReply(std::span<const uint8_t> data, bool v6, bool withIpHeader);

}  // namespace quenvail::net
