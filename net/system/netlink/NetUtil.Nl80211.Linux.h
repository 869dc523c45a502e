#pragma once
// What the wireless configuration interface (nl80211 over generic netlink) says about the
// interfaces: which are wireless, and the name of the network each is on. No answer (no
// wireless support in the kernel, no permission, a malformed reply) means "none"; nothing
// here throws.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace quenvail::net {

// Interface indexes of the wireless interfaces; empty when there are none or they cannot be read.
std::set<uint32_t> WirelessInterfaces() noexcept;

// The raw network name (SSID) of the interface; empty when it is on none or it cannot be read.
std::string ReadRawSsid(uint32_t ifIndex) noexcept;

// A network name as text: valid UTF-8 is kept, every byte that is not part of a valid
// sequence and every control character becomes U+FFFD (an SSID is 0..32 arbitrary bytes).
std::string SsidToText(std::string_view raw);

}  // namespace quenvail::net
