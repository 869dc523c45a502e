#pragma once
// The text of a list marker or of a counter() value: a counter value written in the
// numbering of a list-style type. Bullet types are drawn as shapes elsewhere and, like
// every type without its own numbering here, come out as decimal.

#include <cstdint>
#include <span>
#include <string>

namespace quenvail::html {

// The list-style-type keyword list; a type is its 0-based index here.
inline constexpr const char* kListStyleTypeList =
    "none;circle;disc;square;armenian;cjk-ideographic;decimal;decimal-leading-zero;georgian;hebrew;hiragana;"
    "hiragana-iroha;katakana;katakana-iroha;lower-alpha;lower-greek;lower-latin;lower-roman;upper-alpha;"
    "upper-latin;upper-roman";

std::string FormatListCounter(int32_t value, uint8_t listStyleType);

// Bijective base-N numbering with the given letters (1 is the first letter, N + 1 two
// first letters); a value below 1 gives the empty text.
std::string FormatAlphabetic(int32_t value, std::span<const char> letters);
// The same with code points, each appended as UTF-8.
std::string FormatAlphabeticCodePoints(int32_t value, std::span<const uint32_t> letters);

// Each of these gives decimal for values outside its range (below 1; roman above 3999).
std::string FormatLowerAlpha(int32_t value);
std::string FormatUpperAlpha(int32_t value);
std::string FormatLowerGreek(int32_t value);
std::string FormatLowerRoman(int32_t value);
std::string FormatUpperRoman(int32_t value);

}  // namespace quenvail::html
