// The short time of the user's LC_TIME.

#include "platform/os/OSUtil.ShortTime.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <ctime>

namespace quenvail::os {

namespace {

// The search resumes behind the inserted text, so a replacement that contains what it replaces is
// not expanded again. The searched text must not be empty.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

// Composite conversions are spelled out first because only a literal %S can be cut: "%r" becomes
// "%I:%M:%S %p" and ends as "%I:%M %p".
std::string ShortTimePattern(std::string_view timeFormat) {
    std::string pattern(timeFormat);
    ReplaceAll(pattern, "%T", "%H:%M:%S");
    ReplaceAll(pattern, "%r", "%I:%M:%S %p");
    // The seconds with the one separator character before them (":" or ".").
    for (size_t at = pattern.find("%S"); at != std::string::npos; at = pattern.find("%S")) {
        // In "%H:%M:%S" the seconds are found at 6, so from is 5 and three characters go, leaving
        // "%H:%M". A blank before the seconds stays.
        const size_t from = at > 0 && pattern[at - 1] != '%' && pattern[at - 1] != ' ' ? at - 1 : at;
        pattern.erase(from, at + 2 - from);
    }
    // A format without an hour conversion, such as an empty one, would show no usable time, so the
    // 24-hour pattern takes its place.
    if (pattern.find("%H") == std::string::npos && pattern.find("%I") == std::string::npos &&
        pattern.find("%l") == std::string::npos && pattern.find("%k") == std::string::npos &&
        pattern.find("%R") == std::string::npos)
        return "%H:%M";
    return pattern;
}

namespace {

// tm formatted by the pattern that patternOf makes from the user's LC_TIME; fallback when
// the locale cannot be loaded.
template <class PatternOf>
std::string FormatInUserLocale(const std::tm& tm, PatternOf patternOf, const std::string& fallback) {
    // The empty name selects the locale from the environment. A separate locale object leaves the
    // process locale, which other threads may be using, unchanged.
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return fallback;
    // Copied into a string because text from nl_langinfo_l may not be used after freelocale.
    const std::string pattern = patternOf(locale);
    char buffer[128] = {};
    const size_t length = strftime_l(buffer, sizeof buffer, pattern.c_str(), &tm, locale);
    freelocale(locale);
    return std::string(buffer, length);
}

// struct tm counts years from 1900 and months from 0: 2024-03-05 is stored as 124, 2, 5.
std::tm CalendarTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

}  // namespace

std::string FormatShortTime(int32_t hour, int32_t minute) {
    std::tm tm{};
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // Day 1 and year 100 make this 1 January 2000, a valid date; a zeroed tm would hold day 0.
    tm.tm_mday = 1;
    tm.tm_year = 100;
    char fallback[16] = {};
    std::snprintf(fallback, sizeof fallback, "%02d:%02d", hour, minute);
    return FormatInUserLocale(
        tm, [](locale_t locale) { return ShortTimePattern(nl_langinfo_l(T_FMT, locale)); }, fallback);
}

std::string FormatLocaleDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                 int32_t second) {
    const std::tm tm = CalendarTime(year, month, day, hour, minute, second);
    // Judged to the second: 00:00:01 still shows its time. The fallback and the locale pattern
    // both follow this flag.
    const bool midnight = hour == 0 && minute == 0 && second == 0;
    char fallback[40] = {};
    if (midnight)
        std::snprintf(fallback, sizeof fallback, "%04d-%02d-%02d", year, month, day);
    else
        std::snprintf(fallback, sizeof fallback, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                      second);
    return FormatInUserLocale(
        tm,
        [midnight](locale_t locale) {
            std::string pattern = nl_langinfo_l(D_FMT, locale);
            if (!midnight) pattern += std::string(" ") + nl_langinfo_l(T_FMT, locale);
            return pattern;
        },
        fallback);
}

std::string FormatLocaleDateShortTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute) {
    char fallback[40] = {};
    std::snprintf(fallback, sizeof fallback, "%04d-%02d-%02d %02d:%02d", year, month, day, hour, minute);
    return FormatInUserLocale(
        CalendarTime(year, month, day, hour, minute, 0),
        [](locale_t locale) {
            return std::string(nl_langinfo_l(D_FMT, locale)) + " " + ShortTimePattern(nl_langinfo_l(T_FMT, locale));
        },
        fallback);
}

}  // namespace quenvail::os
