#pragma once
// Text comparisons that ignore ASCII case, as protocol keywords, schemes and setting
// values are compared (never used for user-visible text in other scripts), and the value
// of a hexadecimal digit; and the lower-case hexadecimal text of bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quenvail::rtl {

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

// True when text begins with prefix, ASCII letters compared without case.
inline bool StartsText(std::string_view prefix, std::string_view text) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
    return true;
}

// True when both texts are equal, ASCII letters compared without case.
inline bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsText(a, b); }

// 0..15 for 0-9, a-f and A-F; -1 for any other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two lower-case hexadecimal digits per byte, without separators.
inline std::string HexLower(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}
inline std::string HexLower(std::string_view bytes) {
    return HexLower(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace quenvail::rtl
