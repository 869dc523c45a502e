// The properties and partial-MAC input dialogs in the dialogs demo on a private desktop,
// driven through the accessibility bus and xdotool: the chip follows the check box, the
// tenth cell of the icon picker removes the icon, the picker loads 24-pixel icons at a
// DPI scale of 1.5, and the partial input takes a prefix with a comment; the settings
// dialog switches pages with the Ctrl keys and writes the autostart entry on OK with
// close-to-tray checked; the device catalog window filters, finds in another case, forgets
// two entries after the plural question, opens again with its sort and filter and a MAC
// column that fits the colon form, and keeps a row marked from its menu until the next load. Screenshots are kept with the session's pictures.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "tests/desktop/DemoDesktopFixture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/SourcePath.h"

namespace quenvail::app {
namespace {

using namespace testsupport;
using namespace std::chrono_literals;

constexpr const char* kDemo = QUENVAIL_APP_DIALOGS_DEMO;
constexpr const char* kMac = "00-1A-2B-3C-4D-5E";

std::optional<std::string> LastLineStartingWith(const std::string& output, const std::string& prefix) {
    std::optional<std::string> found;
    for (const auto& line : DemoLines(output))
        if (line.starts_with(prefix)) found = line;
    return found;
}

class DialogsDesktopTest : public DemoDesktopFixture {
protected:
    void SetUp() override {
        DemoDesktopFixture::SetUp();
        if (IsSkipped()) return;
        core::TDatabase database(folder_ / "quenvail.db");
        core::TDeviceItem item(net::StrToHWAddrValue(kMac));
        item.Info = "hall printer";
        item.ImageIndex = 4;
        database.SaveDevice(item);
    }

    std::vector<std::string> DemoArgs(const std::vector<std::string>& rest) {
        std::vector<std::string> argv = {kDemo, "--db", folder_ / "quenvail.db"};
        argv.insert(argv.end(), rest.begin(), rest.end());
        return argv;
    }

    std::string Driver(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {kPython3, testsupport::SourcePath("platform/widgets/tests/atspi_driver.py"), "app_dialogs_demo"};
        argv.insert(argv.end(), args.begin(), args.end());
        return Tool(argv, 20s);
    }

    // Waits until the newest line with the prefix satisfies the test.
    static bool WaitForLast(Background& demo, const std::string& prefix,
                            const std::function<bool(const std::string&)>& good) {
        return WaitForOutput(demo, [&](const std::string& out) {
            const auto line = LastLineStartingWith(out, prefix);
            return line && good(*line);
        });
    }
    static bool WaitForLine(Background& demo, const std::string& line) {
        return WaitForLast(demo, line, [&](const std::string& l) { return l == line; });
    }

