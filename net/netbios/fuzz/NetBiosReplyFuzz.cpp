// Node status replies come from any host on the LAN: parsing must never read past the
// datagram, and a parsed table must fit in it.
#include "net/netbios/Wirelo.NetBios.Protocol.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <vector>

using namespace quenvail::net;

QUENVAIL_FUZZ_TARGET(NetBiosReplyFuzz) {
    // An exact-size copy so that a read past the end is caught.
    const std::vector<uint8_t> copy(data, data + size);
    TWireloNetBiosReply reply;
    const uint16_t expected = size >= 2 ? static_cast<uint16_t>((data[0] << 8) | data[1]) : 0;
    const TNetBiosParseResult result = ParseNodeStatus(copy.data(), copy.size(), expected, reply);
    if (result.Kind() > TNetBiosStatus::Negative || result == TNetBiosStatus::NoReply) std::abort();
    if (!result && (result.Text().empty() || result.Offset() > size)) std::abort();
    if (result == TNetBiosStatus::Succeeded) {
        if (reply.Entries.empty() || 57 + 18 * reply.Entries.size() > size) std::abort();
        const std::string name = NetBiosMachineName(reply.Entries);
        if (name.size() > 15) std::abort();
    } else if (!reply.Entries.empty()) {
        std::abort();
    }
    return 0;
}
