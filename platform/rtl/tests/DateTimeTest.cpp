// Calendar arithmetic of the date-time value against day counts computed independently.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/Rtl.DateTime.h"

using namespace quenvail::rtl;

// Day counts run from 1899-12-30, which is day 0 and a Saturday (6), and go negative before it:
// 0001-01-01 is -693593. The table also holds both ends of the accepted year range, 1 and 9999.
TEST(DateTimeTest, DatesEncodeToTheirDayCountAndBack) {
    struct Case {
        int32_t year, month, day;
        double days;
        int32_t dayOfWeek;
    };
    const Case cases[] = {
        {1899, 12, 30, 0, 6},       {1970, 1, 1, 25569, 4},     {2000, 2, 29, 36585, 2},
        {2026, 3, 5, 46086, 4},     {1, 1, 1, -693593, 1},      {9999, 12, 31, 2958465, 5},
    };
    for (const Case& c : cases) {
        // Starting from -1 keeps the 1899 case honest: its right answer is 0, so a value that was
        // never written shows.
        TDateTime value = -1;
        ASSERT_TRUE(TryEncodeDate(c.year, c.month, c.day, value)) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(value, c.days) << c.year;
        const TDateTimeParts parts = DecodeDateTime(value);
        EXPECT_EQ(parts.Year, c.year);
        EXPECT_EQ(parts.Month, c.month);
        EXPECT_EQ(parts.Day, c.day);
        EXPECT_EQ(parts.DayOfWeek, c.dayOfWeek) << c.year;
    }
}

TEST(DateTimeTest, DatesAndTimesThatDoNotExistAreRefused) {
    TDateTime value = 0;
    EXPECT_FALSE(TryEncodeDate(2026, 13, 5, value));
    EXPECT_FALSE(TryEncodeDate(2026, 0, 5, value));
    EXPECT_FALSE(TryEncodeDate(2026, 2, 29, value));
    // 1900 divides by 100 but not by 400, so it has no 29 February, while 2000-02-29 encodes in
    // the test above.
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, value));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, value));
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1, value));
    EXPECT_FALSE(TryEncodeTime(25, 0, 0, 0, value));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, value));
    EXPECT_FALSE(TryEncodeTime(12, 60, 0, 0, value));
    EXPECT_FALSE(TryEncodeTime(12, 0, 0, 1000, value));
    EXPECT_TRUE(TryEncodeTime(23, 59, 59, 999, value));
}

TEST(DateTimeTest, TimesSurviveTheFractionByRoundingToTheMillisecond) {
    // Every second of a day, added to a date: truncating the fraction instead of rounding
    // it would give one second less for many of them.
    TDateTime date = 0;
    ASSERT_TRUE(TryEncodeDate(2026, 3, 5, date));
    for (int32_t second = 0; second < 86400; ++second) {
        TDateTime time = 0;
        // Second 3725, for example, becomes 1, 62 % 60 = 2 and 5, that is 01:02:05.
        ASSERT_TRUE(TryEncodeTime(second / 3600, second / 60 % 60, second % 60, 0, time));
        const TDateTimeParts parts = DecodeDateTime(date + time);
        ASSERT_EQ(parts.Day, 5);
        ASSERT_EQ(parts.Hour * 3600 + parts.Minute * 60 + parts.Second, second);
        ASSERT_EQ(parts.Millisecond, 0);
    }
}

TEST(DateTimeTest, UnixMillisecondsAndLocalTime) {
    EXPECT_EQ(UnixMillisecondsToDateTime(0), 25569.0);
    EXPECT_EQ(UnixMillisecondsToDateTime(-86400000), 25568.0);
    // 784111777 seconds are 9075 whole days and 31777 seconds, which is 08:49:37.
    const TDateTimeParts parts = DecodeDateTime(UnixMillisecondsToDateTime(784111777000));
    EXPECT_EQ(parts.Year, 1994);
    EXPECT_EQ(parts.Hour, 8);
    EXPECT_EQ(parts.Second, 37);
    // Local time: within a day of UTC, and Today is the start of the current local day.
    const TDateTime now = Now();
    EXPECT_LT(std::fabs(now - NowUtc()), 1.0);
    const TDateTime today = Today();
    EXPECT_EQ(today, std::floor(today));
    // Now is read before Today, so midnight can fall between them and make the difference
    // negative; the extra 0.001 day is about 86 seconds of slack.
    EXPECT_LT(std::fabs(now - today), 1.001);
    EXPECT_TRUE(std::isfinite(DecodeDateTime(NAN).Year));
}
