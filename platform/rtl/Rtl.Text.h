#pragma once
// Text comparisons that ignore ASCII case, as protocol keywords, schemes and setting
// values are compared (never used for user-visible text in other scripts), and the value
// of a hexadecimal digit.

#include <string_view>

namespace quenvail::rtl {

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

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

}  // namespace quenvail::rtl
