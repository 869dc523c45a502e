/*
 * Turns SVG attribute and property texts into floats, float lists, id views and colours. Number
 * texts end up in ParseSvgNumber, which tries a short exact conversion first and otherwise checks
 * the literal's form and magnitude before std::from_chars sees it. The length parsers strip a
 * percent sign or unit before calling it, while the list and rgb() parsers cut out one token at a
 * time. No state is kept between calls, so they may come in any order. Returned string views point
 * into the caller's text, which must outlive them.
 */
#include "html/svg/Glimmet.SvgValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace quenvail::html {

namespace {

// Far inside the range of a float, so narrowing a clamped double never overflows.
constexpr double kNumberLimit = 1e15;
// Longest token of a number list, in bytes. Digits past it start the next number, so a run of 201
// digits gives two entries.
constexpr size_t kListTokenLimit = 200;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsListSeparator(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ','; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

std::string_view Trim(std::string_view text) { return TrimSvgBlanks(text); }

// Only `text` is folded, so the prefix must already be lower case.
bool StartsWithLower(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (size_t i = 0; i < lowerPrefix.size(); ++i)
        if (Lower(text[i]) != lowerPrefix[i]) return false;
    return true;
}

double Clamp(double value) { return std::clamp(value, -kNumberLimit, kNumberLimit); }

// Optional sign, digits with an optional "." fraction (at least one digit in all), optional
// exponent with its own digits; nothing before or after.
bool IsDecimalLiteral(std::string_view text) {
    // "5." and ".5" pass, while ".", "1e" and "+" fail for want of digits. "inf" and "nan", which
    // std::from_chars would accept, fail here too.
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t mantissaDigits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++mantissaDigits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponentDigits = 0;
        while (i < text.size() && IsDigit(text[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    return i == text.size();
}

// The exponent as the integer written in (at most) the six bytes after the "e"; 0 when those
// bytes are not an integer.
int ShortExponent(std::string_view afterE) {
    // Six bytes always fit an int and still settle the range checks of a plain huge exponent:
    // "1000000" is read as 100000, far above the limit of 30.
    const std::string_view head = afterE.substr(0, 6);
    size_t start = (!head.empty() && head.front() == '+') ? 1 : 0;
    int exponent = 0;
    const auto [end, error] = std::from_chars(head.data() + start, head.data() + head.size(), exponent);
    if (error != std::errc() || end != head.data() + head.size()) return 0;
    return exponent;
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// Also keeps the fraction digit count within the table above, whose last index is 15.
constexpr int kMaxShortDigits = 15;

// A decimal literal without exponent of at most 15 digits, the common case: its digits form an
// integer below 2^53 and its power of ten is exact, so one division rounds to the nearest
// double as a full conversion does. False for every other literal.
bool ParseShortDecimal(std::string_view text, double& value) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) ++i;
    uint64_t digits = 0;
    int count = 0, fractionDigits = 0;
    bool seenPoint = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            // Leading zeros count as well, so a literal such as 0000000000000001 takes the full
            // conversion.
            if (++count > kMaxShortDigits) return false;
            digits = digits * 10 + uint64_t(c - '0');
            if (seenPoint) ++fractionDigits;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            return false;
        }
    }
    if (count == 0) return false;
    // "-12.50" collects 1250 with two fraction digits: 1250 / 100 is 12.5, and the sign is applied
    // last.
    value = double(digits) / kExactPowersOfTen[fractionDigits];
    if (negative) value = -value;
    return true;
}

// A unit suffix and its factor to user units; "em" and "rem" stay unscaled here.
struct LengthUnit {
    std::string_view suffix;
    double factor;
};
// "rem" must stand before "em": "2rem" also ends in "em", and stripping only that would leave
// "2r", which parses to 0.
constexpr LengthUnit kUnits[] = {
    {"rem", 1}, {"px", 1}, {"cm", 96 / 2.54}, {"mm", 96 / 25.4}, {"in", 96}, {"pt", 96.0 / 72}, {"pc", 16}, {"em", 1},
};

// A lone "%" has no number before it and does not count.
bool IsPercentage(std::string_view trimmed) { return trimmed.size() > 1 && trimmed.back() == '%'; }

}  // namespace

std::string_view TrimSvgBlanks(std::string_view text) {
    while (!text.empty() && IsSvgBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSvgBlank(text.back())) text.remove_suffix(1);
    return text;
}

float ParseSvgNumber(std::string_view text) {
    // What the short conversion reads is a decimal literal too.
    if (double value = 0; ParseShortDecimal(text, value)) return static_cast<float>(Clamp(value));
    if (!IsDecimalLiteral(text)) return 0;
    // The digit and exponent checks keep the conversion from overflowing or crawling
    // through denormals: huge literals saturate, tiny ones vanish.
    bool nonzero = false, seenPoint = false;
    // Digits before the point; together with the exponent they estimate the decimal magnitude
    // without converting.
    long integerDigits = 0;
    int exponent = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            seenPoint = true;
        } else if (IsDigit(c)) {
            if (!seenPoint) ++integerDigits;
            if (c != '0') nonzero = true;
        } else if (c == 'e' || c == 'E') {
            exponent = ShortExponent(text.substr(i + 1));
            break;
        }
    }
    // "1e30" has one integer digit, and 1 + 30 exceeds 30, so it saturates to 1e15 unconverted.
    // The nonzero test keeps "0e99" at 0; it sees mantissa digits only, because the scan stops at
    // the "e".
    if (integerDigits + exponent > 30) {
        if (!nonzero) return 0;
        return text.front() == '-' ? float(-kNumberLimit) : float(kNumberLimit);
    }
    if (exponent < -60) return 0;

    const char* first = text.data();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    double value = 0;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    // A value that from_chars reports as out of range also ends as 0.
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return static_cast<float>(Clamp(value));
}

