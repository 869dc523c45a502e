// Writing animated values back as attribute text, with "." as decimal point whatever the locale.

#include <charconv>
#include <cmath>

#include "html/svg/Glimmet.SvgAnimation.Values.h"
#include "platform/rtl/Rtl.NumText.h"

namespace quenvail::html {

namespace {

constexpr int kSignificantDigits = 9;
constexpr int kLowestPlainExponent = -5;
constexpr int kHighestPlainExponent = 8;

// The significant digits (trailing zeros dropped) and the decimal exponent of |x| > 0.
void SplitDecimal(double magnitude, std::string& digits, int& exponent) {
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific,
                                      kSignificantDigits - 1);
    const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));  // d.dddddddde±XX
    const size_t e = text.find('e');
    digits.clear();
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string_view power = text.substr(e + 1);
    if (power.front() == '+') power.remove_prefix(1);  // from_chars takes no plus sign
    exponent = 0;
    (void)std::from_chars(power.data(), power.data() + power.size(), exponent);
}

}  // namespace

std::string FormatAnimNumber(double x) {
    x = ClampAnimNumber(x);
    if (std::fabs(x) < 1e-9) return "0";
    std::string digits;
    int exponent = 0;
    SplitDecimal(std::fabs(x), digits, exponent);
    std::string out = x < 0 ? "-" : "";
    if (exponent < kLowestPlainExponent || exponent > kHighestPlainExponent) {
        out += digits[0];
        if (digits.size() > 1) out += '.' + digits.substr(1);
        out += 'E' + rtl::IntToStr(exponent);
    } else if (exponent < 0) {
        out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else {
        const size_t whole = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits + std::string(whole - digits.size(), '0');
        } else {
            out += digits.substr(0, whole) + '.' + digits.substr(whole);
        }
    }
    return out;
}

std::string AnimValueToText(const TGlimmetSvgAnimValue& value, TGlimmetSvgValueKind kind) {
    switch (kind) {
        case TGlimmetSvgValueKind::Numbers: {
            std::string out;
            for (double number : value.Numbers) {
                if (!out.empty()) out += ' ';
                out += FormatAnimNumber(number) + value.Unit;
            }
            return out;
        }
        case TGlimmetSvgValueKind::Color:
            return "rgba(" + rtl::IntToStr(value.Color.red) + ',' + rtl::IntToStr(value.Color.green) + ',' +
                   rtl::IntToStr(value.Color.blue) + ',' + FormatAnimNumber(value.Color.alpha / 255.0) + ')';
        case TGlimmetSvgValueKind::Text:
            return value.Text;
    }
    return value.Text;
}

}  // namespace quenvail::html
