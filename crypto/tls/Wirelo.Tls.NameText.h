#pragma once
// The spelling rules that host-name matching and name constraints share: DNS names compare
// in ASCII lower case with one trailing dot dropped.

#include <algorithm>
#include <string>
#include <string_view>

namespace quenvail::crypto::tls {

inline std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

inline std::string_view DropTrailingDot(std::string_view name) {
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    return name;
}

// The name as it is compared: lower case, without its trailing dot.
inline std::string ComparableName(std::string_view name) { return AsciiLower(DropTrailingDot(name)); }

}  // namespace quenvail::crypto::tls