    TempFolder folder_{"qv-dialogs"};
    // The sanitizer's leak report at exit is about the toolkit's caches, not the dialogs.
    ScopedEnv noLeakCheck_{"ASAN_OPTIONS", std::string("detect_leaks=0")};
};

TEST_F(DialogsDesktopTest, PropertiesChipFollowsTheCheckBoxAndTheTenthCellRemovesTheIcon) {
    Background demo(DemoArgs({"properties", kMac, "10.0.0.7", "hall printer", "http://10.0.0.7/"}),
                    folder_ / "demo.log");
    ASSERT_TRUE(WaitForLine(demo, "shown")) << demo.Output();
    ASSERT_TRUE(WaitForLine(demo, "icons 16")) << demo.Output();
    EXPECT_TRUE(WaitForLast(demo, "card ", [](const std::string& l) {
        return l.find("hall printer") != std::string::npos && l.find("Unknown Device") != std::string::npos &&
               l.find("10.0.0.7") != std::string::npos && l.find(kMac) != std::string::npos;
    })) << demo.Output();
    Session().Screenshot("properties-01-shown");

    Driver({"click", "check_box", "I recognise this computer or device"});
    EXPECT_TRUE(WaitForLast(demo, "card ", [](const std::string& l) {
        return l.find("Known Device") != std::string::npos && l.find("Unknown Device") == std::string::npos;
    })) << demo.Output();
    Session().Screenshot("properties-02-known");

    // The picker's last cell: no icon.
    std::istringstream box(Driver({"box", "drawing_area", "Device class"}));
    int x = 0, y = 0, width = 0, height = 0;
    box >> x >> y >> width >> height;
    ASSERT_GT(width, 0);
    Tool({"xdotool", "mousemove", std::to_string(x + width - 4), std::to_string(y + height / 2), "click", "1"});
    EXPECT_TRUE(WaitForLine(demo, "icon -1")) << demo.Output();
    Session().Screenshot("properties-03-no-icon");
    Tool({"xdotool", "mousemove", std::to_string(x + 4), std::to_string(y + height / 2), "click", "1"});
    EXPECT_TRUE(WaitForLine(demo, "icon 0")) << demo.Output();

    // The copy icons put the texts as shown on the clipboard, where xclip reads them.
    for (const auto& copy : std::vector<std::pair<std::string, std::string>>{{"qvl:copy-mac", kMac},
                                                                             {"qvl:copy-ip", "10.0.0.7"}}) {
        const std::string& link = copy.first;
        const std::string& text = copy.second;
        const std::string prefix = "link " + link + " ";
        ASSERT_TRUE(WaitForLast(demo, prefix, [](const std::string&) { return true; })) << demo.Output();
        std::istringstream point(LastLineStartingWith(demo.Output(), prefix)->substr(prefix.size()));
        int px = 0, py = 0;
        point >> px >> py;
        Tool({"xdotool", "mousemove", std::to_string(px), std::to_string(py), "click", "1"});
        EXPECT_TRUE(WaitForLine(demo, "anchor " + link)) << demo.Output();
        EXPECT_TRUE(NetnsLab::WaitUntil(
            [&] {
                return TrimLineEnds(Session().Run({"timeout", "5", "xclip", "-o", "-selection", "clipboard"}).out) ==
                       text;
            },
            kPatience))
            << link << ": " << Session().Run({"timeout", "5", "xclip", "-o", "-selection", "clipboard"}).out;
    }
    Session().Screenshot("properties-04-copied");

    Driver({"click", "push_button", "OK"});
    EXPECT_TRUE(WaitForLast(demo, "result ", [](const std::string& l) {
        return l == "result OK known=1 icon=0 comment=hall printer";
    })) << demo.Output();
}

TEST_F(DialogsDesktopTest, PickerLoadsThe24PixelIconsAtOneAndAHalfTimesTheDpi) {
    ScopedEnv dpi("GDK_DPI_SCALE", std::string("1.5"));
    Background demo(DemoArgs({"properties", kMac}), folder_ / "demo.log");
    ASSERT_TRUE(WaitForLine(demo, "shown")) << demo.Output();
    EXPECT_TRUE(WaitForLine(demo, "icons 24")) << demo.Output();
    // A catalog entry: the MAC address is the title and there is no address row.
    EXPECT_TRUE(WaitForLast(demo, "card ", [](const std::string& l) {
        return l.starts_with(std::string("card ") + kMac) && l.find("IP address") == std::string::npos;
    })) << demo.Output();
    Session().Screenshot("properties-05-dpi-150");
    Driver({"click", "push_button", "OK"});
    EXPECT_TRUE(WaitForLast(demo, "result ", [](const std::string& l) { return l.starts_with("result OK"); }))
        << demo.Output();
}

TEST_F(DialogsDesktopTest, PartialInputRefusesAZeroPrefixAndTakesThreeOctetsWithAComment) {
    // The demo fills the comment; the prefix is the first text field.
    Background demo(DemoArgs({"partial", "hall"}), folder_ / "demo.log");
    ASSERT_TRUE(WaitForLine(demo, "shown")) << demo.Output();
    Driver({"--window", "Partial Match", "set-text", "text", "*", "00-00-00"});
    Driver({"--window", "Partial Match", "click", "push_button", "OK"});
    // The error box over the dialog, read as a screen reader would; the dialog stays open.
    const std::string box = Tool({kPython3, std::string(QUENVAIL_SOURCE_DIR) + "/app/views/tests/data/box_reader.py",
                                  "app_dialogs_demo", "Quenvail", "Three octets"},
                                 20s);
    EXPECT_NE(box.find("Three octets of a MAC address and a comment are required"), std::string::npos) << box;
    Session().Screenshot("partial-01-refused");
    Driver({"--window", "Quenvail", "click", "push_button", "OK"});
    EXPECT_FALSE(LastLineStartingWith(demo.Output(), "result").has_value()) << demo.Output();

    Driver({"--window", "Partial Match", "set-text", "text", "*", "AA:BB:CC"});
    Session().Screenshot("partial-02-filled");
    Driver({"--window", "Partial Match", "click", "push_button", "OK"});
    EXPECT_TRUE(WaitForLine(demo, "result OK AA:BB:CC|hall")) << demo.Output();
}

TEST_F(DialogsDesktopTest, SettingsPageKeysWrapAndAutostartChecksCloseToTray) {
    ScopedEnv config("XDG_CONFIG_HOME", folder_ / "config");
    Background demo(DemoArgs({"settings", "lab0"}), folder_ / "demo.log");
    ASSERT_TRUE(WaitForLine(demo, "shown")) << demo.Output();
    // The page lines so far; each key is checked once its line (or none) has come.
    const auto pages = [&demo] {
        std::vector<std::string> seen;
        for (const auto& line : DemoLines(demo.Output()))
            if (line.starts_with("page ")) seen.push_back(line.substr(5));
        return seen;
    };
    const auto waitForPages = [&](size_t count) {
        return WaitForOutput(demo, [&](const std::string&) { return pages().size() >= count; });
    };
    ASSERT_TRUE(waitForPages(1)) << demo.Output();
    FocusWindow("Settings");
    Session().Screenshot("settings-01-general");
    Tool({"xdotool", "key", "ctrl+shift+Tab"});
    EXPECT_TRUE(waitForPages(2)) << demo.Output();
    Session().Screenshot("settings-02-whitelisting");
    Tool({"xdotool", "key", "ctrl+Tab"});
    EXPECT_TRUE(waitForPages(3)) << demo.Output();
    // Ctrl+Alt+Tab moves nowhere: the next page after it is the one Ctrl+Page Down gives.
    Tool({"xdotool", "key", "ctrl+alt+Tab"});
    Tool({"xdotool", "key", "ctrl+Next"});
    EXPECT_TRUE(waitForPages(4)) << demo.Output();
    Tool({"xdotool", "key", "ctrl+Prior"});
    EXPECT_TRUE(waitForPages(5)) << demo.Output();
    EXPECT_EQ(pages(), (std::vector<std::string>{"0", "4", "0", "1", "0"})) << demo.Output();

    Driver({"--window", "Settings", "click", "check_box", "Start automatically with the operating system"});
    Session().Screenshot("settings-03-autostart");
    Driver({"--window", "Settings", "click", "push_button", "OK"});
    EXPECT_TRUE(WaitForLast(demo, "result ", [](const std::string& l) {
        return l.starts_with("result OK autorun=1 tray=1");
    })) << demo.Output();
    EXPECT_TRUE(std::filesystem::exists(folder_ / "config/autostart/quenvail.desktop"));
}

TEST_F(DialogsDesktopTest, SettingsRangeCheckBoxCopiesItsTextAndFocusesTheRange) {
    ScopedEnv config("XDG_CONFIG_HOME", folder_ / "config");
    Background demo(DemoArgs({"settings", "lab0"}), folder_ / "demo.log");
    ASSERT_TRUE(WaitForLine(demo, "shown")) << demo.Output();
    // The custom range is the Scanning page's text field; the box comes over that page.
    ASSERT_TRUE(WaitForLine(demo, "page 0")) << demo.Output();
    FocusWindow("Settings");
    Tool({"xdotool", "key", "ctrl+Tab"});
    ASSERT_TRUE(WaitForLine(demo, "page 1")) << demo.Output();
    Driver({"--window", "Settings", "set-text", "text", "*", "10.0.0.0/16"});
    // Back on General: the refusal shows the Scanning page again.
    Tool({"xdotool", "key", "ctrl+Prior"});
    ASSERT_TRUE(WaitForLast(demo, "page ", [](const std::string& l) { return l == "page 0"; })) << demo.Output();
    Driver({"--window", "Settings", "click", "push_button", "OK"});
    Driver({"--window", "Quenvail", "sensitive", "push_button", "OK"});
    Session().Screenshot("settings-04-range-refused");
    FocusWindow("Quenvail");
    Tool({"xdotool", "key", "ctrl+c"});
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] {
            return Session().Run({"timeout", "5", "xclip", "-o", "-selection", "clipboard"}).out.find(
                       "The IP address range is too large") != std::string::npos;
        },
        kPatience))
        << Session().Run({"timeout", "5", "xclip", "-o", "-selection", "clipboard"}).out;
    Driver({"--window", "Quenvail", "click", "push_button", "OK"});
    EXPECT_TRUE(WaitForLine(demo, "focus edCustomRange")) << demo.Output();
    EXPECT_TRUE(WaitForLast(demo, "page ", [](const std::string& l) { return l == "page 1"; })) << demo.Output();
    EXPECT_FALSE(LastLineStartingWith(demo.Output(), "result").has_value()) << demo.Output();

    // 65,535 addresses pass.
    Driver({"--window", "Settings", "set-text", "text", "*", "10.0.0.1-10.0.255.255"});
    Driver({"--window", "Settings", "click", "push_button", "OK"});
    EXPECT_TRUE(WaitForLast(demo, "result ", [](const std::string& l) { return l.starts_with("result OK"); }))
        << demo.Output();
}

