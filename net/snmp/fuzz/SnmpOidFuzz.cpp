// OID bytes to text and back must give the same bytes; the input read as text either is
// refused or survives text -> bytes -> text -> bytes unchanged.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/snmp/Wirelo.Snmp.Protocol.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace quenvail::net;

QUENVAIL_FUZZ_TARGET(SnmpOidFuzz) {
    const std::span<const uint8_t> bytes(data, size);
    std::string text;
    TSnmpBytes back;
    if (OidBytesToText(bytes, text)) {
        if (!OidTextToBytes(text, back) || !std::equal(back.begin(), back.end(), bytes.begin(), bytes.end())) abort();
    } else if (!text.empty()) {
        abort();
    }

    const std::string input(reinterpret_cast<const char*>(data), size);
    TSnmpBytes first;
    if (!OidTextToBytes(input, first)) return 0;
    std::string normal;
    if (!OidBytesToText(first, normal) || !OidTextToBytes(normal, back) || back != first) abort();
    return 0;
}
