// The notification pop-up program on a private desktop, driven as a user would: the window
// stays above the others under the window manager, assistive technology finds its buttons
// and rows, the rows' menu copies and saves them, Help opens the configured manual page
// through the system's opener, and OK ends with the window freeing itself (the program ends
// only then; under AddressSanitizer any use of the freed window fails it).

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/tests/OSUtilTestHelpers.h"
#include "tests/desktop/BackgroundProgram.h"
#include "tests/desktop/DemoDesktopFixture.h"
#include "tests/netns/NetnsLab.h"
#include "tests/netns/Process.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/SourcePath.h"

namespace {

using namespace quenvail::testsupport;
using namespace std::chrono_literals;

constexpr const char* kDemo = QUENVAIL_NOTIFY_POPUP_DEMO;
constexpr const char* kApp = "notify_popup_demo";
constexpr const char* kFirstMac = "AA-BB-CC-00-00-01";
constexpr const char* kSecondMac = "AA-BB-CC-00-00-02";


struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

class NotifyPopupDesktopTest : public DemoDesktopFixture {
protected:
    std::string Driver(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {kPython3, SourcePath("platform/widgets/tests/atspi_driver.py"), kApp};
        argv.insert(argv.end(), args.begin(), args.end());
        return Tool(argv, 20s);
    }
    // The cell's text and its box on the screen.
    std::string Cell(int row, int column, Box* box = nullptr) {
        const std::string answer = Driver({"cell", "tree_table", "Devices", std::to_string(row), std::to_string(column)});
        const size_t bar = answer.rfind('|');
        if (box && bar != std::string::npos) {
            std::istringstream in(answer.substr(bar + 1));
            in >> box->x >> box->y >> box->width >> box->height;
        }
        return answer.substr(0, bar);
    }
    // Starts the program and waits for its window; answers the window's id.
    std::string StartDemo(std::unique_ptr<Background>& demo, const TempFolder& folder, const std::vector<std::string>& args) {
        // Started in the test's folder, where the save dialog opens.
        std::vector<std::string> argv = {"/usr/bin/env", "--chdir=" + folder.Path(), kDemo};
        argv.insert(argv.end(), args.begin(), args.end());
        demo = std::make_unique<Background>(argv, folder / "demo.log");
        const std::string window = WaitForShownWindow("^Quenvail$");
        EXPECT_TRUE(WaitForOutput(*demo, [](const std::string& out) { return CountDemoLines(out, IsLine("ready")) > 0; }))
            << demo->Output();
        return window;
    }
    static std::function<bool(const std::string&)> IsLine(const std::string& wanted) {
        return [wanted](const std::string& line) { return line == wanted; };
    }
    // OK ends the program once the window has freed itself.
    void CloseWithOk(Background& demo) {
        Driver({"click", "push_button", "OK"});
        EXPECT_EQ(demo.WaitForExit(kPatience), 0) << demo.Output();
        EXPECT_EQ(CountDemoLines(demo.Output(), IsLine("freed")), 1) << demo.Output();
    }
    // Opens the rows' menu on the cell and picks the item.
    void MenuOnCell(int row, const std::string& item) {
        Box box;
        Cell(row, 0, &box);
        Tool({"xdotool", "mousemove", std::to_string(box.x + box.width / 2), std::to_string(box.y + box.height / 2),
              "click", "3"});
        // The menu and its items outlive a showing: the item is picked once the menu is up.
        Driver({"box", "menu_item", item});
        Driver({"click", "menu_item", item});
    }
};

TEST_F(NotifyPopupDesktopTest, StaysAboveWithOneRowPerMacAndOkFreesIt) {
    TempFolder folder("qv-notify-popup");
    std::unique_ptr<Background> demo;
    const std::string window = StartDemo(demo, folder,
                                         {std::string("10.0.0.5=") + kFirstMac, std::string("10.0.0.9=") + kSecondMac,
                                          std::string("10.0.0.7=") + kFirstMac});
    ASSERT_FALSE(window.empty()) << demo->Output();
    // The window manager marks the window as kept above the others.
    std::string state;
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] {
            state = Session().Run({"xprop", "-id", window, "_NET_WM_STATE"}).out;
            return state.find("_NET_WM_STATE_ABOVE") != std::string::npos;
        },
        kPatience))
        << state;
    Session().Screenshot("notify-popup-01-shown");

    EXPECT_FALSE(Driver({"box", "push_button", "OK"}).empty());
    EXPECT_FALSE(Driver({"box", "push_button", "Help"}).empty());
    const std::string table = Driver({"table", "tree_table", "Devices"});
    EXPECT_TRUE(table.starts_with("rows=2 columns=2 ")) << table;
    EXPECT_NE(table.find("\nIP address|MAC address"), std::string::npos) << table;
    // Two devices with one MAC text: one row, at the first one's place, with the address
    // added last.
    EXPECT_EQ(Cell(0, 0), "10.0.0.7");
    EXPECT_EQ(Cell(0, 1), kFirstMac);
    EXPECT_EQ(Cell(1, 0), "10.0.0.9");
    EXPECT_EQ(Cell(1, 1), kSecondMac);
    CloseWithOk(*demo);
}

