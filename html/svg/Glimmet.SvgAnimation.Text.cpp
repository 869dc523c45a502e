// Writing animated values back as attribute text, with "." as decimal point whatever the locale.
// Texts are appended to the caller's buffer, which sampling reuses from one time to the next.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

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

// Exact, but slow: the decimal conversion of the whole binary value.
TDecimal SplitDecimalExactly(double magnitude) {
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

// Powers of ten that doubles hold exactly, for scaling the magnitudes numbers are clamped to.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                        1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
constexpr int kLowestScaledExponent = -9;   // 1e-9 and below are written 0
constexpr double kLowestNineDigits = 1e8;
constexpr double kNineDigitsEnd = 1e9;
// Scaling is one rounding off, at most about 1.2e-7 on a nine-digit integer: further than
// this from half-way, the nearest integer is the correctly rounded one.
constexpr double kRoundingMargin = 1e-6;

// The powers of ten from 1e-8 up to the clamp: how many lie at or below a magnitude of at
// least 1e-9 is its decimal exponent plus 9 (maybe one off next to a power of ten).
constexpr double kExponentSteps[] = {1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3,
                                     1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

int EstimateExponent(double magnitude) {
    const auto above = std::upper_bound(std::begin(kExponentSteps), std::end(kExponentSteps), magnitude);
    return kLowestScaledExponent + static_cast<int>(above - std::begin(kExponentSteps));
}

// The nine significant digits by scaling to a nine-digit integer; false where that scaling
// cannot settle the rounding (near half-way, next to a power of ten, outside the clamp).
bool SplitDecimalQuickly(double magnitude, TDecimal& decimal) {
    if (!(magnitude >= 1e-9 && magnitude <= kMaxAnimNumber)) return false;
    const int exponent = EstimateExponent(magnitude);
    const int shift = kSignificantDigits - 1 - exponent;  // -7 .. 17
    const double scaled =
        shift >= 0 ? magnitude * kExactPowersOfTen[shift] : magnitude / kExactPowersOfTen[-shift];
    if (scaled < kLowestNineDigits || scaled >= kNineDigitsEnd) return false;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < kRoundingMargin) return false;
    uint32_t digits = static_cast<uint32_t>(whole) + (fraction > 0.5 ? 1 : 0);
    decimal.exponent = exponent;
    if (digits == static_cast<uint32_t>(kNineDigitsEnd)) {  // rounded up to the next power of ten
        digits /= 10;
        ++decimal.exponent;
    }
    // 1e8 <= digits < 1e9: exactly nine characters.
    (void)std::to_chars(decimal.digits, decimal.digits + kSignificantDigits, digits);
    decimal.count = kSignificantDigits;
    while (decimal.count > 1 && decimal.digits[decimal.count - 1] == '0') --decimal.count;
    return true;
}

// The digits of |x| rounded to nine significant ones, as the scientific conversion gives them.
TDecimal SplitDecimal(double magnitude) {
    TDecimal decimal;
    if (SplitDecimalQuickly(magnitude, decimal)) return decimal;
    return SplitDecimalExactly(magnitude);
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
    // Written into a local buffer first: one append instead of one per character.
    char text[32];  // at most "-0.0000" and nine digits
    char* at = text;
    const auto put = [&](const char* from, int count) { at = std::copy(from, from + count, at); };
    if (x < 0) *at++ = '-';
    if (d.exponent < kLowestPlainExponent || d.exponent > kHighestPlainExponent) {
        *at++ = d.digits[0];
        if (d.count > 1) {
            *at++ = '.';
            put(d.digits + 1, d.count - 1);
        }
        *at++ = 'E';
        at = std::to_chars(at, text + sizeof text, d.exponent).ptr;
    } else if (d.exponent < 0) {
        *at++ = '0';
        *at++ = '.';
        at = std::fill_n(at, -d.exponent - 1, '0');
        put(d.digits, d.count);
    } else {
        const int whole = d.exponent + 1;
        if (d.count <= whole) {
            put(d.digits, d.count);
            at = std::fill_n(at, whole - d.count, '0');
        } else {
            put(d.digits, whole);
            *at++ = '.';
            put(d.digits + whole, d.count - whole);
        }
    }
    out.append(text, at);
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
