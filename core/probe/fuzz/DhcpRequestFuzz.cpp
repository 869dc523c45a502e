// Datagrams on port 67 come from any host on the LAN: parsing must never read past the
// datagram, and an accepted request must name a client that the datagram really holds.
#include "core/probe/Core.DHCP.h"
#include "tests/fuzz/FuzzTarget.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace quenvail::core;
using namespace quenvail::net;

QUENVAIL_FUZZ_TARGET(DhcpRequestFuzz) {
    // An exact-size copy so that a read past the end is caught.
    const std::vector<uint8_t> copy(data, data + size);
    TDhcpRequest request;
    const TDhcpParseResult result = ParseDhcpRequest(copy, request);
    if (!result) {
        if (result.Kind() > TDhcpParseKind::NoClient || result.Text().empty() || result.Offset() > size) std::abort();
        return 0;
    }
    // A request is at least the fixed header and the cookie, from an Ethernet client.
    if (size < 240 || data[0] != 1 || data[1] != 1) std::abort();
    if (request.Addr.AddrType != TAddrType::atIPv4 || request.Addr.V4 == 0 || request.MAC == ZeroHWAddr) std::abort();
    // The MAC is the first min(hlen, 6) bytes of chaddr, the rest zero.
    const size_t taken = std::min<size_t>(data[2], 6);
    for (size_t i = 0; i < 6; ++i)
        if (request.MAC.Bytes[i] != (i < taken ? data[28 + i] : 0)) std::abort();
    return 0;
}
