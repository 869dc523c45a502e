#pragma once
// One DHCP request as the listener reads it from a datagram received on port 67: the
// client it names (the address it asks for and its MAC), or why it names none.

#include <cstdint>
#include <span>

#include "net/addr/NetUtil.h"
#include "platform/rtl/Rtl.ParseResult.h"

namespace quenvail::core {

// The client a DHCP request names: the address it asks for and its MAC.
struct TDhcpRequest {
    net::TIPAddr Addr{};  // IPv4
    net::THWAddr MAC{};
};

// Why a datagram is not a request worth confirming.
enum class TDhcpParseKind : uint8_t {
    Ok = 0,
    Truncated = 1,       // shorter than the fixed header and the cookie, or an option runs past the end
    NotBootRequest = 2,  // op is not BOOTREQUEST or htype is not Ethernet
    NoCookie = 3,        // the DHCP magic cookie is missing
    BadOption = 4,       // the message type, the requested address or the overload has the wrong form
    NotRequest = 5,      // a message type other than DHCPREQUEST (a discover, an inform...)
    NoClient = 6,        // the address is 0.0.0.0 or the MAC is all zero
};
using TDhcpParseResult = rtl::TParseResultOf<TDhcpParseKind>;

// Reads a datagram received on port 67 (RFC 2131 layout). Only the bytes given are read;
// hlen is clamped to 6 and the rest of the MAC is zero; the requested-address option
// replaces ciaddr; a message without a type option is taken as a request. When the
// options field carries the overload option (RFC 2132, 9.3), the file field and then the
// sname field are read for options too, as it says. Request is set only on success.
TDhcpParseResult ParseDhcpRequest(std::span<const uint8_t> datagram, TDhcpRequest& request);

}  // namespace quenvail::core
