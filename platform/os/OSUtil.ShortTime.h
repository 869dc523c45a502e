#pragma once
// A time of day in the user's short time format: the LC_TIME locale's time format without
// its seconds ("14:00" in most locales, "02:00 PM" where the locale writes a 12-hour clock).

#include <cstdint>
#include <string>
#include <string_view>

namespace quenvail::os {

// The locale's time format (strftime conversions) reduced to hours and minutes: %T and %r
// spelled out, then the seconds and the separator before them removed.
[[nodiscard]] std::string ShortTimePattern(std::string_view timeFormat);
// hour 0-23 and minute 0-59 formatted by the user's LC_TIME (the environment, not the
// process locale); "hh:mm" when the locale cannot be loaded.
[[nodiscard]] std::string FormatShortTime(int32_t hour, int32_t minute);
// A date and time of day in the user's LC_TIME: the date format, then a space and the time
// format with its seconds, the time left out when it is exactly midnight ("yyyy-mm-dd" and
// "hh:mm:ss" when the locale cannot be loaded).
[[nodiscard]] std::string FormatLocaleDateTime(int32_t year, int32_t month, int32_t day, int32_t hour,
                                               int32_t minute, int32_t second);
// A date and time of day in the user's LC_TIME: the date format, a space and the short time
// (the time format without its seconds), the time given also at midnight ("yyyy-mm-dd hh:mm"
// when the locale cannot be loaded).
[[nodiscard]] std::string FormatLocaleDateShortTime(int32_t year, int32_t month, int32_t day, int32_t hour,
                                                    int32_t minute);

}  // namespace quenvail::os