// Escape closes each window as its close button does: the settings and properties dialogs
// end cancelled (nothing applied: no autostart entry though its box was checked), the
// activity window closes and frees itself, and the catalog closes.
TEST_F(DialogsDesktopTest, EscapeClosesEachWindowAsItsCloseButtonDoes) {
    ScopedEnv config("XDG_CONFIG_HOME", folder_ / "config");
    {
        Background demo(DemoArgs({"settings", "lab0"}), folder_ / "settings.log");
        ASSERT_TRUE(WaitForLine(demo, "shown")) << demo.Output();
        Driver({"--window", "Settings", "click", "check_box", "Start automatically with the operating system"});
        FocusWindow("Settings");
        Tool({"xdotool", "key", "Escape"});
        EXPECT_TRUE(WaitForLast(demo, "result ", [](const std::string& l) { return l.starts_with("result CANCEL"); }))
            << demo.Output();
        EXPECT_FALSE(std::filesystem::exists(folder_ / "config/autostart/quenvail.desktop"));
    }
    {
        Background demo(DemoArgs({"properties", kMac}), folder_ / "properties.log");
        ASSERT_TRUE(WaitForLine(demo, "shown")) << demo.Output();
        Driver({"--window", "Properties", "click", "check_box", "I recognise this computer or device"});
        FocusWindow("Properties");
        Tool({"xdotool", "key", "Escape"});
        EXPECT_TRUE(WaitForLast(demo, "result ", [](const std::string& l) { return l.starts_with("result CANCEL"); }))
            << demo.Output();
    }
    {
        Background demo(DemoArgs({"activity", kMac}), folder_ / "activity.log");
        ASSERT_TRUE(WaitForLine(demo, "shown")) << demo.Output();
        FocusWindow("Activity");
        Tool({"xdotool", "key", "Escape"});
        EXPECT_TRUE(WaitForLine(demo, "result closed")) << demo.Output();
    }
    {
        Background demo(DemoArgs({"catalog", "1"}), folder_ / "catalog.log");
        ASSERT_TRUE(WaitForLine(demo, "shown")) << demo.Output();
        FocusWindow("Device Catalog");
        Tool({"xdotool", "key", "Escape"});
        EXPECT_TRUE(WaitForLine(demo, "result closed")) << demo.Output();
    }
}

