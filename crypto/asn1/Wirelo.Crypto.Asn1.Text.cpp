/*
 * Checks ASN.1 character strings, decodes them to UTF-8, and turns ASN.1 time text into civil
 * fields, Unix seconds, date-time values and local time. Decoders whose type has a format rule run
 * the matching check first and raise when it fails, so their loops can read whole units without
 * bounds tests. Times pass through one non-raising parser that reports a form; its raising variant
 * maps that form to an error code. Date arithmetic rests on a single day count, used as the
 * difference between two dates. No state is kept between calls.
 */
#include "crypto/asn1/Wirelo.Crypto.Asn1.Text.h"

#include "crypto/Wirelo.Crypto.Support.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

namespace quenvail::crypto::asn1detail {

namespace {

using TDT = TWireloCryptoASN1DataType;

[[noreturn]] void InvalidFormat() { throw EWireloCryptoError(TWireloCryptoErrorCode::seInvalidDataFormat); }

// Does no checking of its own: surrogates and values above 0x10FFFF must have been refused by the
// caller. The size tests choose the shortest form, for example 0x20AC falls below 0x10000 and
// gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool InRange(uint8_t b, uint8_t low, uint8_t high) { return b >= low && b <= high; }

bool IsPrintableChar(uint8_t c) {
    if (InRange(c, 'A', 'Z') || InRange(c, 'a', 'z') || InRange(c, '0', '9')) return true;
    // strchr also matches the terminating zero of its list, so without the last test a 00 octet
    // would count as printable.
    return std::strchr(" '()+,-./:=?", c) != nullptr && c != 0;
}

bool AllOctets(TOctets content, bool (*allowed)(uint8_t)) {
    for (uint8_t c : content)
        if (!allowed(c)) return false;
    return true;
}

// The four-octet code point at i.
uint32_t UniversalUnit(TOctets content, std::size_t i) {
    // Each octet is widened to uint32_t before the shift, because an int shifted by 24 would reach
    // the sign bit for octets from 0x80. The caller guarantees that i + 3 is inside content.
    return uint32_t(content[i]) << 24 | uint32_t(content[i + 1]) << 16 | uint32_t(content[i + 2]) << 8 | content[i + 3];
}

// Counts days from 1970-01-01 in the proleptic Gregorian calendar. Years are taken to start in
// March, which puts the leap day last, and are grouped into 400-year eras of 146097 days. For
// 1970-01-01 the shifted year is 1969, era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080
// - 719468 = 0.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are moved down by 399 first to get the
    // floor: -1 gives era -1, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // With March as month 0, (153 * m + 2) / 5 gives the days before each month: 0, 31, 61, 92 and
    // so on.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool IsLeapYear(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int32_t DaysInMonth(int32_t y, int32_t m) {
    static constexpr int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must already be 1 to 12, since it indexes the table.
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

}  // namespace

bool IsValidUtf8(TOctets s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t more = 0;
        // The narrowed bounds below keep out what a plain 80..BF test would admit: E0 and F0 raise
        // the low bound against overlong forms, ED lowers the high bound against surrogates, and
        // F4 lowers it against values above U+10FFFF.
        uint8_t low = 0x80, high = 0xBF;  // bounds of the second octet
        if (InRange(b, 0xC2, 0xDF)) {
            more = 1;
        } else if (b == 0xE0) {
            more = 2, low = 0xA0;
        } else if (InRange(b, 0xE1, 0xEC) || InRange(b, 0xEE, 0xEF)) {
            more = 2;
        } else if (b == 0xED) {
            more = 2, high = 0x9F;
        } else if (b == 0xF0) {
            more = 3, low = 0x90;
        } else if (InRange(b, 0xF1, 0xF3)) {
            more = 3;
        } else if (b == 0xF4) {
            more = 3, high = 0x8F;
        } else {
            // Continuation octets, C0 and C1 (which could only begin overlong forms) and F5 to FF
            // cannot start a character.
            return false;
        }
        // i is below the size here, so the subtraction cannot wrap; the test must precede the
        // reads of the following octets.
        if (s.size() - i - 1 < more) return false;
        if (!InRange(s[i + 1], low, high)) return false;
        for (std::size_t k = 2; k <= more; ++k)
            if (!InRange(s[i + k], 0x80, 0xBF)) return false;
        i += more + 1;
    }
    return true;
}

bool IsValidBmp(TOctets s) {
    if (s.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < s.size(); i += 2)
        if (InRange(s[i], 0xD8, 0xDF)) return false;
    return true;
}

bool IsValidString(TWireloCryptoASN1DataType type, TOctets content) {
    switch (type) {
        case TDT::dtUTF8String: return IsValidUtf8(content);
        case TDT::dtBMPString: return IsValidBmp(content);
        case TDT::dtNumericString:
            return AllOctets(content, [](uint8_t c) { return c == ' ' || InRange(c, '0', '9'); });
        case TDT::dtPrintableString: return AllOctets(content, IsPrintableChar);
        case TDT::dtIA5String: return AllOctets(content, [](uint8_t c) { return c <= 0x7F; });
        case TDT::dtVisibleString: return AllOctets(content, [](uint8_t c) { return InRange(c, 0x20, 0x7E); });
        case TDT::dtTeletexString:
        case TDT::dtVideotexString:
        case TDT::dtGraphicString:
        case TDT::dtGeneralString: return true;
        // Other types are refused, dtUniversalString included; its rule is in IsValidUniversal.
        default: return false;
    }
}

std::string DecodeUtf8String(TOctets content) {
    if (!IsValidUtf8(content)) InvalidFormat();
    return std::string(content.begin(), content.end());
}

