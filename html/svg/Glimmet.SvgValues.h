#pragma once
// The parsers of SVG attribute and property values: numbers, lengths with units, lengths
// against a percentage base, number and dash lists, colours and url(#id) references. None
// of them fails loudly: a text that does not parse gives 0, an empty list or false, and the
// caller keeps its default. Texts are examined byte by byte; "blank" is any byte up to 0x20.
// Numbers go through std::from_chars, so no locale changes a result.

#include <cstddef>
#include <string_view>
#include <vector>

#include "html/base/Glimmet.WebColor.h"

namespace quenvail::html {

using TGlimmetSingleArray = std::vector<float>;

// A blank: any byte up to 0x20 (control characters and space).
inline bool IsSvgBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
// The text without blanks at either end.
std::string_view TrimSvgBlanks(std::string_view text);

// One decimal literal (sign, digits, optional fraction and exponent) and nothing else, or 0.
// Literals beyond ±1e15 give ±1e15, tiny ones (exponent below -60) give 0.
float ParseSvgNumber(std::string_view text);
// The length of the number written at `pos` of a path or transform text, 0 when no byte of a
// number is there: an optional sign, then digits, points and exponents, where a point that
// follows a point or an exponent starts the next number (".5.5" and "1e2.5" are two numbers)
// and a sign directly after an "e" or "E" belongs to the exponent. What is read may still be
// malformed ("1e", "-"); ParseSvgNumber gives those 0.
size_t SvgNumberLength(std::string_view text, size_t pos);
// A number with an optional unit (rem px cm mm in pt pc em, lower case only); "em" and "rem"
// are not scaled. A percentage gives its fraction: 50% is 0.5.
float ParseSvgLength(std::string_view text);
// As ParseSvgLength, but a percentage is taken of `base`.
float ParseSvgLengthPercent(std::string_view text, float base);
// The percentage base of lengths that are neither horizontal nor vertical (a circle's r).
float ViewportDiagonal(float viewportWidth, float viewportHeight);
// True (and the length in `value`) when the text starts, after blanks, like a number; false
// and 0 for keywords, so the caller can keep an inherited value.
bool TryParseSvgLength(std::string_view text, float& value);
// Ends in "%" or in "em" of any case (after trailing blanks).
bool IsFontRelative(std::string_view text);
// `base` times the length when the text is font-relative, else the plain length.
float ParseFontRelativeLength(std::string_view text, float base);
// Up to four lengths separated by runs of white space and commas (a viewBox); 0 where missing.
void ParseFourNumbers(std::string_view text, float& a, float& b, float& c, float& d);
// Every number of the text, read greedily ("10-5" is 10 and -5, "1.5.5" is 1.5 and 0.5);
// bytes that cannot start a number are passed over.
void ParseNumberList(std::string_view text, TGlimmetSingleArray& list);
// A number list as dash lengths: empty (a solid line) when any is negative or all are 0; an
// odd count is repeated once.
void ParseDashArray(std::string_view text, TGlimmetSingleArray& list);
// The id of a url(#id) reference (or of any text holding "#"); empty when there is none.
// Quoted references, url('#id') and url("#id"), give the id without its quotes.
std::string_view ExtractUrlId(std::string_view text);
// Hexadecimal, named and currentcolor colours, rgb() and rgba(), and the fallback of var()
// references (custom properties are never resolved). False for "none", for other functional
// forms and for anything else; `colour` is meaningful only when true.
bool ParseSvgColor(std::string_view text, TGlimmetWebColor& colour);

}  // namespace quenvail::html
