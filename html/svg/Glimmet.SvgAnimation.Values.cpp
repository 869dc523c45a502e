// Reading the value texts of SVG animations: numbers with units, clock values and lists.

#include "html/svg/Glimmet.SvgAnimation.Values.h"

#include <algorithm>
#include <cmath>

#include "html/svg/Glimmet.SvgValues.h"
#include "platform/rtl/Rtl.NumText.h"
#include "platform/rtl/Rtl.Text.h"

namespace quenvail::html {

namespace {

// Attribute text is read in layers: ScanNumberToken measures a number, ParseAnimNumber demands
// that it fill the text, then converts and clamps it, and the list and clock parsers build on
// that. ParseTimeList combines SplitSemicolonList with ParseClockValue. Failure is a false return;
// ParseAnimNumber and ParseClockValue then leave their output untouched, while ParseAnimNumbers
// and ParseTimeList have already reset theirs.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsListSeparator(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ','; }

bool EndsWithText(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && rtl::SameText(text.substr(text.size() - suffix.size()), suffix);
}

// One part of h:m:s: a number of at least 0.
bool ParseClockPart(std::string_view part, bool mayHaveFraction, double& value) {
    // Only the last part may have a fraction: "1:02.5" is read, "1.5:00" is refused.
    if (!mayHaveFraction && part.find('.') != std::string_view::npos) return false;
    return ParseAnimNumber(part, value) && value >= 0;
}

bool ParseClockBody(std::string_view text, double& seconds) {
    if (text.find(':') == std::string_view::npos) {
        double factor = 1;
        // "ms" must be tested before the single "s", or "5ms" would be cut to "5m" and refused. A
        // number without a suffix counts as seconds.
        if (text.size() >= 3 && EndsWithText(text, "ms")) {
            factor = 0.001;
            text.remove_suffix(2);
        } else if (text.size() > 3 && EndsWithText(text, "min")) {
            factor = 60;
            text.remove_suffix(3);
        } else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
            factor = 3600;
            text.remove_suffix(1);
        } else if (text.size() > 1 && (text.back() == 's' || text.back() == 'S')) {
            text.remove_suffix(1);
        }
        // ParseClockValue has already taken one sign; ParseAnimNumber would accept a second, as in
        // "--5", so it is refused here.
        if (text.empty() || text.front() == '+' || text.front() == '-') return false;
        double number = 0;
        if (!ParseAnimNumber(text, number)) return false;
        seconds = number * factor;
        return true;
    }
    if (std::count(text.begin(), text.end(), ':') > 2) return false;
    double value = 0;
    size_t start = 0;
    while (true) {
        const size_t colon = text.find(':', start);
        const bool last = colon == std::string_view::npos;
        double part = 0;
        if (!ParseClockPart(text.substr(start, last ? std::string_view::npos : colon - start), last, part))
            return false;
        // Each further part moves the earlier ones up by 60: "1:02:03" goes 1, 62, 3723. Parts are
        // not limited to 59, so "0:90" is 90 seconds.
        value = value * 60 + part;
        if (last) break;
        start = colon + 1;
    }
    seconds = value;
    return true;
}

}  // namespace

double ClampAnimNumber(double x) {
    // Tested first because std::clamp would let a NaN through.
    if (!std::isfinite(x)) return 0;
    return std::clamp(x, -kMaxAnimNumber, kMaxAnimNumber);
}

size_t ScanNumberToken(std::string_view text, size_t pos) {
    size_t i = pos;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        size_t j = i + 1;
        size_t fraction = 0;
        while (j < text.size() && IsDigit(text[j])) ++j, ++fraction;
        // A point without digits after it stays outside the token, so "5." has length 1 and
        // ParseAnimNumber refuses it; ".5" counts through its fraction digits.
        if (fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0) return 0;
    // An "e" belongs to the token only when a digit (or a sign and a digit) follows it.
    if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        // The sign is skipped only if a character follows, which keeps the next read inside the
        // text; for "1e+" the token is just "1".
        if ((text[j] == '+' || text[j] == '-') && j + 1 < text.size()) ++j;
        // In "2em" no digit follows the "e", so the token is "2" and "em" is left to be read as
        // the unit.
        if (IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) ++j;
            i = j;
        }
    }
    return i - pos;
}

