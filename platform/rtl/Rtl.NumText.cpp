/*
 * Converts numbers to text and back with std::to_chars and std::from_chars, so the process locale
 * plays no part. The Append functions add to the end of the caller's string. Floats go through
 * Fixed, Scientific or General, which write NaN and infinities themselves, let CharsText produce
 * the rounded digits, and then rearrange those characters, so no arithmetic on the value adds a
 * second rounding. Reading is strict: TryStrToFloat must use up the whole text, and StrToFloat
 * raises where it returns false.
 */
#include "platform/rtl/Rtl.NumText.h"

#include "platform/rtl/Rtl.Exceptions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace quenvail::rtl {
namespace numtext {
namespace {

// to_chars output: in a stack buffer for the usual sizes, on the heap for large precisions
// and huge long doubles in fixed notation.
class CharsText {
public:
    // precision < 0: the shortest round-trip digits.
    template <class F>
    CharsText(F value, std::chars_format format, int precision) {
        auto r = Convert(stack_, stack_ + sizeof stack_, value, format, precision);
        // to_chars reports a buffer that is too small instead of overrunning it, so a failure here
        // leads to a second try on the heap.
        if (r.ec == std::errc()) {
            text_ = std::string_view(stack_, static_cast<size_t>(r.ptr - stack_));
            return;
        }
        // Fixed notation of the largest long double has 4933 integer digits.
        const size_t size = 5000 + static_cast<size_t>(precision < 0 ? 0 : precision);
        heap_ = std::make_unique<char[]>(size);
        r = Convert(heap_.get(), heap_.get() + size, value, format, precision);
        if (r.ec != std::errc()) throw EConvertError("Floating point value cannot be converted to text");
        text_ = std::string_view(heap_.get(), static_cast<size_t>(r.ptr - heap_.get()));
    }
    std::string_view Text() const { return text_; }

private:
    template <class F>
    static std::to_chars_result Convert(char* first, char* last, F value, std::chars_format format, int precision) {
        // Leaving the precision out is a separate request: to_chars then gives the fewest digits
        // that read back as the same value.
        return precision < 0 ? std::to_chars(first, last, value, format)
                             : std::to_chars(first, last, value, format, precision);
    }

    char stack_[384];
    std::unique_ptr<char[]> heap_;
    // Points into stack_ or heap_, so views from Text() are good only while this object lives;
    // callers keep it in a local variable.
    std::string_view text_;
};

template <class F>
bool AppendNonFinite(std::string& out, F value) {
    if (std::isnan(value)) {
        out += "NAN";
        return true;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-INF" : "INF";
        return true;
    }
    return false;
}

// Looks at the digits after rounding and ignores sign and point: "-0.00" passes, "-0.01" does not.
bool AllZeroDigits(std::string_view digits) {
    for (const char c : digits)
        if (c >= '1' && c <= '9') return false;
    return true;
}

template <class F>
void Fixed(std::string& out, F value, int decimals, FixedStyle style) {
    if (AppendNonFinite(out, value)) return;
    const CharsText chars(value, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
    std::string_view body = chars.Text();
    bool negative = false;
    if (!body.empty() && body.front() == '-') {
        negative = true;
        body.remove_prefix(1);
    }
    // A value that rounds to zero is written without a sign.
    if (negative && !AllZeroDigits(body)) out += '-';
    // Written after the sign, which gives "-$1.00".
    if (style == FixedStyle::Money) out += '$';
    if (style == FixedStyle::Plain) {
        out += body;
        return;
    }
    // With no decimals there is no point; find then gives npos, and the minimum makes the whole
    // body the integer part.
    const size_t intLen = std::min(body.find('.'), body.size());
    out.reserve(out.size() + body.size() + intLen / 3);
    for (size_t i = 0; i < intLen; ++i) {
        // A comma goes in wherever a multiple of three digits remains: for "1234567" at i = 1 and
        // i = 4, giving "1,234,567".
        if (i > 0 && (intLen - i) % 3 == 0) out += ',';
        out += body[i];
    }
    out += body.substr(intLen);
}

template <class F>
void Scientific(std::string& out, F value, int digits) {
    if (AppendNonFinite(out, value)) return;
    // to_chars counts only the digits after the point, hence the minus one: three digits of 1234.5
    // give "1.23e+03", which ends as "1.23E+003".
    const CharsText chars(value, std::chars_format::scientific, (digits < 1 ? 1 : digits) - 1);
    std::string_view text = chars.Text();
    const size_t e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    const std::string_view exponent = text.substr(e + 2);  // after "e+" or "e-"
    if (mantissa.front() == '-' && AllZeroDigits(mantissa)) mantissa.remove_prefix(1);
    out += mantissa;
    out += 'E';
    out += text[e + 1];
    if (exponent.size() < 3) out.append(3 - exponent.size(), '0');
    out += exponent;
}

// Lays out significant digits d1 d2 ... dn with value 0.d1d2...dn * 10^pointPos.
void LayOutGeneral(std::string& out, bool negative, std::string_view digits, int pointPos, int maxIntDigits) {
    if (negative) out += '-';
    // pointPos is one more than the scientific exponent. With a limit of 15, 1E14 is written out
    // in full and 1E15 keeps the exponent form; at the small end 0.0001 (pointPos -3) is written
    // out and 0.00001 (pointPos -4) becomes "1E-5".
    if (pointPos > maxIntDigits || pointPos < -3) {
        out += digits.front();
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        const int exponent = pointPos - 1;
        if (exponent < 0) out += '-';
        char buf[8];
        const auto r = std::to_chars(buf, buf + sizeof buf, std::abs(exponent));
        out.append(buf, r.ptr);
        return;
    }
    if (pointPos <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-pointPos), '0');
        out += digits;
    } else if (static_cast<size_t>(pointPos) >= digits.size()) {
        // The digits end before the point is reached: "12" with pointPos 4 is filled up to "1200".
        out += digits;
        out.append(static_cast<size_t>(pointPos) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<size_t>(pointPos));
        out += '.';
        out += digits.substr(static_cast<size_t>(pointPos));
    }
}

template <class F>
void General(std::string& out, F value, int digits) {
    if (AppendNonFinite(out, value)) return;
    // A count of 0 or less asks for the shortest round-trip form. 1234.5 gives "1.2345e+03", from
    // which the code below takes the digits "12345" and the exponent 3; pointPos 4 then yields
    // "1234.5".
    const CharsText chars(value, std::chars_format::scientific, digits <= 0 ? -1 : digits - 1);
    std::string_view text = chars.Text();
    const bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    const size_t e = text.find('e');
    std::string significant;
    significant.reserve(e);
    for (size_t i = 0; i < e; ++i)
        if (text[i] != '.') significant += text[i];
    while (significant.size() > 1 && significant.back() == '0') significant.pop_back();
    // Zero, negative zero included, ends here as a plain "0"; the stripping above keeps one digit
    // so that this test can match.
    if (significant == "0") {
        out += '0';
        return;
    }
    std::string_view exponentText = text.substr(e + 1);
    if (exponentText.front() == '+') exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    LayOutGeneral(out, negative, significant, exponent + 1, digits <= 0 ? 15 : digits);
}

}  // namespace

