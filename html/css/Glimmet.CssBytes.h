#pragma once
// The byte classes of the quick readings of plain CSS text (declarations, selectors): ASCII
// only; any other byte ends or declines what is being read.

#include <array>
#include <cstdint>

namespace quenvail::html::cssbytes {

constexpr bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
constexpr bool IsNameStart(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
constexpr bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n'; }

// Looked up rather than tested range by range: names are most of a sheet's bytes.
inline constexpr std::array<bool, 256> kNameBytes = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c)
        table[c] = IsNameStart(static_cast<uint8_t>(c)) || IsDigit(static_cast<uint8_t>(c)) || c == '-';
    return table;
}();
constexpr bool IsNameByte(uint8_t c) { return kNameBytes[c]; }

}  // namespace quenvail::html::cssbytes