// Each window as a screen reader meets it: every control that takes the keyboard focus has a
// role and a name (a field under its label named by it, the lists by what they hold), read
// through the accessibility bus with the audit script.
TEST_F(DialogsDesktopTest, EveryFocusableControlHasARoleAndAName) {
    const auto audit = [&](const std::string& title) {
        const std::string report = Tool({kPython3, std::string(QUENVAIL_SOURCE_DIR) + "/app/views/tests/data/a11y_audit.py",
                                         "app_dialogs_demo", title},
                                        20s);
        EXPECT_NE(report.find("\nunnamed=0"), std::string::npos) << title << ":\n" << report;
        EXPECT_EQ(report.find("unknown|"), std::string::npos) << title << ":\n" << report;
        return report;
    };
    {
        Background demo(DemoArgs({"settings", "lab0"}), folder_ / "settings.log");
        ASSERT_TRUE(WaitForLine(demo, "shown")) << demo.Output();
        // Page by page (the bus shows the page in view): every page audited.
        std::string report;
        FocusWindow("Settings");
        for (int page = 0; page < 5; ++page) {
            ASSERT_TRUE(WaitForLast(demo, "page ", [page](const std::string& l) { return l == "page " + std::to_string(page); }))
                << demo.Output();
            report += "\n" + audit("Settings");
            Tool({"xdotool", "key", "ctrl+Tab"});
        }
        // The fields under labels and heads, by those labels.
        for (const char* named : {"text|To", "text|SMTP server", "text|Username", "password text|Password",
                                  "spin button|Rescan interval (minutes)", "text|Custom IP address ranges",
                                  "text|Play a sound on detection", "push button|Choose a file",
                                  "grouping|Data retention"})
            EXPECT_NE(report.find(std::string("\n") + named + "\n"), std::string::npos) << named << "\n" << report;
        FocusWindow("Settings");
        Tool({"xdotool", "key", "Escape"});
        EXPECT_TRUE(WaitForLast(demo, "result ", [](const std::string&) { return true; })) << demo.Output();
    }
    {
        Background demo(DemoArgs({"properties", kMac, "10.0.0.7", "hall printer", "http://10.0.0.7/"}),
                        folder_ / "properties.log");
        ASSERT_TRUE(WaitForLine(demo, "shown")) << demo.Output();
        EXPECT_NE(audit("Properties").find("text|Comment"), std::string::npos);
        Driver({"--window", "Properties", "click", "push_button", "OK"});
        EXPECT_TRUE(WaitForLast(demo, "result ", [](const std::string&) { return true; })) << demo.Output();
    }
    {
        Background demo(DemoArgs({"activity", kMac}), folder_ / "activity.log");
        ASSERT_TRUE(WaitForLine(demo, "shown")) << demo.Output();
        const std::string report = audit("Activity");
        EXPECT_NE(report.find("tree table|Activity"), std::string::npos) << report;
        FocusWindow("Activity");
        Tool({"xdotool", "key", "Escape"});
        EXPECT_TRUE(WaitForLine(demo, "result closed")) << demo.Output();
    }
    {
        Background demo(DemoArgs({"catalog", "1"}), folder_ / "catalog.log");
        ASSERT_TRUE(WaitForLine(demo, "shown")) << demo.Output();
        const std::string report = audit("Device Catalog");
        EXPECT_NE(report.find("tree table|Device catalog"), std::string::npos) << report;
        EXPECT_NE(report.find("grouping|Filter"), std::string::npos) << report;
        FocusWindow("Device Catalog");
        Tool({"xdotool", "key", "Escape"});
        EXPECT_TRUE(WaitForLine(demo, "result closed")) << demo.Output();
    }
}

