// Writing animated values back as attribute text, with "." as decimal point whatever the locale.
// Texts are appended to the caller's buffer, which sampling reuses from one time to the next.

#include <charconv>
#include <cmath>

#include "html/svg/Glimmet.SvgAnimation.Values.h"

namespace quenvail::html {

namespace {

constexpr int kSignificantDigits = 9;
constexpr int kLowestPlainExponent = -5;
constexpr int kHighestPlainExponent = 8;

// The significant digits of |x| > 0 (trailing zeros dropped) and the decimal exponent.
struct TDecimal {
    char digits[kSignificantDigits];
    int count = 0;
    int exponent = 0;
};

TDecimal SplitDecimal(double magnitude) {
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific,
                                      kSignificantDigits - 1);
    TDecimal decimal;
    const char* at = buffer;  // d.dddddddde±XX
    for (; at < result.ptr && *at != 'e'; ++at)
        if (*at != '.') decimal.digits[decimal.count++] = *at;
    while (decimal.count > 1 && decimal.digits[decimal.count - 1] == '0') --decimal.count;
    ++at;  // past the "e"
    if (at < result.ptr && *at == '+') ++at;  // from_chars takes no plus sign
    (void)std::from_chars(at, result.ptr, decimal.exponent);
    return decimal;
}

void AppendInt(std::string& out, int value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

void AppendAnimNumber(std::string& out, double x) {
    x = ClampAnimNumber(x);
    if (std::fabs(x) < 1e-9) {
        out += '0';
        return;
    }
    const TDecimal d = SplitDecimal(std::fabs(x));
    const std::string_view digits(d.digits, static_cast<size_t>(d.count));
    if (x < 0) out += '-';
    if (d.exponent < kLowestPlainExponent || d.exponent > kHighestPlainExponent) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        AppendInt(out, d.exponent);
    } else if (d.exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-d.exponent - 1), '0');
        out += digits;
    } else {
        const size_t whole = static_cast<size_t>(d.exponent) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
        } else {
            out += digits.substr(0, whole);
            out += '.';
            out += digits.substr(whole);
        }
    }
}

std::string FormatAnimNumber(double x) {
    std::string out;
    AppendAnimNumber(out, x);
    return out;
}

void AppendAnimValueText(std::string& out, const TGlimmetSvgAnimValue& value, TGlimmetSvgValueKind kind) {
    switch (kind) {
        case TGlimmetSvgValueKind::Numbers:
            for (size_t i = 0; i < value.Numbers.size(); ++i) {
                if (i > 0) out += ' ';
                AppendAnimNumber(out, value.Numbers[i]);
                out += value.Unit;
            }
            return;
        case TGlimmetSvgValueKind::Color:
            out += "rgba(";
            AppendInt(out, value.Color.red);
            out += ',';
            AppendInt(out, value.Color.green);
            out += ',';
            AppendInt(out, value.Color.blue);
            out += ',';
            AppendAnimNumber(out, value.Color.alpha / 255.0);
            out += ')';
            return;
        case TGlimmetSvgValueKind::Text:
            out += value.Text;
            return;
    }
}

std::string AnimValueToText(const TGlimmetSvgAnimValue& value, TGlimmetSvgValueKind kind) {
    std::string out;
    AppendAnimValueText(out, value, kind);
    return out;
}

}  // namespace quenvail::html
