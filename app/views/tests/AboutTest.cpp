// The About box: its page for statistics the test sets on a clock the test sets (plural
// forms and thresholds, English and another language), the statistics read from a
// database compared with the sqlite3 program's answers, and the box itself on a private
// desktop with its links, one whose address is not set saying so.

#include "app/views/GUI.About.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/update/General.OnlineUpdate.h"
#include "app/views/tests/BoxesClosed.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "core/i18n/General.Lang.h"
#include "net/addr/NetUtil.h"
#include "platform/rtl/Rtl.DateTime.h"
#include "platform/widgets/Widgets.Placement.h"
#include "platform/widgets/tests/GtkTestEnv.h"
#include "tests/netns/NetnsLab.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TextHas.h"

using namespace quenvail;
using namespace quenvail::app;
using testsupport::ScopedEnv;
using testsupport::TempFolder;

namespace {

// Statistics go in as plain numbers and come out as page text, so the tests pin each step between
// the two. Hand-written TAboutStats go straight to BuildAboutBody; a filled database goes through
// ReadAboutStats first and its result is then fed to the same page builder. The box test clicks
// links through the form's handler and reads back what a fake xdg-open recorded. Times are day
// numbers whose fraction is the time of day, and the fixed time passed in keeps the real clock out
// of the wording.
constexpr rtl::TDateTime kNow = 46000.5;   // noon
// A TDateTime counts days, so one minute is 1/1440 of its unit.
constexpr double kMinute = 1.0 / 1440;

using testsupport::Has;

// The search resumes one character after each hit, so overlapping hits would count too.
size_t Count(const std::string& body, const std::string& text) {
    size_t n = 0;
    for (size_t at = body.find(text); at != std::string::npos; at = body.find(text, at + 1)) ++n;
    return n;
}

// A file that does not exist yet reads as an empty string, which lets the box test poll the record
// before the script has created it.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A first day or last sighting of 0 means there is none, and its line is left out: {3, 0, kNow -
// kMinute} gives two lines, devices and last scan. Units change at 60 and 1440 minutes and are cut
// down, not rounded: 1439 minutes is 23 hours, 1440 is 1 day.
TEST(AboutPage, ShowsTheStatisticsThatExistWithTheirThresholds) {
    const struct {
        const char* name;
        TAboutStats stats;
        size_t lines;
        std::string text;   // the last line's
    } cases[] = {
        {"an empty database: the devices line alone", {}, 1, "Tracked 0 devices"},
        {"one device", {1, 0, 0}, 1, "Tracked 1 device"},
        {"watching since today", {3, std::floor(kNow), 0}, 2, "Started watching your network today"},
        {"watching since yesterday", {3, std::floor(kNow) - 1, 0}, 2, "Watched your network for 1 day"},
        {"watching for 40 days", {3, std::floor(kNow) - 40, 0}, 2, "Watched your network for 40 days"},
        {"seen 30 s ago", {3, 0, kNow - kMinute / 2}, 2, "Last scan: just now"},
        {"seen 1 minute ago", {3, 0, kNow - kMinute}, 2, "Last scan: 1 minute ago"},
        {"seen 59 minutes ago", {3, 0, kNow - 59 * kMinute}, 2, "Last scan: 59 minutes ago"},
        {"seen 60 minutes ago", {3, 0, kNow - 60 * kMinute}, 2, "Last scan: 1 hour ago"},
        {"seen 1439 minutes ago", {3, 0, kNow - 1439 * kMinute}, 2, "Last scan: 23 hours ago"},
        {"seen 1440 minutes ago", {3, 0, kNow - 1440 * kMinute}, 2, "Last scan: 1 day ago"},
        {"seen 3 days ago, watching for 9", {3, std::floor(kNow) - 9, kNow - 3}, 3, "Last scan: 3 days ago"},
        {"a sighting after now (clock set back)", {3, 0, kNow + 1}, 2, "Last scan: just now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = BuildAboutBody(c.stats, kNow, nullptr);
        EXPECT_EQ(Count(body, "<div class=\"stat\">"), c.lines) << body;
        // The closing tags tie the text to the end of the list, which checks the order of the
        // lines as well. They also catch a wrong plural, since "1 devices" would not match "1
        // device</span>".
        EXPECT_TRUE(Has(body, "<span>" + c.text + "</span></div></div>")) << body;
    }
}

TEST(AboutPage, HeadNamesTheVersionAndProcessorAndBothLinks) {
    utsname machine{};
    ASSERT_EQ(uname(&machine), 0);
    // The tag brings its own leading space, so it is appended to the version without a separator.
    EXPECT_EQ(ProcessorTag(), std::string(" [") + machine.machine + "]");

    const std::string body = BuildAboutBody({}, kNow, nullptr);
    EXPECT_TRUE(Has(body, "<img src=\"@ICON_COLOR_SVG\" alt=\"\"><div><div class=\"name\">Quenvail</div>"));
    EXPECT_TRUE(Has(body, "<div class=\"dim\">Version " + GetProductVersion() + ProcessorTag() + "</div>"));
    EXPECT_TRUE(Has(body, "<div class=\"note plain\"><b>Since installation Quenvail has:</b>"));
    // The links carry qvl: names instead of addresses; the form's click handler turns them into
    // the configured pages.
    EXPECT_TRUE(Has(body, "<div class=\"links\"><a href=\"qvl:website\">Website</a><a href=\"qvl:contact\">Contact "
                          "us</a></div>"));
}

// Russian picks the form by the number's ending, not by whether it is 1: 21 takes the same form as
// 1, while 3 and 0 each take another.
TEST(AboutPage, SpeaksTheLanguageWithItsPluralForms) {
    core::TLanguage russian;
    russian.LoadFromResource("Russian");
    const struct {
        TAboutStats stats;
        const char* text;
    } cases[] = {
        {{0, 0, 0}, "Отслежено 0 устройств"},
        {{1, 0, 0}, "Отслежено 1 устройство"},
        {{3, 0, 0}, "Отслежено 3 устройства"},
        {{21, 0, 0}, "Отслежено 21 устройство"},
        {{5, std::floor(kNow), 0}, "Начал наблюдать за вашей сетью сегодня"},
        {{5, 0, kNow - 59 * kMinute}, "Последнее сканирование: 59 минут назад"},
        {{5, 0, kNow - 2 * 60 * kMinute}, "Последнее сканирование: 2 часа назад"},
    };
    for (const auto& c : cases) {
        const std::string body = BuildAboutBody(c.stats, kNow, &russian);
        EXPECT_TRUE(Has(body, c.text)) << c.text << "\n" << body;
        EXPECT_TRUE(Has(body, ">Веб-сайт</a>"));
        EXPECT_TRUE(Has(body, "Наблюдение за устройствами вашей локальной сети")) << body;
    }
}

TEST(AboutStats, EqualWhatTheSqliteProgramCounts) {
    TempFolder dir;
    const std::string file = dir / "Quenvail.DB";
    core::TDatabase db(file);
    // These zeros are the values for which the page leaves out its watching and last scan lines.
    EXPECT_EQ(ReadAboutStats(db).DeviceCount, 0);
    EXPECT_EQ(ReadAboutStats(db).FirstActivityDay, 0);
    EXPECT_EQ(ReadAboutStats(db).LastSeen, 0);

    const char* macs[] = {"00:11:22:33:44:01", "00:11:22:33:44:02", "00:11:22:33:44:03"};
    // The oldest sighting is the first and the newest the second, with the third six hours old, so
    // taking simply the last row saved would give a wrong newest time.
    const double seen[] = {kNow - 2, kNow - 59 * kMinute, kNow - 0.25};
    for (size_t i = 0; i < std::size(macs); ++i) {
        core::TDeviceItem item(net::StrToHWAddrValue(macs[i]));
        item.FirstSeen = item.LastSeen = seen[i];
        db.SaveDevice(item);
        db.AddActivity(item.HWAddr, net::StrToIPAddr("10.0.0." + std::to_string(i + 2)), seen[i]);
    }
    const TAboutStats stats = ReadAboutStats(db);
    const auto number = [&](const std::string& sql) {
        // The sqlite3 program reads the file while db is still open, so the saved rows must
        // already be visible to another process.
        return std::stod(core::testing::Cli(file, sql));
    };
    EXPECT_EQ(stats.DeviceCount, number("SELECT COUNT(*) FROM DEVICE"));
    EXPECT_EQ(stats.DeviceCount, 3);
    // Day 0 of a TDateTime is 1899-12-30, so subtracting its julianday puts the SQL answer on the
    // same scale.
    EXPECT_NEAR(stats.FirstActivityDay, number("SELECT julianday(MIN(DAY)) - julianday('1899-12-30') FROM ACTIVITY"),
                1e-6);
    // The tolerance is one second, 1/86400 of a day.
    EXPECT_NEAR(stats.LastSeen, number("SELECT julianday(MAX(LAST_SEEN)) - julianday('1899-12-30') FROM DEVICE"),
                1.0 / 86400);
    const std::string body = BuildAboutBody(stats, kNow, nullptr);
    // Whole days are compared: the first activity is on day 45998 and today is 46000, hence 2.
    EXPECT_TRUE(Has(body, "Watched your network for 2 days"));
    EXPECT_TRUE(Has(body, "Last scan: 59 minutes ago"));
}

TEST(AboutBox, ShowsThePageAndOpensTheConfiguredPages) {
    QUENVAIL_REQUIRE_GTK();
    TempFolder dir;
    const std::string record = dir / "opened";
    // The script appends each argument it gets as a line of its own. The temporary stream closes
    // at the end of this statement, so the script is complete before it can be run.
    std::ofstream(dir / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record << "'\n";
    std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
    // The folder goes in front so that this xdg-open is found before the system's.
    ScopedEnv path("PATH", dir.Path() + ":" + std::getenv("PATH"));

    TfmAbout about(nullptr, {2, std::floor(kNow), kNow - 60 * kMinute},
                   {"https://quenvail.example/", "https://quenvail.example/support/"}, kNow);
    EXPECT_EQ(about.Caption(), "About Quenvail");
    const std::string text = about.hvAbout().PlainText();
    for (const char* line : {"Quenvail", "Website", "Contact us", "Since installation Quenvail has:", "Tracked 2 devices",
                             "Started watching your network today", "Last scan: 1 hour ago"})
        EXPECT_TRUE(Has(text, line)) << line << "\n" << text;
    EXPECT_EQ(about.btOk().Caption(), "OK");
    EXPECT_EQ(about.btOk().ModalResult, widgets::mrOk);
    // Sized to its content: the page, OK 20 below it, the border; no blank band under OK.
    EXPECT_GE(about.Width(), 625);
    EXPECT_LE(about.Height(), about.hvAbout().RequestedHeight() + widgets::PreferredHeight(about.btOk()) +
                                  2 * about.BorderWidth() + 4);

    // An unknown name must open nothing; the exact count of two lines below covers it.
    about.hvAboutAnchorClick("qvl:elsewhere");
    about.hvAboutAnchorClick("qvl:contact");
    about.hvAboutAnchorClick("qvl:website");
    std::string opened;
    // The opener runs as a separate process, so its lines arrive some time after the clicks.
    EXPECT_TRUE(testsupport::NetnsLab::WaitUntil(
        [&] {
            opened = ReadText(record);
            return std::count(opened.begin(), opened.end(), '\n') >= 2;
        },
        std::chrono::seconds(5)));
    // Each address is looked up on its own because the two openers may write in either order.
    EXPECT_TRUE(Has(opened, "https://quenvail.example/support/\n")) << opened;
    EXPECT_TRUE(Has(opened, "https://quenvail.example/\n")) << opened;
    EXPECT_EQ(std::count(opened.begin(), opened.end(), '\n'), 2) << opened;

    // A page whose address is not set: its link is there and says so; nothing is opened.
    quenvail::app::testing::TBoxesClosed told;
    TfmAbout unset(nullptr, {}, {"https://quenvail.example/", ""}, kNow);
    EXPECT_TRUE(Has(unset.hvAbout().PlainText(), "Contact us"));
    unset.hvAboutAnchorClick("qvl:contact");
    EXPECT_EQ(told.texts, std::vector<std::string>{"The address of this page is not configured"});
    // The record must still equal the two lines left by the first box.
    EXPECT_EQ(ReadText(record), opened);
}

}  // namespace
