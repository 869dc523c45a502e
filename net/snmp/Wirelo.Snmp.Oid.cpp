// Object identifiers: dotted text to BER content bytes and back.

#include "net/snmp/Wirelo.Snmp.Protocol.h"

namespace quenvail::net {

namespace {

// At most 128 arcs, the limit on an OID value's sub-identifiers of RFC 2578; the decoder
// keeps to the same count so that every OID it reads has a valid text.
constexpr size_t kMaxArcs = 128;
constexpr uint64_t kMaxArc = 0xFFFFFFFFu;

void AppendBase128(TSnmpBytes& out, uint32_t value) {
    uint8_t groups[5];
    size_t n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n-- > 1) out.push_back(static_cast<uint8_t>(groups[n] | 0x80));
    out.push_back(groups[0]);
}

}  // namespace

bool OidTextToBytes(const std::string& text, TSnmpBytes& bytes) {
    bytes.clear();
    size_t i = (!text.empty() && text[0] == '.') ? 1 : 0;
    uint32_t arcs[kMaxArcs];
    size_t count = 0;
    while (true) {
        // One arc: at least one digit, value at most 2^32 - 1.
        uint64_t value = 0;
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<uint64_t>(text[i] - '0');
            if (value > kMaxArc) return false;
            ++i;
        }
        if (i == start || count == kMaxArcs) return false;
        arcs[count++] = static_cast<uint32_t>(value);
        if (i == text.size()) break;
        if (text[i] != '.') return false;
        ++i;  // a dot must be followed by another arc
    }
    if (count < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40)) return false;
    // The first two arcs share one sub-identifier, which must stay below 2^32 as the
    // decoder reads no wider one.
    const uint64_t first = uint64_t{40} * arcs[0] + arcs[1];
    if (first > kMaxArc) return false;
    AppendBase128(bytes, static_cast<uint32_t>(first));
    for (size_t k = 2; k < count; ++k) AppendBase128(bytes, arcs[k]);
    return true;
}

bool OidBytesToText(std::span<const uint8_t> bytes, std::string& text) {
    text.clear();
    if (bytes.empty()) return false;
    std::string out;
    size_t i = 0;
    size_t subIds = 0;
    while (i < bytes.size()) {
        if (bytes[i] == 0x80 || ++subIds > kMaxArcs - 1) return false;
        uint64_t value = 0;
        size_t n = 0;
        while (true) {
            if (i == bytes.size() || n == 5) return false;
            const uint8_t b = bytes[i++];
            ++n;
            value = value << 7 | (b & 0x7Fu);
            if ((b & 0x80) == 0) break;
        }
        if (value > kMaxArc) return false;
        if (subIds == 1) {
            if (value < 40)
                out = "0." + std::to_string(value);
            else if (value < 80)
                out = "1." + std::to_string(value - 40);
            else
                out = "2." + std::to_string(value - 80);
        } else {
            out += '.';
            out += std::to_string(value);
        }
    }
    text = std::move(out);
    return true;
}

}  // namespace quenvail::net