size_t SvgNumberLength(std::string_view text, size_t pos) {
    size_t i = pos;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool seenPoint = false, seenExponent = false;
    while (i < text.size()) {
        const char c = text[i];
        if (IsDigit(c)) {
            ++i;
        } else if (c == '.') {
            // In "1e2.5" the first call stops here with length 3, and a call at position 3 then
            // reads ".5" with length 2.
            if (seenPoint || seenExponent) break;
            seenPoint = true;
            ++i;
        } else if (c == 'e' || c == 'E') {
            seenExponent = true;
            ++i;
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        } else {
            break;
        }
    }
    // A result of 0 moves nothing, so a caller that loops must step over the byte itself.
    return i - pos;
}

float ParseSvgLength(std::string_view text) {
    text = Trim(text);
    if (text.empty()) return 0;
    if (IsPercentage(text)) return static_cast<float>(double(ParseSvgNumber(text.substr(0, text.size() - 1))) / 100);
    double factor = 1;
    // The shortest number with a unit has three bytes, as in "1px". A blank before the unit stays
    // in the text and makes the number 0.
    if (text.size() >= 3) {
        for (const LengthUnit& unit : kUnits) {
            if (text.ends_with(unit.suffix)) {
                text.remove_suffix(unit.suffix.size());
                factor = unit.factor;
                break;
            }
        }
    }
    // Clamped again because the factor can lift a number past the limit, as with "1e15in". "72pt"
    // gives 72 * 96 / 72, which is 96.
    return static_cast<float>(Clamp(double(ParseSvgNumber(text)) * factor));
}

float ParseSvgLengthPercent(std::string_view text, float base) {
    // With a base of 200, "50%" gives 100 here, where ParseSvgLength alone would give 0.5.
    const std::string_view trimmed = Trim(text);
    if (IsPercentage(trimmed))
        return static_cast<float>(double(ParseSvgNumber(trimmed.substr(0, trimmed.size() - 1))) / 100 * double(base));
    return ParseSvgLength(trimmed);
}

float ViewportDiagonal(float viewportWidth, float viewportHeight) {
    // Squares are taken in double, so large viewports do not overflow. A 700 by 100 viewport gives
    // the root of (490000 + 10000) / 2, which is 500.
    const double w = viewportWidth, h = viewportHeight;
    return static_cast<float>(std::sqrt((w * w + h * h) / 2));
}

