#pragma once
// Number text that never depends on the process locale: "." is always the decimal point,
// whatever locale the GUI toolkit sets later. Built on std::to_chars / std::from_chars.
//
// Float text forms (FloatToStr and Format's %g):
//   - digits are the shortest that read back to the same double (FloatToStr) or the
//     requested number of significant digits (%g), trailing zeros removed;
//   - fixed notation when the value has at most 15 (resp. precision) digits before the
//     point and is at least 0.0001 in magnitude: 1.5 -> "1.5", 100.0 -> "100",
//     0.0001 -> "0.0001";
//   - scientific otherwise, with an upper-case "E", a "-" only for negative exponents and
//     no leading zeros in the exponent: 1e20 -> "1E20", 1.5e-7 -> "1.5E-7";
//   - zero is "0" (the sign of a negative zero is not written); infinities and NaN are
//     "INF", "-INF" and "NAN".

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace quenvail::rtl {

// The integer types the library formats as numbers: every integral type except bool and
// the character types (a char is text; cast it when its code is wanted).
template <class T>
concept RtlInteger = std::integral<T> && !std::same_as<std::remove_cv_t<T>, bool> &&
                     !std::same_as<std::remove_cv_t<T>, char> && !std::same_as<std::remove_cv_t<T>, wchar_t> &&
                     !std::same_as<std::remove_cv_t<T>, char8_t> &&
                     !std::same_as<std::remove_cv_t<T>, char16_t> && !std::same_as<std::remove_cv_t<T>, char32_t>;

std::string IntToStr(int64_t value);
std::string IntToStr(uint64_t value);
template <RtlInteger T>
std::string IntToStr(T value) {
    if constexpr (std::is_signed_v<T>)
        return IntToStr(static_cast<int64_t>(value));
    else
        return IntToStr(static_cast<uint64_t>(value));
}

// Upper-case hexadecimal with at least `digits` digits (zero-padded). A negative value is
// written as its two's complement in the argument's own width: IntToHex(int32_t(-1), 0)
// is "FFFFFFFF", IntToHex(int64_t(-1), 0) sixteen F's.
std::string IntToHex(int64_t value, int digits);
std::string IntToHex(uint64_t value, int digits);
template <RtlInteger T>
std::string IntToHex(T value, int digits) {
    return IntToHex(static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(value)), digits);
}

// Shortest round-trip text of the value in the form described at the top of this file.
std::string FloatToStr(double value);

// Accepts an optional sign, decimal digits with an optional "." and an optional exponent
// ("e" or "E", optional sign, digits). No white space, no "," and no other characters;
// values beyond the range of a double (overflow or underflow to zero), infinities and
// NaN are refused.
[[nodiscard]] bool TryStrToFloat(std::string_view text, double& value);
// As TryStrToFloat; failure raises EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view text);

// Building blocks shared with Format: each appends to `out`.
namespace numtext {

// Decimal digits of a magnitude, zero-padded to `minDigits`, after a "-" when negative.
void AppendDecimal(std::string& out, uint64_t magnitude, bool negative, int minDigits);
// Upper-case hexadecimal digits, zero-padded to `minDigits`.
void AppendHex(std::string& out, uint64_t value, int minDigits);

enum class FixedStyle : uint8_t {
    Plain,      // -1234.50
    Thousands,  // -1,234.50
    Money,      // -$1,234.50
};
// Fixed notation with `decimals` digits after the point (none and no point when 0).
void AppendFixed(std::string& out, double value, int decimals, FixedStyle style);
void AppendFixed(std::string& out, long double value, int decimals, FixedStyle style);
// Scientific notation with `digits` significant digits (at least 1): "-1.2345E+003", the
// exponent signed and at least three digits long.
void AppendScientific(std::string& out, double value, int digits);
void AppendScientific(std::string& out, long double value, int digits);
// The general form described at the top of this file with `digits` significant digits;
// for a double, digits 0 means the shortest round-trip digits.
void AppendGeneral(std::string& out, double value, int digits);
void AppendGeneral(std::string& out, long double value, int digits);

}  // namespace numtext

}  // namespace quenvail::rtl
