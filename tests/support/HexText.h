#pragma once
// The bytes of a hexadecimal text, as oracles print them (python's bytes.hex()): the
// counterpart of rtl::HexLower for reading answers back. Either case of digit is taken; an
// odd length or a character that is no digit is a mistake in the test and throws
// std::invalid_argument.

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/rtl/Rtl.Text.h"

namespace quenvail::testsupport {

inline std::string BytesFromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) throw std::invalid_argument("hexadecimal text of odd length: " + std::string(hex));
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = rtl::HexDigitValue(hex[i]), low = rtl::HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) throw std::invalid_argument("not a hexadecimal text: " + std::string(hex));
        bytes.push_back(static_cast<char>(high << 4 | low));
    }
    return bytes;
}

}  // namespace quenvail::testsupport