bool TryParseSvgLength(std::string_view text, float& value) {
    // Written even when the result is false, so a caller keeping an inherited value must not pass
    // that value's own variable.
    value = 0;
    size_t i = 0;
    while (i < text.size() && IsSvgBlank(text[i])) ++i;
    if (i == text.size()) return false;
    const char c = text[i];
    // Only the first byte after the blanks decides: "5abc" returns true with a length of 0.
    if (c != '+' && c != '-' && c != '.' && !IsDigit(c)) return false;
    value = ParseSvgLength(text);
    return true;
}

bool IsFontRelative(std::string_view text) {
    while (!text.empty() && IsSvgBlank(text.back())) text.remove_suffix(1);
    if (text.empty()) return false;
    if (text.back() == '%') return true;
    return text.size() >= 2 && Lower(text[text.size() - 2]) == 'e' && Lower(text.back()) == 'm';
}

// With a base of 16, "2em" gives 32 and "150%" gives 24. "rem" ends in "em" too, so it is scaled
// by the same base.
float ParseFontRelativeLength(std::string_view text, float base) {
    const float length = ParseSvgLength(text);
    if (!IsFontRelative(text)) return length;
    return static_cast<float>(double(base) * double(length));
}

void ParseFourNumbers(std::string_view text, float& a, float& b, float& c, float& d) {
    float* const outputs[] = {&a, &b, &c, &d};
    // Cleared first, so a text that runs out early, such as "0 0 100", leaves the last output at
    // 0. A fifth value is ignored.
    for (float* output : outputs) *output = 0;
    size_t i = 0;
    for (float* output : outputs) {
        while (i < text.size() && IsListSeparator(text[i])) ++i;
        if (i == text.size()) break;
        const size_t start = i;
        while (i < text.size() && !IsListSeparator(text[i])) ++i;
        *output = ParseSvgLength(text.substr(start, i - start));
    }
}

void ParseNumberList(std::string_view text, TGlimmetSingleArray& list) {
    list.clear();  // grows geometrically: a long list costs linear time
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsListSeparator(text[i])) ++i;
        if (i == text.size()) break;
        const size_t start = i;
        auto length = [&] { return i - start; };
        if (text[i] == '+' || text[i] == '-') ++i;
        bool seenPoint = false;
        while (i < text.size() && length() < kListTokenLimit) {
            if (IsDigit(text[i])) {
                ++i;
            } else if (text[i] == '.' && !seenPoint) {
                seenPoint = true;
                ++i;
            } else {
                break;
            }
        }
        // The "e" joins the number only when a digit, or a sign and a digit, follows. In "2em" the
        // token is "2", and the two letters are then passed over one by one.
        if (length() > 0 && length() + 2 <= kListTokenLimit && i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            const char next = text[i + 1];
            const bool signedDigit =
                (next == '+' || next == '-') && i + 2 < text.size() && IsDigit(text[i + 2]);
            if (IsDigit(next) || signedDigit) {
                i += 2;
                while (i < text.size() && IsDigit(text[i]) && length() < kListTokenLimit) ++i;
            }
        }
        const std::string_view token = text.substr(start, length());
        if (token.empty()) {
            // Without this step the loop would stay on the same byte forever.
            ++i;  // this byte cannot start a number
            continue;
        }
        // The sign or point is already consumed, so the loop still moves on without adding a 0.
        if (token == "-" || token == "+" || token == ".") continue;
        list.push_back(ParseSvgNumber(token));
    }
    list.shrink_to_fit();
}

void ParseDashArray(std::string_view text, TGlimmetSingleArray& list) {
    ParseNumberList(text, list);
    const bool anyNegative = std::any_of(list.begin(), list.end(), [](float v) { return v < 0; });
    // Also true for an empty list, which then simply stays empty.
    const bool allZero = std::all_of(list.begin(), list.end(), [](float v) { return v == 0; });
    if (anyNegative || allZero) {
        list.clear();
        return;
    }
    if (list.size() % 2 == 1) {
        // Fixed before the loop, since the list grows inside it. "5 3 2" becomes 5 3 2 5 3 2.
        const size_t count = list.size();
        list.reserve(count * 2);
        for (size_t k = 0; k < count; ++k) list.push_back(list[k]);
    }
}

