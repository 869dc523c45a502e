// The engine's own reading of CSS number text. It is not the C library's conversion: the
// locale never changes it, and its limits keep every value finite and small enough for the
// single-precision fields that store it.

#include <cstdint>
#include <string_view>

#include "html/css/Glimmet.CssTokenizer.h"

namespace quenvail::html {

namespace {

constexpr int kMaxSignificantDigits = 18;
constexpr int kScaleLimit = 1000;
constexpr int kLargestScale = 30;
constexpr int kSmallestScale = -60;
constexpr double kLargestValue = 1e30;

// 10^0 to 10^60, each the double nearest to the exact power.
constexpr double kPowersOfTen[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31,
    1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38, 1e39, 1e40, 1e41, 1e42, 1e43, 1e44, 1e45, 1e46, 1e47,
    1e48, 1e49, 1e50, 1e51, 1e52, 1e53, 1e54, 1e55, 1e56, 1e57, 1e58, 1e59, 1e60};

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double CssStrToNumber(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    double sign = 1;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') sign = -1;
        ++i;
    }

    // The mantissa holds at most 18 significant digits, so it stays exact in 64 bits.
    uint64_t mantissa = 0;
    int significant = 0;
    int scale = 0;
    for (; i < n && IsDigit(text[i]); ++i) {
        if (significant < kMaxSignificantDigits) {
            mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - '0');
            if (mantissa > 0) ++significant;
        } else if (scale < kScaleLimit) {
            ++scale;
        }
    }
    if (i < n && text[i] == '.') {
        ++i;
        for (; i < n && IsDigit(text[i]); ++i) {
            if (significant < kMaxSignificantDigits && scale > -kScaleLimit) {
                mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - '0');
                if (mantissa > 0) ++significant;
                --scale;
            }
        }
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        int exponentSign = 1;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            if (text[i] == '-') exponentSign = -1;
            ++i;
        }
        int exponent = 0;
        for (; i < n && IsDigit(text[i]); ++i)
            if (exponent < kScaleLimit) exponent = exponent * 10 + (text[i] - '0');
        scale += exponentSign * exponent;
    }

    if (mantissa == 0 || scale < kSmallestScale) return 0;
    if (scale > kLargestScale) return sign * kLargestValue;
    const auto whole = static_cast<double>(mantissa);
    // Dividing by an exact-as-possible power keeps more of the value than multiplying by
    // the inexact negative power.
    double value = scale >= 0 ? whole * kPowersOfTen[scale] : whole / kPowersOfTen[-scale];
    if (value > kLargestValue) value = kLargestValue;
    return sign * value;
}

}  // namespace quenvail::html
