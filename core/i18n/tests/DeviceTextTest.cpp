// Device display texts: the identification joined by arrows, and the relative date of a
// sighting counted in local calendar days, in English, Russian and Latvian (the embedded
// dictionary) and across daylight-saving changes.

#include <gtest/gtest.h>

#include <time.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/i18n/Core.Common.DeviceText.h"
#include "core/i18n/Core.Lang.h"
#include "core/i18n/General.Lang.h"
#include "core/i18n/Orbique.Lang.h"
#include "platform/rtl/Rtl.DateTime.h"
#include "tests/support/ScopedEnv.h"

namespace quenvail::core {
namespace {

using rtl::TDateTime;

TDateTime At(int year, int month, int day, int hour, int minute) {
    TDateTime date = 0, time = 0;
    EXPECT_TRUE(rtl::TryEncodeDate(year, month, day, date));
    EXPECT_TRUE(rtl::TryEncodeTime(hour, minute, 0, 0, time));
    return date + time;
}

// The local date-time of a moment, in whatever zone TZ names.
TDateTime LocalOf(int64_t unixSeconds) {
    TDateTime local = 0;
    EXPECT_TRUE(rtl::UnixToLocalDateTime(unixSeconds, 0, local));
    return local;
}

// TZ for one scope; the C library reads it again on entry and on exit.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& zone) : env_(std::in_place, "TZ", zone) { tzset(); }
    ~ScopedTimeZone() {
        env_.reset();
        tzset();
    }

private:
    std::optional<testsupport::ScopedEnv> env_;
};

struct TExpected {
    std::string English, Russian, Latvian;
};

class RelativeDate : public ::testing::Test {
protected:
    void SetUp() override {
        russian_.LoadFromResource("Russian");
        latvian_.LoadFromResource("Latvian");
        english_.LoadFromResource("English");
        ASSERT_EQ(russian_.LanguageName(), "Russian");
        ASSERT_EQ(latvian_.LanguageName(), "Latvian");
    }
    void ExpectTexts(TDateTime value, TDateTime now, const TExpected& expected, const std::string& what) {
        EXPECT_EQ(FormatRelativeDate(value, now, &english_), expected.English) << what;
        EXPECT_EQ(FormatRelativeDate(value, now, &russian_), expected.Russian) << what;
        EXPECT_EQ(FormatRelativeDate(value, now, &latvian_), expected.Latvian) << what;
    }

