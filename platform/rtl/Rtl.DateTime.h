#pragma once
// The program's date-and-time value and the calendar arithmetic on it.

#include <cstdint>

namespace quenvail::rtl {

// A date and time of day as a day count from 1899-12-30, the time of day as fraction.
using TDateTime = double;

// The fields of a date-time value (proleptic Gregorian calendar).
struct TDateTimeParts {
    int32_t Year = 1899, Month = 12, Day = 30;
    int32_t Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    int32_t DayOfWeek = 6;  // 0 Sunday .. 6 Saturday
};

// Day count of a civil date; false for a date that does not exist (month 13, 30 February)
// or a year outside 1..9999.
[[nodiscard]] bool TryEncodeDate(int32_t year, int32_t month, int32_t day, TDateTime& result);
// Fraction of a day; false for hour 24 and above, minute or second 60 and above, or
// milliseconds 1000 and above.
[[nodiscard]] bool TryEncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond,
                                 TDateTime& result);
// The fields of a value, rounded to the nearest millisecond first: a time stored as a
// fraction such as 14:07:08.9999999 is 14:07:09.
TDateTimeParts DecodeDateTime(TDateTime value);

// Milliseconds since 1970-01-01 00:00 as a value on the same clock (no zone applied).
TDateTime UnixMillisecondsToDateTime(int64_t milliseconds);
// The current moment in UTC.
TDateTime NowUtc();
// The current moment in the computer's local time.
TDateTime Now();
// Midnight of the current local day.
TDateTime Today();
// A Unix time (seconds, with milliseconds) as local date-time; false when the system
// cannot convert it.
[[nodiscard]] bool UnixToLocalDateTime(int64_t seconds, int32_t milliseconds, TDateTime& result);

}  // namespace quenvail::rtl