// The catalog window's list and filter as the accessibility bus shows them.
class CatalogDesktopTest : public DialogsDesktopTest {
protected:
    struct TBox {
        int x = 0, y = 0, width = 0, height = 0;
    };
    static TBox ParseBox(const std::string& text) {
        std::istringstream in(text);
        TBox box;
        in >> box.x >> box.y >> box.width >> box.height;
        return box;
    }
    // Column 4's texts of the rows shown, top to bottom, joined by "|" (a cell: "TEXT|box").
    std::string Comments() {
        const std::string table = Driver({"table", "tree_table", "Device catalog"});
        const int rows = std::stoi(table.substr(table.find("rows=") + 5));
        std::string comments;
        for (int row = 0; row < rows; ++row) {
            const std::string cell = Driver({"cell", "tree_table", "Device catalog", std::to_string(row), "4"});
            comments += (row > 0 ? "|" : "") + cell.substr(0, cell.rfind('|'));
        }
        return comments;
    }
    // Polls the list until it shows the comments wanted; the last ones read either way.
    std::string CommentsWhen(const std::string& wanted) {
        std::string shown;
        NetnsLab::WaitUntil([&] { return (shown = Comments()) == wanted; }, kPatience);
        return shown;
    }
    TBox Cell(int row, int column) {
        const std::string cell = Driver({"cell", "tree_table", "Device catalog", std::to_string(row), std::to_string(column)});
        return ParseBox(cell.substr(cell.rfind('|') + 1));
    }
    void ClickAt(int x, int y, const std::string& modifier = {}) {
        std::vector<std::string> argv = {"xdotool", "mousemove", std::to_string(x), std::to_string(y)};
        if (!modifier.empty()) argv.insert(argv.end(), {"keydown", modifier});
        argv.insert(argv.end(), {"click", "1"});
        if (!modifier.empty()) argv.insert(argv.end(), {"keyup", modifier});
        Tool(argv);
    }
    // The filter switch's segment, 0 "All Devices", 1 known, 2 unknown, clicked where its
    // radio button lies.
    void ChooseFilter(int segment) {
        static const char* const kSegments[] = {"All Devices", "Known devices", "Unknown devices"};
        const TBox box = ParseBox(Driver({"box", "radio_button", kSegments[segment]}));
        ClickAt(box.x + box.width / 2, box.y + box.height / 2);
    }
    std::string Checked(const char* segment) { return Driver({"state", "radio_button", segment}); }
    // Closes the window as the window manager's close command does; its view settings are
    // written once it reports it has closed.
    void CloseCatalog(Background& demo) {
        FocusWindow("Device Catalog");
        Tool({"xdotool", "key", "alt+F4"});
        EXPECT_TRUE(WaitForLine(demo, "result closed")) << demo.Output();
        EXPECT_EQ(demo.WaitForExit(kPatience), 0) << demo.Output();
    }
    // The demo may be writing: the reader waits for its lock as the program's own would.
    std::string Sql(const std::string& query) {
        return Tool({"sqlite3", "-cmd", ".timeout 5000", folder_ / "quenvail.db", query});
    }

