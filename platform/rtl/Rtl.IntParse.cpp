/*
 * Parses integers in two steps. ParseMagnitude reads sign, radix and digits into an unsigned
 * 64-bit magnitude, and the Try functions then test it against the range of their type. They write
 * the result only on success, and the StrTo functions turn a failure into an EConvertError that
 * quotes the text.
 */
#include "platform/rtl/Rtl.IntParse.h"

#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/rtl/Rtl.Text.h"

#include <limits>
#include <string>

namespace quenvail::rtl {
namespace {

struct ParsedMagnitude {
    bool negative = false;
    uint64_t magnitude = 0;
};

// Reads sign, radix prefix and digits; false on an empty, malformed or >64-bit magnitude.
bool ParseMagnitude(std::string_view text, ParsedMagnitude& out) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        out.negative = text[i] == '-';
        ++i;
    }
    unsigned radix = 10;
    if (i < text.size()) {
        const char c = text[i];
        if (c == '$' || c == 'x' || c == 'X') {
            radix = 16;
            ++i;
        } else if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            radix = 16;
            i += 2;
        } else if (c == '&') {
            radix = 8;
            ++i;
        } else if (c == '%') {
            radix = 2;
            ++i;
        }
    }
    // Refuses empty text and a bare sign or prefix such as "-", "$" or "0x".
    if (i >= text.size()) return false;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = HexDigitValue(text[i]);
        if (d < 0 || d >= static_cast<int>(radix)) return false;
        // Tested before multiplying, since unsigned overflow would wrap unnoticed. In decimal,
        // 1844674407370955161 may still take a 5, which gives the largest uint64_t, but not a 6.
        if (value > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(d)) / radix) return false;
        value = value * radix + static_cast<uint64_t>(d);
    }
    out.magnitude = value;
    return true;
}

[[noreturn]] void RaiseNotInteger(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace

bool TryStrToInt64(std::string_view text, int64_t& value) {
    ParsedMagnitude p;
    if (!ParseMagnitude(text, p)) return false;
    constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (p.negative) {
        // The negative range reaches one further, to 9223372036854775808. That magnitude does not
        // fit int64_t, so it is mapped to the minimum directly instead of being cast and negated.
        if (p.magnitude > kMaxPositive + 1) return false;
        value = p.magnitude == kMaxPositive + 1 ? std::numeric_limits<int64_t>::min()
                                                : -static_cast<int64_t>(p.magnitude);
    } else {
        // Hexadecimal gets no two's complement reading: "$FFFFFFFFFFFFFFFF" is refused here, not
        // read as -1.
        if (p.magnitude > kMaxPositive) return false;
        value = static_cast<int64_t>(p.magnitude);
    }
    return true;
}

bool TryStrToUInt64(std::string_view text, uint64_t& value) {
    ParsedMagnitude p;
    if (!ParseMagnitude(text, p)) return false;
    // "-0" is accepted as 0; other negative numbers are refused.
    if (p.negative && p.magnitude != 0) return false;
    value = p.magnitude;
    return true;
}

bool TryStrToInt(std::string_view text, int32_t& value) {
    int64_t v = 0;
    if (!TryStrToInt64(text, v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

int64_t StrToInt64(std::string_view text) {
    int64_t v = 0;
    if (!TryStrToInt64(text, v)) RaiseNotInteger(text);
    return v;
}

int32_t StrToInt(std::string_view text) {
    int32_t v = 0;
    if (!TryStrToInt(text, v)) RaiseNotInteger(text);
    return v;
}

}  // namespace quenvail::rtl
