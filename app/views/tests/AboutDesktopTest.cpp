// The About box on a private desktop, for databases the test writes: the page read through
// the accessibility bus (the view's description, as a screen reader reads it) on a clock
// the demo is given, its numbers against the sqlite3 program's, and the box closed by its
// button.

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <optional>
#include <string>
#include <vector>

#include "app/update/General.OnlineUpdate.h"
#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "net/addr/NetUtil.h"
#include "platform/rtl/Rtl.Format.h"
#include "tests/desktop/DemoDesktopFixture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/SourcePath.h"

namespace quenvail::app {
namespace {

using namespace quenvail::testsupport;
using namespace std::chrono_literals;

constexpr double kSeen = 46000.5;   // noon of a day
constexpr double kMinute = 1.0 / 1440;

class AboutDesktopTest : public DemoDesktopFixture {
protected:
    // Runs the demo on the database at that time, reads the box titled title, closes it by
    // the button and answers the page's text.
    std::string ShowAbout(const std::string& file, double now, const std::string& title, const std::string& ok,
                          const std::string& wanted, const std::string& screenshot = "") {
        ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string("detect_leaks=0"));
        Background demo({QUENVAIL_ABOUT_DEMO, file, rtl::Format("%.9f", now)}, folder_ / "demo.log");
        const std::string box =
            Tool({kPython3, testsupport::SourcePath("app/views/tests/data/box_reader.py"), "app_about_demo", title, wanted}, 20s);
        EXPECT_NE(box.find("buttons=" + ok + "\n"), std::string::npos) << box;
        if (!screenshot.empty()) Session().Screenshot(screenshot);
        Tool({kPython3, testsupport::SourcePath("platform/widgets/tests/atspi_driver.py"), "app_about_demo", "click",
              "push_button", ok},
             20s);
        EXPECT_TRUE(WaitForOutput(demo, [](const std::string& out) {
            return out.find("demo: closed 1") != std::string::npos;
        })) << demo.Output();
        const size_t text = box.find("text=");
        return text == std::string::npos ? std::string() : box.substr(text + 5);
    }

    TempFolder folder_{"qv-about"};
};

TEST_F(AboutDesktopTest, AnEmptyDatabaseShowsOnlyTheDevicesLineInTheLanguage) {
    const std::string file = folder_ / "empty.db";
    { core::TDatabase create(file); }
    ScopedEnv language("LANGUAGE", std::nullopt);
    ScopedEnv locale("LC_ALL", std::string("ru_RU.UTF-8"));
    const std::string text =
        ShowAbout(file, kSeen, "О программе Quenvail", "ОК", "Отслежено", "about-01-empty-russian");
    EXPECT_NE(text.find("Отслежено 0 устройств"), std::string::npos) << text;
    EXPECT_EQ(text.find("Последнее сканирование"), std::string::npos) << text;
    EXPECT_EQ(text.find("сетью"), std::string::npos) << text;
}

TEST_F(AboutDesktopTest, LastScanAndWatchingFollowTheClockAndTheDatabase) {
    const std::string file = folder_ / "Quenvail.DB";
    {
        core::TDatabase db(file);
        db.SetConfigText("WebPageUrl", "https://quenvail.example/");
        for (int i = 0; i < 3; ++i) {
            core::TDeviceItem item(net::StrToHWAddrValue("02:00:00:00:00:0" + std::to_string(i + 1)));
            item.FirstSeen = item.LastSeen = kSeen - i;
            db.SaveDevice(item);
            db.AddActivity(item.HWAddr, net::StrToIPAddr("10.0.0." + std::to_string(i + 2)), kSeen - i);
        }
    }
    const std::string count = TrimLineEnds(core::testing::Cli(file, "SELECT COUNT(*) FROM DEVICE"));
    ASSERT_EQ(count, "3");
    utsname machine{};
    ASSERT_EQ(uname(&machine), 0);
    ScopedEnv language("LANGUAGE", std::nullopt);
    ScopedEnv locale("LC_ALL", std::string("C.UTF-8"));
    // The distances as the sqlite3 program counts them from the rows, at the demo's time.
    const auto sql = [&](const std::string& query) { return TrimLineEnds(core::testing::Cli(file, query)); };
    const struct {
        int minutes;
        const char* lastScan;   // with the minutes, hours or days the program reads
        const char* watched;
    } cases[] = {
        {59, "Last scan: %s minutes ago", "Watched your network for %s days"},
        {60, "Last scan: 1 hour ago", "Watched your network for %s days"},
        {1440, "Last scan: 1 day ago", "Watched your network for %s days"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        const double now = kSeen + c.minutes * kMinute;
        const std::string at = rtl::Format("(julianday('1899-12-30') + %.9f)", now);
        const std::string minutes =
            sql("SELECT CAST(round((" + at + " - julianday(MAX(LAST_SEEN))) * 1440) AS INTEGER) FROM DEVICE");
        const std::string days =
            sql("SELECT CAST(julianday(date(" + at + ")) - julianday(MIN(DAY)) AS INTEGER) FROM ACTIVITY");
        EXPECT_EQ(minutes, std::to_string(c.minutes));
        const std::string text = ShowAbout(file, now, "About Quenvail", "OK", "Last scan",
                                           "about-0" + std::to_string(2 + (&c - cases)) + "-english");
        for (const std::string& line : {std::string("Version ") + GetProductVersion() + " [" + machine.machine + "]",
                                        std::string("Website"), "Tracked " + count + " devices",
                                        rtl::Format(c.watched, days), rtl::Format(c.lastScan, minutes)})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        EXPECT_NE(text.find("Contact us"), std::string::npos) << "a link without an address is still offered";
    }
}

}  // namespace
}  // namespace quenvail::app