TEST_F(NotifyPopupDesktopTest, RowsMenuCopiesAndSavesTheRows) {
    TempFolder folder("qv-notify-popup");
    // The toolkit's file chooser keeps a few small blocks to the end of the process, which
    // the leak checker would report against the program.
    ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string("detect_leaks=0"));
    std::unique_ptr<Background> demo;
    const std::string window = StartDemo(
        demo, folder, {std::string("10.0.0.5=") + kFirstMac, std::string("10.0.0.9=") + kSecondMac});
    ASSERT_FALSE(window.empty()) << demo->Output();

    MenuOnCell(0, "Copy All");
    const std::string copied = std::string("10.0.0.5\t") + kFirstMac + "\r\n10.0.0.9\t" + kSecondMac;
    std::string clip;
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] { return (clip = Session().Run({"xclip", "-o", "-selection", "clipboard"}).out) == copied; }, kPatience))
        << clip;

    // The save dialog opens on the program's folder with the name field focused. (A name
    // with a folder in it would open the field's completion of folder names, which races
    // with typing.)
    MenuOnCell(1, "Save to File");
    EXPECT_FALSE(Driver({"box", "push_button", "Save"}).empty());
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] {
            const std::string focused = TrimLineEnds(Session().Run({"xdotool", "getwindowfocus"}).out);
            return !focused.empty() && focused != window;
        },
        kPatience))
        << "the save dialog never got the focus";
    const std::string saved = folder / "rows.csv";
    Tool({"xdotool", "type", "--delay", "10", "rows.csv"});
    EXPECT_EQ(Driver({"sensitive", "push_button", "Save"}), "sensitive");
    Session().Screenshot("notify-popup-02-save");
    Tool({"xdotool", "key", "Return"});
    std::string text;
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] {
            text = ReadWholeFile(saved);
            return text.find(kSecondMac) != std::string::npos;
        },
        kPatience))
        << text;
    EXPECT_NE(text.find("IP address"), std::string::npos) << text;
    EXPECT_NE(text.find("MAC address"), std::string::npos) << text;
    EXPECT_NE(text.find("10.0.0.5"), std::string::npos) << text;
    EXPECT_LT(text.find(kFirstMac), text.find(kSecondMac)) << text;
    CloseWithOk(*demo);
}

TEST_F(NotifyPopupDesktopTest, HelpOpensTheConfiguredManualPage) {
    TempFolder folder("qv-notify-popup");
    const std::string record = folder / "opened.txt";
    quenvail::net::testhelpers::WriteRecordingProgram(folder / "xdg-open", record);
    ScopedEnv path("PATH", folder.Path() + ":" + std::getenv("PATH"));
    std::unique_ptr<Background> demo;
    const std::string window = StartDemo(demo, folder,
                                         {"--manual", "https://docs.example/products/quenvail/manual/",
                                          std::string("10.0.0.5=") + kFirstMac});
    ASSERT_FALSE(window.empty()) << demo->Output();
    Driver({"click", "push_button", "Help"});
    std::string opened;
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] {
            opened = ReadWholeFile(record);
            return opened.find("<end>") != std::string::npos;
        },
        kPatience));
    EXPECT_EQ(opened, "https://docs.example/products/quenvail/manual/#identify\n<end>\n");
    CloseWithOk(*demo);
}

}  // namespace