std::string DecodeBmpString(TOctets content) {
    if (!IsValidBmp(content)) InvalidFormat();
    std::string out;
    for (std::size_t i = 0; i < content.size(); i += 2) AppendUtf8(out, uint32_t(content[i]) << 8 | content[i + 1]);
    return out;
}

bool IsValidUniversal(TOctets content) {
    if (content.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < content.size(); i += 4) {
        const uint32_t cp = UniversalUnit(content, i);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    }
    return true;
}

std::string DecodeUniversalString(TOctets content) {
    if (!IsValidUniversal(content)) InvalidFormat();
    std::string out;
    for (std::size_t i = 0; i < content.size(); i += 4) AppendUtf8(out, UniversalUnit(content, i));
    return out;
}

// Cannot fail on content, as each octet value is its own code point: E9 becomes C3 A9.
std::string Latin1ToUtf8(TOctets content) {
    std::string out;
    for (uint8_t c : content) AppendUtf8(out, c);
    return out;
}

TAsn1TimeForm ReadAsn1Time(TWireloCryptoASN1DataType type, TOctets s, TAsn1CivilTime& t) {
    // The fields are reset first, but a Malformed result may still leave out-of-range values in t,
    // so use them only after Ok.
    t = TAsn1CivilTime();
    const bool utc = type == TDT::dtUTCTime && s.size() == 13;
    const bool general = type == TDT::dtGeneralizedTime && s.size() == 15;
    if (!utc && !general) return TAsn1TimeForm::Unconvertible;
    if (s.back() != 'Z') return TAsn1TimeForm::Malformed;
    // Checking all characters before the Z up front lets the digits helper subtract '0' without
    // tests.
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (!InRange(s[i], '0', '9')) return TAsn1TimeForm::Malformed;
    std::size_t at = 0;
    // Consumes the next n digits and advances at, so the calls below must stay in the order of the
    // fields in the text.
    const auto digits = [&](std::size_t n) {
        int32_t v = 0;
        for (std::size_t k = 0; k < n; ++k) v = v * 10 + (s[at++] - '0');
        return v;
    };
    if (utc) {
        const int32_t yy = digits(2);
        // The two-digit year pivots at 50: 49 is 2049 and 50 is 1950.
        t.year = yy < 50 ? 2000 + yy : 1900 + yy;
    } else {
        t.year = digits(4);
    }
    t.month = digits(2);
    t.day = digits(2);
    t.hour = digits(2);
    t.minute = digits(2);
    t.second = digits(2);
    // The month tests must come before DaysInMonth, which relies on short-circuiting for a valid
    // table index. A second of 60 is refused, as is year 0000.
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
        t.hour > 23 || t.minute > 59 || t.second > 59)
        return TAsn1TimeForm::Malformed;
    return TAsn1TimeForm::Ok;
}

TAsn1CivilTime ParseAsn1Time(TWireloCryptoASN1DataType type, TOctets content) {
    TAsn1CivilTime time;
    switch (ReadAsn1Time(type, content, time)) {
        case TAsn1TimeForm::Ok: return time;
        case TAsn1TimeForm::Unconvertible: throw EWireloCryptoError(TWireloCryptoErrorCode::seCannotConvert);
        case TAsn1TimeForm::Malformed: break;
    }
    InvalidFormat();
}

int64_t UnixSeconds(const TAsn1CivilTime& t) {
    const int64_t days = DaysFromCivil(t.year, t.month, t.day) - DaysFromCivil(1970, 1, 1);
    // Days before 1970 are negative while the time of day is still added: 1969-12-31 23:59:59
    // gives -86400 + 86399 = -1.
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

rtl::TDateTime EncodeCivilTime(const TAsn1CivilTime& t) {
    // Day 0 is 1899-12-30; before it the time of day still counts away from zero.
    const int64_t days = DaysFromCivil(t.year, t.month, t.day) - DaysFromCivil(1899, 12, 30);
    const double fraction = (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
    // On negative days the fraction is subtracted: 1899-12-29 06:00 has days -1 and fraction 0.25,
    // which gives -1.25 and not -0.75.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

bool UtcToLocal(const TAsn1CivilTime& utc, TAsn1CivilTime& local, std::string& failure) {
    local = TAsn1CivilTime();
    struct tm in {};
    in.tm_year = utc.year - 1900;
    in.tm_mon = utc.month - 1;
    in.tm_mday = utc.day;
    in.tm_hour = utc.hour;
    in.tm_min = utc.minute;
    in.tm_sec = utc.second;
    // timegm returns -1 both on failure and for 1969-12-31 23:59:59, so errno is cleared first to
    // tell the two apart.
    errno = 0;
    const time_t instant = timegm(&in);
    struct tm out {};
    if ((instant == time_t(-1) && errno != 0) || localtime_r(&instant, &out) == nullptr) {
        // A failing call may leave errno at zero; EOVERFLOW then supplies a meaningful reason.
        const int err = errno != 0 ? errno : EOVERFLOW;
        failure = std::string("Failed to convert ASN.1 UTC time to local time: ") + std::strerror(err);
        return false;
    }
    local.year = out.tm_year + 1900;
    local.month = out.tm_mon + 1;
    local.day = out.tm_mday;
    local.hour = out.tm_hour;
    local.minute = out.tm_min;
    local.second = out.tm_sec;
    return true;
}

TAsn1CivilTime UtcToLocal(const TAsn1CivilTime& utc) {
    TAsn1CivilTime local;
    std::string failure;
    if (!UtcToLocal(utc, local, failure)) throw EWireloCryptoError(failure, TWireloCryptoErrorCode::seCannotConvert);
    return local;
}

}  // namespace quenvail::crypto::asn1detail