    void AddEntries() {
        core::TDatabase database(folder_ / "quenvail.db");
        const std::vector<std::tuple<const char*, bool, const char*>> entries = {
            {"00:1A:2B:3C:4D:01", true, "Kitchen Radio"}, {"00:1A:2B:3C:4D:02", true, "office NAS"},
            {"00:1A:2B:3C:4D:03", false, "guest phone"},   {"00:1A:2B:3C:4D:04", true, "TV"}};
        for (const auto& [mac, known, comment] : entries) {
            core::TDeviceItem item(net::StrToHWAddrValue(mac));
            item.Known = known;
            item.Info = comment;
            database.SaveDevice(item);
            database.AddActivity(item.HWAddr, net::StrToIPAddr("10.0.0.9"));
        }
    }
};

TEST_F(CatalogDesktopTest, FiltersFindForgetMarkAndTheViewKeptForTheNextOpening) {
    AddEntries();
    std::optional<Background> demo;
    demo.emplace(DemoArgs({"catalog", "0"}), folder_ / "catalog-1.log");
    ASSERT_TRUE(WaitForLine(*demo, "shown")) << demo->Output();
    // Sorted by MAC address; the fixture's printer (5E) last.
    ASSERT_EQ(CommentsWhen("Kitchen Radio|office NAS|guest phone|TV|hall printer"),
              "Kitchen Radio|office NAS|guest phone|TV|hall printer");
    EXPECT_NE(Driver({"table", "tree_table", "Device catalog"}).find("MAC address|Vendor|First Seen|Last Seen|Comment"),
              std::string::npos);
    Session().Screenshot("catalog-01-all");

    ChooseFilter(1);
    EXPECT_EQ(CommentsWhen("Kitchen Radio|office NAS|TV"), "Kitchen Radio|office NAS|TV");
    ChooseFilter(2);
    EXPECT_EQ(CommentsWhen("guest phone|hall printer"), "guest phone|hall printer");
    Session().Screenshot("catalog-02-unknown");
    ChooseFilter(0);
    EXPECT_EQ(CommentsWhen("Kitchen Radio|office NAS|guest phone|TV|hall printer"),
              "Kitchen Radio|office NAS|guest phone|TV|hall printer");

    // Find ignores the case.
    Driver({"set-text", "text", "*", "KITCHEN"});
    EXPECT_EQ(CommentsWhen("Kitchen Radio"), "Kitchen Radio");
    Session().Screenshot("catalog-03-found");
    Driver({"set-text", "text", "*", ""});
    EXPECT_EQ(CommentsWhen("Kitchen Radio|office NAS|guest phone|TV|hall printer"),
              "Kitchen Radio|office NAS|guest phone|TV|hall printer");

    // Forgetting two: the plural question, then the rows go from the list, the catalog (a
    // reload shows them no more) and the database with their activity.
    const TBox phone = Cell(2, 4), tv = Cell(3, 4);
    ClickAt(phone.x + phone.width / 2, phone.y + phone.height / 2);
    ClickAt(tv.x + tv.width / 2, tv.y + tv.height / 2, "ctrl");
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] { return Driver({"table", "tree_table", "Device catalog"}).find("selected=2,3\n") != std::string::npos; },
        kPatience))
        << Driver({"table", "tree_table", "Device catalog"});
    Driver({"--window", "Device Catalog", "click", "push_button", "Forget"});
    const std::string box = Tool({kPython3, std::string(QUENVAIL_SOURCE_DIR) + "/app/views/tests/data/box_reader.py",
                                  "app_dialogs_demo", "Quenvail", "Forget"},
                                 20s);
    EXPECT_NE(box.find("buttons=Forget|Cancel"), std::string::npos) << box;
    EXPECT_NE(box.find("text=Forget 2 selected devices?"), std::string::npos) << box;
    Session().Screenshot("catalog-04-forget-question");
    Driver({"--window", "Quenvail", "click", "push_button", "Forget"});
    EXPECT_EQ(CommentsWhen("Kitchen Radio|office NAS|hall printer"), "Kitchen Radio|office NAS|hall printer");
    EXPECT_EQ(Sql("SELECT HWADDR FROM DEVICE ORDER BY HWADDR"),
              "00:1A:2B:3C:4D:01\n00:1A:2B:3C:4D:02\n00:1A:2B:3C:4D:5E");
    EXPECT_EQ(Sql("SELECT DISTINCT HWADDR FROM ACTIVITY ORDER BY HWADDR"), "00:1A:2B:3C:4D:01\n00:1A:2B:3C:4D:02");
    ChooseFilter(2);
    EXPECT_EQ(CommentsWhen("hall printer"), "hall printer");
    ChooseFilter(0);
    EXPECT_EQ(CommentsWhen("Kitchen Radio|office NAS|hall printer"), "Kitchen Radio|office NAS|hall printer");

    // Two clicks on the comment heading: descending by upper-cased bytes; then the known ones.
    // The clicks land apart, so that they never make a double click (which sizes the column).
    const TBox heading = Cell(-1, 4);
    ClickAt(heading.x + heading.width / 4, heading.y + heading.height / 2);
    EXPECT_EQ(CommentsWhen("hall printer|Kitchen Radio|office NAS"), "hall printer|Kitchen Radio|office NAS");
    ClickAt(heading.x + heading.width * 3 / 4, heading.y + heading.height / 2);
    EXPECT_EQ(CommentsWhen("office NAS|Kitchen Radio|hall printer"), "office NAS|Kitchen Radio|hall printer");
    ChooseFilter(1);
    EXPECT_EQ(CommentsWhen("office NAS|Kitchen Radio"), "office NAS|Kitchen Radio");
    CloseCatalog(*demo);
    EXPECT_EQ(Sql("SELECT NAME || '=' || VALUE FROM CONFIG WHERE NAME LIKE 'Dev%' ORDER BY NAME"),
              "DevManSortColumn=4\nDevManSortDesc=1\nDeviceFilter=1");

    // Opened again with the colon form: the same sort and filter, and every MAC address
    // painted whole.
    demo.emplace(DemoArgs({"catalog", "2"}), folder_ / "catalog-2.log");
    ASSERT_TRUE(WaitForLine(*demo, "shown")) << demo->Output();
    EXPECT_EQ(CommentsWhen("office NAS|Kitchen Radio"), "office NAS|Kitchen Radio");
    const std::string mac = Driver({"cell", "tree_table", "Device catalog", "0", "0"});
    EXPECT_EQ(mac.substr(0, mac.rfind('|')), "00:1A:2B:3C:4D:02");
    Session().Screenshot("catalog-05-reopened-colons");

    // Marked unknown from the rows' menu: the row stays until the list is loaded again.
    const TBox radio = Cell(1, 4);
    ClickAt(radio.x + radio.width / 2, radio.y + radio.height / 2);
    Tool({"xdotool", "click", "3"});
    Driver({"click", "menu_item", "Mark as Unknown"});
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] { return Sql("SELECT KNOWN FROM DEVICE WHERE HWADDR = '00:1A:2B:3C:4D:01'") == "0"; }, kPatience));
    EXPECT_EQ(Comments(), "office NAS|Kitchen Radio");
    Session().Screenshot("catalog-06-marked-unknown");
    ChooseFilter(0);
    EXPECT_EQ(CommentsWhen("office NAS|Kitchen Radio|hall printer"), "office NAS|Kitchen Radio|hall printer");
    ChooseFilter(1);
    EXPECT_EQ(CommentsWhen("office NAS"), "office NAS");
    CloseCatalog(*demo);
    EXPECT_EQ(CountDemoLines(demo->Output(), [](const std::string& l) { return l.starts_with("shortened "); }), 0)
        << demo->Output();
}

