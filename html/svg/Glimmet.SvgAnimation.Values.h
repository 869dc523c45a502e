#pragma once
// The value texts of SVG animations: a strict number grammar with a fixed set of units (one
// unit per value), clock values, semicolon lists and begin/end time lists, and the writing of
// numbers and values back as attribute text. Every number stored or computed is clamped to
// ±1e15 with NaN and infinities made 0, so no attribute text ever holds one. Nothing here
// depends on the process locale.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.WebColor.h"

namespace quenvail::html {

using TGlimmetSvgNumberArray = std::vector<double>;
using TGlimmetSvgStringArray = std::vector<std::string>;

// Which fields of a value an animation uses.
enum class TGlimmetSvgValueKind : uint8_t { Numbers = 0, Color = 1, Text = 2 };

struct TGlimmetSvgAnimValue {
    TGlimmetSvgNumberArray Numbers;
    std::string Unit;                     // lower case, written after every number; empty for none
    TGlimmetWebColor Color = BlackColor;
    std::string Text;                     // the text the value was parsed from
};
using TGlimmetSvgAnimValueArray = std::vector<TGlimmetSvgAnimValue>;

inline constexpr size_t kMaxAnimNumberChars = 64;
inline constexpr size_t kMaxAnimValueNumbers = 4096;
inline constexpr size_t kMaxAnimListItems = 1024;
inline constexpr size_t kMaxAnimTimes = 16;
inline constexpr double kMaxAnimNumber = 1e15;
inline constexpr double kMaxClockSeconds = 10'000'000;

// NaN and infinities give 0; anything else is clamped to ±1e15.
[[nodiscard]] double ClampAnimNumber(double x);

// The length of the number token at pos (sign, digits, fraction, exponent), 0 when none.
[[nodiscard]] size_t ScanNumberToken(std::string_view text, size_t pos);

// One whole number token of at most 64 characters with an exponent of at most 4 characters
// after its "e"; no unit and no blanks.
[[nodiscard]] bool ParseAnimNumber(std::string_view text, double& value);

// "", "%", "px", "pt", "pc", "mm", "cm", "in", "em", "rem" or "deg" (lower case).
[[nodiscard]] bool IsAnimUnit(std::string_view lowerUnit);

// Numbers separated by blanks and commas, each with the same unit; 1 to 4096 numbers.
[[nodiscard]] bool ParseAnimNumbers(std::string_view text, TGlimmetSvgAnimValue& value);

// A timecount with an optional ms, min, h or s suffix, or a clock value h:m:s; "indefinite"
// gives +infinity. Magnitudes are capped at 10,000,000 s.
[[nodiscard]] bool ParseClockValue(std::string_view text, double& seconds);

// The trimmed pieces between ";" (inner empty pieces kept, a last empty one dropped); the
// empty list when there would be more than maxCount.
[[nodiscard]] TGlimmetSvgStringArray SplitSemicolonList(std::string_view text, size_t maxCount);

// The finite clock values of the list, ascending, the 16 smallest; false when none.
[[nodiscard]] bool ParseTimeList(std::string_view text, TGlimmetSvgNumberArray& times);

// 9 significant digits, plain decimal for decimal exponents -5..8, else mantissa "E" exponent
// (no "+", no leading zeros); magnitudes below 1e-9 are written 0.
[[nodiscard]] std::string FormatAnimNumber(double x);
void AppendAnimNumber(std::string& out, double x);

// Numbers with their unit separated by " ", "rgba(r,g,b,a)" for a colour, or the value's text.
[[nodiscard]] std::string AnimValueToText(const TGlimmetSvgAnimValue& value, TGlimmetSvgValueKind kind);
void AppendAnimValueText(std::string& out, const TGlimmetSvgAnimValue& value, TGlimmetSvgValueKind kind);

}  // namespace quenvail::html