    TLanguage english_, russian_, latvian_;
};

TEST_F(RelativeDate, CountsCalendarDaysInEachLanguage) {
    const TDateTime now = At(2026, 6, 15, 14, 0);
    struct Case {
        const char* what;
        TDateTime value;
        TExpected expected;
    };
    const std::vector<Case> cases = {
        {"earlier today, many hours back", At(2026, 6, 15, 0, 0), {"Today", "Сегодня", "Šodien"}},
        {"later today", At(2026, 6, 15, 23, 59), {"Today", "Сегодня", "Šodien"}},
        {"yesterday 23:59", At(2026, 6, 14, 23, 59), {"Yesterday", "Вчера", "Vakar"}},
        {"yesterday 00:00", At(2026, 6, 14, 0, 0), {"Yesterday", "Вчера", "Vakar"}},
        {"two days back", At(2026, 6, 13, 23, 59), {"2 days ago", "2 дня назад", "pirms 2 dienām"}},
        {"eleven days back", At(2026, 6, 4, 12, 0), {"11 days ago", "11 дней назад", "pirms 11 dienām"}},
        {"21 days back", At(2026, 5, 25, 12, 0), {"21 days ago", "21 день назад", "pirms 21 dienas"}},
        // Less than 30 days of time but 30 calendar days: the time of day is dropped.
        {"30 days back, late in the day", At(2026, 5, 16, 23, 59), {"30 days ago", "30 дней назад", "pirms 30 dienām"}},
        {"31 days back", At(2026, 5, 15, 0, 0), {"1 month ago", "1 месяц назад", "pirms 1 mēneša"}},
        {"122 days back: 4 months", At(2026, 2, 13, 9, 0), {"4 months ago", "4 месяца назад", "pirms 4 mēnešiem"}},
        {"152 days back: still 4 months", At(2026, 1, 14, 9, 0), {"4 months ago", "4 месяца назад", "pirms 4 mēnešiem"}},
        {"153 days back: 5 months", At(2026, 1, 13, 9, 0), {"5 months ago", "5 месяцев назад", "pirms 5 mēnešiem"}},
        {"21 months back", At(2024, 9, 10, 9, 0), {"21 months ago", "21 месяц назад", "pirms 21 mēneša"}},
        // A date after today counts its distance the same way.
        {"tomorrow", At(2026, 6, 16, 8, 0), {"1 day ago", "1 день назад", "pirms 1 dienas"}},
    };
    for (const auto& c : cases) ExpectTexts(c.value, now, c.expected, c.what);
}

TEST_F(RelativeDate, DaylightSavingChangesDoNotShiftTheDayCount) {
    ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        const char* what;
        int64_t value, now;  // Unix seconds
        TExpected expected;
    };
    const std::vector<Case> cases = {
        // Clocks go forward on 2026-03-29: 00:30 CET that day to 00:10 CEST the next is
        // under 23 hours, and still yesterday.
        {"spring: yesterday", 1774740600 /* 03-28 23:30Z */, 1774822200 /* 03-29 22:10Z */,
         {"Yesterday", "Вчера", "Vakar"}},
        // 30 calendar days from 03-01 00:30 CET to 03-31 00:10 CEST, an hour short in time.
        {"spring: 30 days", 1772321400 /* 02-28 23:30Z */, 1774908600 /* 03-30 22:10Z */,
         {"30 days ago", "30 дней назад", "pirms 30 dienām"}},
        // Clocks go back on 2026-10-25: 10-24 23:30 CEST to 10-26 00:20 CET is under
        // 26 hours, and two calendar days.
        {"autumn: two days", 1792877400 /* 10-24 21:30Z */, 1792970400 /* 10-25 23:20Z */,
         {"2 days ago", "2 дня назад", "pirms 2 dienām"}},
    };
    for (const auto& c : cases) {
        const TDateTime value = LocalOf(c.value), now = LocalOf(c.now);
        ExpectTexts(value, now, c.expected, c.what);
    }
    // The local times the cases are written for.
    EXPECT_EQ(LocalOf(1774740600), At(2026, 3, 29, 0, 30));
    EXPECT_EQ(LocalOf(1774822200), At(2026, 3, 30, 0, 10));
    EXPECT_EQ(LocalOf(1772321400), At(2026, 3, 1, 0, 30));
    EXPECT_EQ(LocalOf(1774908600), At(2026, 3, 31, 0, 10));
    EXPECT_EQ(LocalOf(1792877400), At(2026, 10, 24, 23, 30));
    EXPECT_EQ(LocalOf(1792970400), At(2026, 10, 26, 0, 20));
}

TEST(RelativeDateWithoutDictionary, GivesTheEnglishTexts) {
    const TDateTime now = At(2026, 6, 15, 14, 0);
    EXPECT_EQ(FormatRelativeDate(At(2026, 6, 15, 1, 0), now, nullptr), "Today");
    EXPECT_EQ(FormatRelativeDate(At(2026, 6, 14, 1, 0), now, nullptr), "Yesterday");
    EXPECT_EQ(FormatRelativeDate(At(2026, 6, 16, 1, 0), now, nullptr), "1 day ago");
    EXPECT_EQ(FormatRelativeDate(At(2026, 6, 10, 1, 0), now, nullptr), "5 days ago");
    EXPECT_EQ(FormatRelativeDate(At(2026, 5, 15, 1, 0), now, nullptr), "1 month ago");
    EXPECT_EQ(FormatRelativeDate(At(2026, 3, 15, 1, 0), now, nullptr), "3 months ago");
    EXPECT_EQ(FormatRelativeDate(std::nan(""), now, nullptr), "");
}

// The program's dictionary, started from the environment's language.
TEST(RelativeDateGlobal, UsesTheProgramsDictionaryAndClock) {
    testsupport::ScopedEnv language("LANGUAGE", std::nullopt), all("LC_ALL", std::string("ru_RU.UTF-8")),
        messages("LC_MESSAGES", std::nullopt), lang("LANG", std::nullopt);
    StartLanguage();
    ASSERT_NE(Lang, nullptr);
    EXPECT_EQ(Lang->LanguageName(), "Russian");
    EXPECT_EQ(FormatRelativeDate(rtl::Now()), "Сегодня");
    EXPECT_EQ(FormatRelativeDate(rtl::Today() - 1), "Вчера");
    EXPECT_EQ(FormatRelativeDate(At(2026, 5, 25, 12, 0), At(2026, 6, 15, 14, 0)), "21 день назад");
    StopLanguage();
}

TDeviceId Id(std::string type, std::string brand, std::string model) {
    TDeviceId id;
    id.DeviceType = std::move(type);
    id.Brand = std::move(brand);
    id.Model = std::move(model);
    return id;
}