void AppendDecimal(std::string& out, uint64_t magnitude, bool negative, int minDigits) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude);
    const size_t len = static_cast<size_t>(r.ptr - buf);
    if (negative) out += '-';
    // Zeros go between sign and digits, and the sign is not counted: -5 with three digits gives
    // "-005".
    if (minDigits > 0 && static_cast<size_t>(minDigits) > len) out.append(static_cast<size_t>(minDigits) - len, '0');
    out.append(buf, len);
}

void AppendHex(std::string& out, uint64_t value, int minDigits) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
    const size_t len = static_cast<size_t>(r.ptr - buf);
    if (minDigits > 0 && static_cast<size_t>(minDigits) > len) out.append(static_cast<size_t>(minDigits) - len, '0');
    for (size_t i = 0; i < len; ++i) out += (buf[i] >= 'a' ? static_cast<char>(buf[i] - 'a' + 'A') : buf[i]);
}

void AppendFixed(std::string& out, double value, int decimals, FixedStyle style) { Fixed(out, value, decimals, style); }
void AppendFixed(std::string& out, long double value, int decimals, FixedStyle style) { Fixed(out, value, decimals, style); }
void AppendScientific(std::string& out, double value, int digits) { Scientific(out, value, digits); }
void AppendScientific(std::string& out, long double value, int digits) { Scientific(out, value, digits); }
void AppendGeneral(std::string& out, double value, int digits) { General(out, value, digits); }
// Raising the count to 1 means a long double is not given the shortest form.
void AppendGeneral(std::string& out, long double value, int digits) { General(out, value, digits < 1 ? 1 : digits); }

}  // namespace numtext

std::string IntToStr(int64_t value) {
    std::string out;
    // Negating in unsigned arithmetic is defined for the minimum too, giving 9223372036854775808.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    numtext::AppendDecimal(out, magnitude, value < 0, 0);
    return out;
}

std::string IntToStr(uint64_t value) {
    std::string out;
    numtext::AppendDecimal(out, value, false, 0);
    return out;
}

// The cast keeps the bits, so -1 becomes sixteen F digits.
std::string IntToHex(int64_t value, int digits) { return IntToHex(static_cast<uint64_t>(value), digits); }

std::string IntToHex(uint64_t value, int digits) {
    std::string out;
    numtext::AppendHex(out, value, digits);
    return out;
}

std::string FloatToStr(double value) {
    std::string out;
    // The 0 selects the shortest digits that read back as the same double, with the exponent form
    // above 15 integer digits.
    numtext::AppendGeneral(out, value, 0);
    return out;
}

bool TryStrToFloat(std::string_view text, double& value) {
    size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    // A digit or the point must come next: this refuses "inf", "nan", blanks and a second sign.
    if (i >= text.size() || !((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) return false;
    const char* end = text.data() + text.size();
    double parsed = 0;
    // Starts after the sign, because from_chars accepts no plus.
    const auto r = std::from_chars(text.data() + i, end, parsed, std::chars_format::general);
    // Refuses a lone ".", trailing characters as in "1.5x", and numbers too large for a double
    // such as "1e999"; value is then left untouched.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(parsed)) return false;
    value = negative ? -parsed : parsed;
    return true;
}

double StrToFloat(std::string_view text) {
    double value = 0;
    if (!TryStrToFloat(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return value;
}

}  // namespace quenvail::rtl
