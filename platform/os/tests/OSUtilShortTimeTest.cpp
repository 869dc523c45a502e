// The short time: the locale's time format without its seconds, and the hour 14 in the C
// locale of the environment; a date with its short time, midnight included.

#include <gtest/gtest.h>

#include "platform/os/OSUtil.ShortTime.h"
#include "tests/support/ScopedEnv.h"

namespace quenvail::os {
namespace {

TEST(ShortTime, PatternsLoseTheirSecondsAndKeepTheRest) {
    const struct {
        const char* locale;
        const char* pattern;
    } cases[] = {
        {"%H:%M:%S", "%H:%M"},      {"%T", "%H:%M"},           {"%r", "%I:%M %p"},
        {"%H.%M.%S", "%H.%M"},      {"%I:%M:%S %p", "%I:%M %p"}, {"%p %I:%M:%S", "%p %I:%M"},
        {"%R", "%R"},               {"", "%H:%M"},             {"%S", "%H:%M"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortTimePattern(c.locale), c.pattern) << c.locale;
}

TEST(ShortTime, TheEnvironmentsLocaleFormatsTheHour) {
    testsupport::ScopedEnv all("LC_ALL", std::string("C.UTF-8"));
    EXPECT_EQ(FormatShortTime(14, 0), "14:00");
    EXPECT_EQ(FormatShortTime(0, 5), "00:05");
}

TEST(ShortTime, DateWithShortTimeKeepsMidnight) {
    testsupport::ScopedEnv all("LC_ALL", std::string("C.UTF-8"));
    EXPECT_EQ(FormatLocaleDateShortTime(2026, 12, 14, 9, 5), "12/14/26 09:05");
    EXPECT_EQ(FormatLocaleDateShortTime(2026, 1, 2, 0, 0), "01/02/26 00:00");
}

}  // namespace
}  // namespace quenvail::os