// The filter switch from the keyboard and as a screen reader reads it: a group of three
// radio buttons with the chosen one checked; Shift+Tab from the list reaches it, the arrow
// keys move its frame without choosing, Space chooses, and the list follows.
TEST_F(CatalogDesktopTest, TheFilterSwitchWorksByKeyboardAsAGroupOfRadioButtons) {
    AddEntries();
    Background demo(DemoArgs({"catalog", "1"}), folder_ / "catalog-keys.log");
    ASSERT_TRUE(WaitForLine(demo, "shown")) << demo.Output();
    ASSERT_EQ(CommentsWhen("Kitchen Radio|office NAS|guest phone|TV|hall printer"),
              "Kitchen Radio|office NAS|guest phone|TV|hall printer");
    EXPECT_EQ(Checked("All Devices"), "checked");
    EXPECT_EQ(Checked("Unknown devices"), "unchecked");

    FocusWindow("Device Catalog");
    Tool({"xdotool", "key", "shift+Tab", "Right", "Right"});
    Session().Screenshot("catalog-07-switch-focused");
    EXPECT_EQ(Checked("All Devices"), "checked") << "the arrows move the frame only";
    Tool({"xdotool", "key", "space"});
    EXPECT_EQ(CommentsWhen("guest phone|hall printer"), "guest phone|hall printer");
    EXPECT_EQ(Checked("Unknown devices"), "checked");
    EXPECT_EQ(Checked("All Devices"), "unchecked");
    Tool({"xdotool", "key", "Left", "space"});
    EXPECT_EQ(CommentsWhen("Kitchen Radio|office NAS|TV"), "Kitchen Radio|office NAS|TV");
    EXPECT_EQ(Checked("Known devices"), "checked");
    // A screen reader's click on a radio button chooses it too.
    Driver({"click", "radio_button", "All Devices"});
    EXPECT_EQ(CommentsWhen("Kitchen Radio|office NAS|guest phone|TV|hall printer"),
              "Kitchen Radio|office NAS|guest phone|TV|hall printer");
    CloseCatalog(demo);
}

}  // namespace
}  // namespace quenvail::app
