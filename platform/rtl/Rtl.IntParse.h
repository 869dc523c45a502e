#pragma once
// The run-time library's standard integer parser: an optional sign, then digits.
// A leading "$", "x", "X", "0x" or "0X" selects hexadecimal, "&" octal and "%" binary;
// otherwise the digits are decimal ("010" is ten). Nothing else may stand in the text:
// no white space, no trailing characters.

#include <cstdint>
#include <string_view>

namespace quenvail::rtl {

[[nodiscard]] bool TryStrToInt64(std::string_view text, int64_t& value);
[[nodiscard]] bool TryStrToUInt64(std::string_view text, uint64_t& value);
[[nodiscard]] bool TryStrToInt(std::string_view text, int32_t& value);

// As the Try forms; failure raises EConvertError "'<text>' is not a valid integer value".
int64_t StrToInt64(std::string_view text);
int32_t StrToInt(std::string_view text);

}  // namespace quenvail::rtl
