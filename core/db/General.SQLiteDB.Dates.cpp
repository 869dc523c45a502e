// The text forms of dates kept in the databases: "yyyy-mm-dd" and "yyyy-mm-dd hh:nn:ss".

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/General.SQLiteDB.h"

namespace quenvail::core {

namespace {

// Where each character starts in UTF-8 text: positions count characters, not bytes.
std::vector<size_t> CharacterStarts(std::string_view text) {
    std::vector<size_t> starts;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é1" gives the starts 0
    // and 2.
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

// The decimal number of the characters [first, first + count) (zero-based); false when
// one of them is not an ASCII digit.
bool ReadField(std::string_view text, const std::vector<size_t>& starts, size_t first, size_t count,
               int32_t& value) {
    value = 0;
    // The caller must ensure that first + count does not exceed starts.size(); TextToDate does so
    // by its length check.
    for (size_t k = first; k < first + count; ++k) {
        const char c = text[starts[k]];
        // A character must be exactly one byte long, which also rejects a digit followed by a
        // stray continuation byte.
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
        if (end != starts[k] + 1 || c < '0' || c > '9') return false;
        // "2024" builds up as 2, 20, 202, 2024; fields of at most four digits cannot overflow.
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

std::string DateToText(rtl::TDateTime value, bool withTime) {
    const rtl::TDateTimeParts parts = rtl::DecodeDateTime(value);
    char buffer[64];
    if (withTime)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", parts.Year, parts.Month, parts.Day,
                      parts.Hour, parts.Minute, parts.Second);
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts.Year, parts.Month, parts.Day);
    return buffer;
}

// Resolves to whole seconds, so two calls within one second give the same text; KeepAside then
// appends a counter.
std::string FileStampText(rtl::TDateTime at) {
    const rtl::TDateTimeParts parts = rtl::DecodeDateTime(at);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d-%02d%02d%02d", parts.Year, parts.Month, parts.Day, parts.Hour,
                  parts.Minute, parts.Second);
    return buffer;
}

// Yields 0 for text of another length, a non-digit in a field or values the encoders refuse.
rtl::TDateTime TextToDate(std::string_view text) {
    const std::vector<size_t> starts = CharacterStarts(text);
    // With 10 or 19 characters ensured, every position read below exists, up to index 18.
    if (starts.size() != 19 && starts.size() != 10) return 0;
    int32_t year = 0, month = 0, day = 0;
    rtl::TDateTime date = 0;
    if (!ReadField(text, starts, 0, 4, year) || !ReadField(text, starts, 5, 2, month) ||
        !ReadField(text, starts, 8, 2, day) || !rtl::TryEncodeDate(year, month, day, date))
        return 0;
    if (starts.size() == 10) return date;
    int32_t hour = 0, minute = 0, second = 0;
    rtl::TDateTime time = 0;
    // A time that cannot be read discards the date as well.
    if (!ReadField(text, starts, 11, 2, hour) || !ReadField(text, starts, 14, 2, minute) ||
        !ReadField(text, starts, 17, 2, second) || !rtl::TryEncodeTime(hour, minute, second, 0, time))
        return 0;
    return date + time;
}

}  // namespace quenvail::core
