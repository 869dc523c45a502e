#pragma once
// The numbers of SNMP values: the content bytes of an INTEGER, a counter or TimeTicks.

#include <cstdint>
#include <span>

namespace quenvail::net {

struct TSnmpNumber {
    uint64_t Unsigned = 0;  // the bytes big-endian
    int64_t Signed = 0;     // the same, sign-extended from the first byte
    bool Wide = false;      // 9 bytes: a leading 0 before 8 bytes; Signed is then not meaningful
};

// 1 to 8 content bytes, or 9 whose first is 0 (an unsigned 64-bit value with its top bit
// set); false for any other width.
[[nodiscard]] inline bool ReadSnmpNumber(std::span<const uint8_t> bytes, TSnmpNumber& number) {
    if (bytes.empty() || bytes.size() > 9 || (bytes.size() == 9 && bytes[0] != 0)) return false;
    uint64_t v = 0;
    for (uint8_t b : bytes) v = v << 8 | b;
    number.Unsigned = v;
    number.Wide = bytes.size() == 9;
    if (!number.Wide && (bytes[0] & 0x80) != 0 && bytes.size() < 8) v |= ~uint64_t{0} << (8 * bytes.size());
    number.Signed = static_cast<int64_t>(v);
    return true;
}

}  // namespace quenvail::net
