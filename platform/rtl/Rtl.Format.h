#pragma once
// Format: the run-time library's message formatter, checked against the argument types.
//
//   "%" [index ":"] ["-"] [width] ["." precision] type
//
// Index, width and precision are decimal numbers or "*" (taken from the next argument,
// which must be a non-negative integer). "%1:s" takes argument 1 (0-based); the following
// specifiers without an index go on from the one after it. "-" left-aligns in the width
// (right-aligned by default, padded with spaces). Width and precision of at most 1048576.
// Type letters may be written in either case; "%%" is a percent sign.
//
//   d  signed decimal; precision = minimum digits, zero-padded after the sign
//   u  unsigned decimal; a negative argument is the two's complement in its own width
//      (int32_t -1 -> 4294967295)
//   x  upper-case hexadecimal, two's complement as for u; precision = minimum digits
//   s  text: std::string, std::string_view, C strings (null = empty), char; precision =
//      maximum characters. Width and precision count UTF-8 characters, not bytes.
//   f  fixed, precision = decimals (default 2)                 1234.5   -> "1234.50"
//   e  scientific, precision = significant digits (default 15), exponent signed and at
//      least three digits                                     1234.5   -> "1.23450000000000E+003"
//   g  general, precision = significant digits (default 15), the form of FloatToStr
//      (see Rtl.NumText.h)                                    1234.5   -> "1234.5"
//   n  as f with thousands separators                         1234567.891 -> "1,234,567.89"
//   m  money: "$", thousands separators, precision decimals (default 2); "-$1.00"
//   p  a pointer as 16 upper-case hexadecimal digits
//
// Floats are rounded from their exact binary value, ties to even ("%.0f" of 2.5 is "2");
// a value that rounds to zero has no sign; infinities and NaN are "INF", "-INF", "NAN".
//
// Integers are every integral type of 8 to 64 bits except bool and the character types;
// floats are float, double and long double; pointers are object pointers other than C
// strings, and nullptr. Other argument types (bool, enums, ...) do not compile. Numbers
// never depend on the process locale.
//
// A type letter that does not fit its argument, or a malformed specifier, raises
// EConvertError "Format '<format>' invalid or incompatible with argument"; a specifier
// without an argument raises EConvertError "No argument for format '<format>'".
// Arguments left over are ignored.

#include "platform/rtl/Rtl.NumText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace quenvail::rtl {

namespace format {

enum class ArgKind : uint8_t { Integer, Float, LongFloat, Text, Pointer };

// One argument, reduced to what the formatter needs.
struct FormatArg {
    ArgKind kind = ArgKind::Integer;
    uint8_t bits = 0;        // integers: 8, 16, 32 or 64
    bool isSigned = false;   // integers
    union {
        uint64_t integer = 0;  // integers (sign-extended when signed), pointer addresses
        double real;           // Float
    };
    long double longReal = 0;  // LongFloat (kept out of the union: its ABI differs between compilers)
    std::string_view text;     // Text
};

template <class T>
inline constexpr bool kIsCString = std::is_same_v<T, const char*> || std::is_same_v<T, char*>;

template <class T>
inline constexpr bool kIsCharArray = std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>;

template <class T>
inline constexpr bool kIsObjectPointer =
    (std::is_pointer_v<T> && !std::is_function_v<std::remove_pointer_t<T>> && !kIsCString<T>) ||
    std::is_same_v<T, std::nullptr_t>;

template <class T>
concept FormatArgument = RtlInteger<T> || std::is_floating_point_v<T> || std::is_same_v<T, char> ||
                         kIsCString<T> || kIsCharArray<T> || kIsObjectPointer<T> ||
                         (std::is_class_v<T> && std::is_convertible_v<const T&, std::string_view>);

template <class T>
FormatArg MakeFormatArg(const T& value) {
    FormatArg a;
    if constexpr (RtlInteger<T>) {
        a.kind = ArgKind::Integer;
        a.bits = static_cast<uint8_t>(sizeof(T) * 8);
        a.isSigned = std::is_signed_v<T>;
        if constexpr (std::is_signed_v<T>)
            a.integer = static_cast<uint64_t>(static_cast<int64_t>(value));
        else
            a.integer = static_cast<uint64_t>(value);
    } else if constexpr (std::is_same_v<T, long double>) {
        a.kind = ArgKind::LongFloat;
        a.longReal = value;
    } else if constexpr (std::is_floating_point_v<T>) {
        a.kind = ArgKind::Float;
        a.real = static_cast<double>(value);
    } else if constexpr (std::is_same_v<T, char>) {
        a.kind = ArgKind::Text;
        a.text = std::string_view(&value, 1);
    } else if constexpr (kIsCString<T>) {
        a.kind = ArgKind::Text;
        if (value != nullptr) a.text = std::string_view(value);
    } else if constexpr (kIsCharArray<T>) {
        a.kind = ArgKind::Text;
        a.text = std::string_view(value, ::strnlen(value, std::extent_v<T>));
    } else if constexpr (kIsObjectPointer<T>) {
        a.kind = ArgKind::Pointer;
        a.integer = reinterpret_cast<uintptr_t>(static_cast<const volatile void*>(value));
    } else {
        a.kind = ArgKind::Text;
        a.text = static_cast<std::string_view>(value);
    }
    return a;
}

std::string FormatArgs(std::string_view fmt, const FormatArg* args, size_t count);

}  // namespace format

template <class... Args>
std::string Format(std::string_view fmt, const Args&... args) {
    static_assert((format::FormatArgument<Args> && ...),
                  "Format takes integers (not bool, not enums), floats, text and pointers");
    if constexpr (sizeof...(Args) == 0) {
        return format::FormatArgs(fmt, nullptr, 0);
    } else {
        const format::FormatArg packed[] = {format::MakeFormatArg(args)...};
        return format::FormatArgs(fmt, packed, sizeof...(Args));
    }
}

}  // namespace quenvail::rtl
