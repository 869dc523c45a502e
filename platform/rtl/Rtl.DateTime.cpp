// Calendar arithmetic of the date-time value: days from 1899-12-30 with the time of day as
// fraction, on the proleptic Gregorian calendar.

#include "platform/rtl/Rtl.DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace quenvail::rtl {

namespace {

// 1970-01-01 is day 25569.
constexpr int64_t kUnixEpochDay = 25569;
constexpr int64_t kMsPerDay = 86400000;

// Rounds towards minus infinity where C++ division rounds towards zero: -1 ms over kMsPerDay is
// day -1, not 0, which leaves a time of day of 86399999 ms instead of a negative one.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// Days from 1970-01-01 to a civil date.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // Counts years from March, so that the leap day is the last day of its year and shifts no
    // later month.
    year -= month <= 2;
    const int64_t era = FloorDiv(year, 400);
    const int64_t yearOfEra = year - era * 400;
    // March counts as month 0 and February as 11; the 153/5 slope reproduces the 31 and 30 day
    // pattern. 1 March gives 0, 1 January gives 306.
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 the era is 4 and dayOfEra 135080, so the result is 584388 + 135080 - 719468 =
    // 0.
    return era * 146097 + dayOfEra - 719468;
}

bool IsLeapYear(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int32_t DaysInMonth(int32_t year, int32_t month) {
    static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12, as it indexes the table; TryEncodeDate tests it before it calls this.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

TDateTime FromDaysAndMilliseconds(int64_t days, int64_t msOfDay) {
    return static_cast<double>(days) + static_cast<double>(msOfDay) / static_cast<double>(kMsPerDay);
}

}  // namespace

bool TryEncodeDate(int32_t year, int32_t month, int32_t day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    result = static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochDay);
    return true;
}

bool TryEncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond, TDateTime& result) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return false;
    // The largest accepted time is 86399999 ms, so the fraction stays below 1 and can be added to
    // a date without changing the day.
    result = FromDaysAndMilliseconds(0, ((hour * 60 + minute) * 60 + second) * 1000 + millisecond);
    return true;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
    TDateTimeParts parts;
    // NaN and infinities give the default fields, the same as for the value 0.
    if (!std::isfinite(value)) return parts;
    const auto ms = static_cast<int64_t>(std::llround(value * static_cast<double>(kMsPerDay)));
    // The floor keeps msOfDay within 0 to 86399999 for days before 1899-12-30 too: -0.25 becomes
    // day -1 with 64800000 ms, which is 18:00 on 1899-12-29.
    const int64_t day = FloorDiv(ms, kMsPerDay);
    const int64_t msOfDay = ms - day * kMsPerDay;
    // Civil date of a day count from 1970-01-01.
    const int64_t z = day - kUnixEpochDay + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t dayOfEra = z - era * 146097;
    // Takes out the leap days so that dividing by 365 gives the year. The last day of an era,
    // 146096, becomes 146096 - 100 + 4 - 1 = 145999, hence year 399 and not 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t d = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February end a year that began in March, so they belong to the next civil year.
    parts.Year = static_cast<int32_t>(yearOfEra + era * 400 + (m <= 2 ? 1 : 0));
    parts.Month = static_cast<int32_t>(m);
    parts.Day = static_cast<int32_t>(d);
    parts.Hour = static_cast<int32_t>(msOfDay / 3600000);
    parts.Minute = static_cast<int32_t>(msOfDay / 60000 % 60);
    parts.Second = static_cast<int32_t>(msOfDay / 1000 % 60);
    parts.Millisecond = static_cast<int32_t>(msOfDay % 1000);
    // 1899-12-30 was a Saturday.
    parts.DayOfWeek = static_cast<int32_t>(((day % 7) + 7 + 6) % 7);
    return parts;
}

TDateTime UnixMillisecondsToDateTime(int64_t milliseconds) {
    const int64_t days = FloorDiv(milliseconds, kMsPerDay);
    return FromDaysAndMilliseconds(days + kUnixEpochDay, milliseconds - days * kMsPerDay);
}

TDateTime NowUtc() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return UnixMillisecondsToDateTime(ms);
}

bool UnixToLocalDateTime(int64_t seconds, int32_t milliseconds, TDateTime& result) {
    const auto t = static_cast<time_t>(seconds);
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr) return false;
    // tm_year counts from 1900 and tm_mon from 0, while DaysFromCivil wants the full year and
    // months from 1.
    const int64_t days =
        DaysFromCivil(int64_t{local.tm_year} + 1900, local.tm_mon + 1, local.tm_mday) + kUnixEpochDay;
    const int64_t msOfDay = ((int64_t{local.tm_hour} * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + milliseconds;
    result = FromDaysAndMilliseconds(days, msOfDay);
    return true;
}

TDateTime Now() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    TDateTime result = 0;
    // The floor keeps the milliseconds within 0 to 999 even before 1970: -1 ms is second -1 plus
    // 999 ms. If the local conversion fails, the UTC value is returned instead.
    if (!UnixToLocalDateTime(FloorDiv(ms, 1000), static_cast<int32_t>(ms - FloorDiv(ms, 1000) * 1000), result))
        return UnixMillisecondsToDateTime(ms);
    return result;
}

TDateTime Today() { return std::floor(Now()); }

}  // namespace quenvail::rtl