std::string_view ExtractUrlId(std::string_view text) {
    const size_t hash = text.find('#');
    if (hash == std::string_view::npos) return {};
    std::string_view id = text.substr(hash + 1);
    // "url(#grad)" is cut to "grad"; without a ")" the id runs to the end of the text.
    const size_t close = id.find(')');
    if (close != std::string_view::npos) id = id.substr(0, close);
    id = Trim(id);
    // Handles a quote that opens after the "#". The size check keeps the length below from
    // wrapping around.
    if (id.size() > 1 && id.front() == '\'') {
        id = id.substr(1, id.size() - 2);
    } else if (!id.empty() && hash > 0 && (text[hash - 1] == '\'' || text[hash - 1] == '"') &&
               id.back() == text[hash - 1]) {
        id.remove_suffix(1);  // url('#id'): the quote opened before the "#"
    }
    return id;
}

namespace {

// Takes the fallback of each leading var() reference in turn; false when one has none.
bool TakeVarFallbacks(std::string_view& text) {
    // "var(--a, var(--b, red))" becomes "var(--b, red)" and then "red". Each pass drops at least
    // the "var(" and the comma, so the loop ends.
    while (StartsWithLower(text, "var(")) {
        int depth = 1;
        size_t comma = std::string_view::npos;
        for (size_t i = 4; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0) break;
            } else if (c == ',' && depth == 1) {
                // Only the first comma outside nested parentheses splits, so the commas of an
                // rgb() fallback stay with it.
                comma = i;
                break;
            }
        }
        // "var(--a)" offers no fallback, so there is no colour to read.
        if (comma == std::string_view::npos) return false;
        text = Trim(text.substr(comma + 1));
        if (!text.empty() && text.back() == ')') text = Trim(text.substr(0, text.size() - 1));
    }
    return true;
}

// Clamping comes before the cast because converting an out-of-range double to uint8_t is
// undefined.
uint8_t ToChannel(double value) { return static_cast<uint8_t>(std::clamp(std::nearbyint(value), 0.0, 255.0)); }

bool ParseRgbFunction(std::string_view text, TGlimmetWebColor& colour) {
    float components[4] = {};
    bool alphaIsPercent = false;
    int count = 0;
    // The caller has already matched "rgb(" or "rgba(", so the parenthesis is there. Both names
    // share this reading, and either may carry a fourth value.
    size_t i = text.find('(') + 1;
    while (count < 4) {
        while (i < text.size() && (text[i] == '\t' || text[i] == ' ' || text[i] == ',' || text[i] == '/')) ++i;
        if (i == text.size() || text[i] == ')') break;
        const size_t start = i;
        while (i < text.size() && (text[i] == '-' || text[i] == '.' || IsDigit(text[i]))) ++i;
        if (i == start) break;
        float value = ParseSvgNumber(text.substr(start, i - start));
        // A colour percentage is scaled at once, "50%" to 127.5. Alpha is only flagged, because
        // its plain form runs from 0 to 1 and needs another factor below.
        if (i < text.size() && text[i] == '%') {
            ++i;
            if (count < 3)
                value = static_cast<float>(double(value) * 255 / 100);
            else
                alphaIsPercent = true;
        }
        components[count++] = value;
    }
    // Too few components fail before `colour` is written.
    if (count < 3) return false;
    uint8_t alpha = 255;
    if (count == 4) {
        const double a = components[3];
        // "0.5" and "50%" both give 127.5, which ToChannel rounds to 128 in the default rounding
        // mode.
        alpha = ToChannel(alphaIsPercent ? a * 255 / 100 : a * 255);
    }
    colour = MakeWebColor(ToChannel(components[0]), ToChannel(components[1]), ToChannel(components[2]), alpha);
    return true;
}

}  // namespace

bool ParseSvgColor(std::string_view text, TGlimmetWebColor& colour) {
    text = Trim(text);
    if (text.empty() || text == "none") return false;
    if (!TakeVarFallbacks(text)) return false;
    // Tested again because the fallback itself may be empty or "none", as in "var(--x, none)".
    if (text.empty() || text == "none") return false;
    if (!StartsWithLower(text, "rgb(") && !StartsWithLower(text, "rgba(")) return ParseWebColor(text, colour);
    return ParseRgbFunction(text, colour);
}

}  // namespace quenvail::html
