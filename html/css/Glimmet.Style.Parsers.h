#pragma once
// The property value parsers (unit Glimmet.Style): small parsers that turn one component
// value, or a short run of them, into a typed value. Each answers true with its result in
// the out-argument, or false leaving nothing else changed; none stores anything except the
// four-side stores, and none raises. Identifiers, function names and units compare ASCII
// case-insensitively. Numbers come from the tokenizer's own locale-free conversion.

#include <cstdint>
#include <string>
#include <string_view>

#include "html/base/Glimmet.CssLength.h"
#include "html/base/Glimmet.WebColor.h"
#include "html/css/Glimmet.CssTokenizer.h"
#include "html/css/Glimmet.Style.h"

namespace quenvail::html {

// Option flags of ParseCssLength.
inline constexpr int32_t kCssLengthDimension = 1;
inline constexpr int32_t kCssLengthPercent = 2;
inline constexpr int32_t kCssLengthNumber = 4;
inline constexpr int32_t kCssLengthInteger = 8;  // a number of CSS type integer; implies numbers
inline constexpr int32_t kCssLengthNonNegative = 16;
// The combinations the property tables use.
inline constexpr int32_t kCssLengthOrPercent = kCssLengthDimension | kCssLengthPercent;
inline constexpr int32_t kCssNonNegativeLength = kCssLengthDimension | kCssLengthNonNegative;
inline constexpr int32_t kCssNonNegativeLengthOrPercent = kCssLengthOrPercent | kCssLengthNonNegative;
// line-height: a non-negative length, percentage or bare number.
inline constexpr int32_t kCssLineHeightLength = kCssNonNegativeLengthOrPercent | kCssLengthNumber;

// The keywords of ParseCssPosition, in this order.
inline constexpr std::string_view kCssPositionKeywords = "left;right;top;bottom;center";
inline constexpr std::string_view kCssBorderWidthKeywords = "thin;medium;thick";
inline constexpr std::string_view kCssBorderStyleKeywords =
    "none;hidden;dotted;dashed;solid;double;groove;ridge;inset;outset";
inline constexpr std::string_view kCssFontWeightKeywords = "normal;bold;bolder;lighter";

// Token tests; names are given in lower case and compared ASCII case-insensitively.
bool IsIdent(const TGlimmetCssToken* value);
bool IsNumber(const TGlimmetCssToken* value);
bool IsFunction(const TGlimmetCssToken* value, std::string_view lowerName);
bool IsIdentNamed(const TGlimmetCssToken* value, std::string_view lowerName);

// nullptr outside the list.
const TGlimmetCssToken* GetCssToken(TGlimmetCssTokenSpan list, int64_t index);
// CssIdentLower of the value; empty for nullptr.
std::string CssValueText(const TGlimmetCssToken* value);
// The character of a delimiter (codes 1 to 127), else 0.
int32_t CssDelimiterChar(const TGlimmetCssToken* value);
// The 0-based index of an identifier in a ";" list, or -1; no allocation.
int32_t CssKeywordIndex(const TGlimmetCssToken* value, std::string_view list);

[[nodiscard]] bool ParseCssKeyword(const TGlimmetCssToken* value, std::string_view list, int32_t base, int32_t& result);
[[nodiscard]] bool ParseCssLength(const TGlimmetCssToken* value, int32_t flags, std::string_view keywords,
                                  TGlimmetCssLength& result);
[[nodiscard]] bool ParseCssAngle(const TGlimmetCssToken* value, bool allowPercent, float& degrees);
[[nodiscard]] bool ParseCssColor(const TGlimmetCssToken* value, TGlimmetWebColor& color);
[[nodiscard]] bool ParseColorOrAuto(const TGlimmetCssToken* value, TGlimmetWebColor& color);
// The address of a url token, or of url() or src() holding one string, as written inside;
// nullptr for any other value.
const TGlimmetCssTokenText* CssUrlText(const TGlimmetCssToken* value);
[[nodiscard]] bool ParseCssUrl(const TGlimmetCssToken* value, std::string& url);
[[nodiscard]] bool ParseImageAddress(const TGlimmetCssToken* value, std::string& url);
// From list[index]; index advances by the values used (one or two).
[[nodiscard]] bool ParseCssPosition(TGlimmetCssTokenSpan list, int64_t& index, bool toPercent, TGlimmetCssLength& x,
                                    TGlimmetCssLength& y);
[[nodiscard]] bool ParseBorderWidth(const TGlimmetCssToken* value, TGlimmetCssLength& width);
[[nodiscard]] bool ParseFontWeight(const TGlimmetCssToken* value, TGlimmetCssLength& weight);

// One to four values each; the count, 0 on any failure.
int32_t ParseLengths(TGlimmetCssTokenSpan list, int32_t flags, std::string_view keywords, TGlimmetCssLength (&out)[4]);
int32_t ParseKeywords(TGlimmetCssTokenSpan list, std::string_view keywords, int32_t (&out)[4]);
int32_t ParseColors(TGlimmetCssTokenSpan list, TGlimmetWebColor (&out)[4]);
int32_t ParseBorderWidths(TGlimmetCssTokenSpan list, TGlimmetCssLength (&out)[4]);
// One or two values without keywords; one is copied into the second.
[[nodiscard]] bool ParseLengthPair(TGlimmetCssTokenSpan list, int32_t flags, TGlimmetCssLength& first,
                                   TGlimmetCssLength& second);

// The four-side rule onto firstId .. firstId + 3, each store taking the next order number.
void StoreFourSides(TGlimmetStyle& style, int32_t firstId, const TGlimmetCssLength* values, int32_t count,
                    bool important);
void StoreFourSides(TGlimmetStyle& style, int32_t firstId, const int32_t* values, int32_t count, bool important);
void StoreFourSides(TGlimmetStyle& style, int32_t firstId, const TGlimmetWebColor* values, int32_t count,
                    bool important);
// The value indexes the four-side rule gives the four ids for count values.
void FourSideIndexes(int32_t count, int32_t (&indexes)[4]);

// underline 1, overline 2, line-through 4.
uint32_t ParseDecorationLine(TGlimmetCssTokenSpan list);
// under 1, left 2, right 4, over bit 31.
uint32_t ParseEmphasisPosition(TGlimmetCssTokenSpan list);

}  // namespace quenvail::html