bool ParseAnimNumber(std::string_view text, double& value) {
    if (text.empty() || text.size() > kMaxAnimNumberChars) return false;
    if (ScanNumberToken(text, 0) != text.size()) return false;
    const size_t e = text.find_last_of("eE");
    if (e != std::string_view::npos && text.size() - e - 1 > 4) return false;
    // Converted into a local so that value changes only on success.
    double converted = 0;
    if (!rtl::TryStrToFloat(text, converted)) return false;
    value = ClampAnimNumber(converted);
    return true;
}

bool IsAnimUnit(std::string_view lowerUnit) {
    static constexpr std::string_view kUnits[] = {"", "%", "px", "pt", "pc", "mm", "cm", "in", "em", "rem", "deg"};
    return std::find(std::begin(kUnits), std::end(kUnits), lowerUnit) != std::end(kUnits);
}

bool ParseAnimNumbers(std::string_view text, TGlimmetSvgAnimValue& value) {
    // Old contents are dropped first, and Text keeps the source even when the numbers turn out
    // invalid.
    value = TGlimmetSvgAnimValue{};
    value.Text = std::string(text);
    std::string unit;
    size_t pos = 0;
    while (true) {
        while (pos < text.size() && IsListSeparator(text[pos])) ++pos;
        if (pos >= text.size()) break;
        const size_t length = ScanNumberToken(text, pos);
        double number = 0;
        if (length == 0 || !ParseAnimNumber(text.substr(pos, length), number)) return false;
        // Separators are optional, since a sign or digit can start the next token: "1-2" gives 1
        // and -2, "10px20px" gives 10 and 20.
        pos += length;
        unit.clear();
        while (pos < text.size() && (text[pos] == '%' || IsAsciiLetter(text[pos]))) unit += rtl::AsciiLower(text[pos++]);
        if (!IsAnimUnit(unit)) return false;
        // The first number fixes the unit, and having none counts as a unit too, so "0 5px" is
        // refused.
        if (value.Numbers.empty())
            value.Unit = unit;
        else if (unit != value.Unit)
            return false;
        if (value.Numbers.size() == kMaxAnimValueNumbers) return false;
        value.Numbers.push_back(number);
    }
    return !value.Numbers.empty();
}

bool ParseClockValue(std::string_view text, double& seconds) {
    text = TrimSvgBlanks(text);
    if (text.empty()) return false;
    // Matched before the sign is taken, so "-indefinite" is not a clock value. The infinity also
    // bypasses the cap below.
    if (rtl::SameText(text, "indefinite")) {
        seconds = HUGE_VAL;
        return true;
    }
    const bool negative = text.front() == '-';
    if (negative || text.front() == '+') {
        // Blanks may stand between sign and number: "- 5s" is -5.
        text.remove_prefix(1);
        while (!text.empty() && IsSvgBlank(text.front())) text.remove_prefix(1);
        if (text.empty()) return false;
    }
    double value = 0;
    if (!ParseClockBody(text, value)) return false;
    // Capping before the sign is put back makes the limit the same in both directions.
    value = std::min(value, kMaxClockSeconds);
    seconds = negative ? -value : value;
    return true;
}

TGlimmetSvgStringArray SplitSemicolonList(std::string_view text, size_t maxCount) {
    TGlimmetSvgStringArray items;
    size_t start = 0;
    // Start may equal the size, so a closing ";" yields one last empty piece, which is then
    // dropped: "a;;b;" gives "a", "" and "b".
    while (start <= text.size()) {
        const size_t semicolon = text.find(';', start);
        const bool last = semicolon == std::string_view::npos;
        const std::string_view piece =
            TrimSvgBlanks(text.substr(start, last ? std::string_view::npos : semicolon - start));
        if (last && piece.empty()) break;
        // Too many pieces empty the whole list instead of cutting it short. The closing empty
        // piece has been dropped by now and does not count.
        if (items.size() == maxCount) return {};
        items.emplace_back(piece);
        if (last) break;
        start = semicolon + 1;
    }
    return items;
}

bool ParseTimeList(std::string_view text, TGlimmetSvgNumberArray& times) {
    times.clear();
    for (const std::string& piece : SplitSemicolonList(text, kMaxAnimListItems)) {
        double seconds = 0;
        // An unreadable or indefinite piece is skipped without failing the rest of the list.
        if (!ParseClockValue(piece, seconds) || !std::isfinite(seconds)) continue;
        // Inserting in order keeps the list ascending, so pop_back drops the largest time. Equal
        // times are kept and each takes up a place.
        times.insert(std::upper_bound(times.begin(), times.end(), seconds), seconds);
        if (times.size() > kMaxAnimTimes) times.pop_back();
    }
    return !times.empty();
}

}  // namespace quenvail::html