TEST(DeviceIdText, JoinsBrandAndModelWithArrows) {
    struct Case {
        TDeviceId id;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {Id("", "Acme", "X-1000"), "Acme \xE2\x86\x92 X-1000"},
        {Id("", "", "X-1000"), "X-1000"},
        {Id("", "Acme", ""), "Acme"},
        {Id("", "", ""), ""},
        // Without name tables a type code shows nothing, not the code.
        {Id("ROUTER", "Acme", "X-1000"), "Acme \xE2\x86\x92 X-1000"},
        {Id("ROUTER", "", ""), ""},
    };
    TLanguage english;
    english.LoadFromResource("English");
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDeviceId(c.id, &english, nullptr), c.expected) << c.id.Brand << "/" << c.id.Model;
        EXPECT_EQ(FormatDeviceId(c.id, nullptr, nullptr), c.expected) << c.id.Brand << "/" << c.id.Model;
    }
    ASSERT_EQ(Lang, nullptr);
    ASSERT_EQ(OrbiqueLang, nullptr);
    EXPECT_EQ(FormatDeviceId(Id("ROUTER", "Acme", "X-1000")), "Acme \xE2\x86\x92 X-1000");
}

TEST(DeviceIdText, NamesTheTypeInTheDictionarysLanguageOnly) {
    const auto typeNames = TOrbiqueLang::Create();
    struct Case {
        const char* language;
        std::string router;  // the language's name for ROUTER
    };
    const std::vector<Case> languages = {
        {"English", "Router"}, {"Russian", "Маршрутизатор"}, {"Latvian", "Maršrutētājs"}};
    for (const auto& l : languages) {
        TLanguage lang;
        lang.LoadFromResource(l.language);
        ASSERT_EQ(lang.LanguageName(), l.language);
        const std::string arrow = " \xE2\x86\x92 ";
        EXPECT_EQ(FormatDeviceId(Id("ROUTER", "Acme", "X-1000"), &lang, typeNames.get()),
                  l.router + arrow + "Acme" + arrow + "X-1000");
        EXPECT_EQ(FormatDeviceId(Id("ROUTER", "", "X-1000"), &lang, typeNames.get()), l.router + arrow + "X-1000");
        EXPECT_EQ(FormatDeviceId(Id("ROUTER", "", ""), &lang, typeNames.get()), l.router);
        // A code the table lacks (codes are exact) leaves the type out, not the code in.
        EXPECT_EQ(FormatDeviceId(Id("NOT_A_TYPE", "Acme", ""), &lang, typeNames.get()), "Acme");
        EXPECT_EQ(FormatDeviceId(Id("router", "Acme", "X-1000"), &lang, typeNames.get()), "Acme" + arrow + "X-1000");
        EXPECT_EQ(FormatDeviceId(Id("NOT_A_TYPE", "", ""), &lang, typeNames.get()), "");
    }

    // A dictionary language that the name tables do not have: no English name instead.
    TLanguage other;
    other.LoadFromText("[Esperanto]\r\nToday=Hodia\xC5\xAD\r\n");
    other.SetLanguage("Esperanto");
    ASSERT_EQ(other.LanguageName(), "Esperanto");
    EXPECT_EQ(FormatDeviceId(Id("ROUTER", "Acme", ""), &other, typeNames.get()), "Acme");
    EXPECT_EQ(FormatDeviceId(Id("ROUTER", "", ""), &other, typeNames.get()), "");
}

// The program's dictionary and name tables, as started for a Latvian desktop.
TEST(DeviceIdTextGlobal, FollowsTheProgramsDictionaryLanguage) {
    testsupport::ScopedEnv language("LANGUAGE", std::nullopt), all("LC_ALL", std::string("lv_LV.UTF-8")),
        messages("LC_MESSAGES", std::nullopt), lang("LANG", std::nullopt);
    StartLanguage();
    InitializeOrbiqueLang();
    ASSERT_NE(Lang, nullptr);
    ASSERT_NE(OrbiqueLang, nullptr);
    const TDeviceId id = Id("PRINTER", "Acme", "");
    const std::string arrow = " \xE2\x86\x92 ";
    EXPECT_EQ(FormatDeviceId(id), "Printeris" + arrow + "Acme");
    Lang->SetLanguage("German");
    EXPECT_EQ(FormatDeviceId(id), "Drucker" + arrow + "Acme");
    FinalizeOrbiqueLang();
    StopLanguage();
}

}  // namespace
}  // namespace quenvail::core
