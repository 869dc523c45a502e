// Language and Dark Mode in the running program on a private desktop: after either,
// "Restart Now" ends the process and starts a new one with "/restart" once, whose menus
// come in the chosen language or whose window comes dark.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalog/Core.Database.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "tests/desktop/BackgroundProgram.h"
#include "tests/desktop/DemoDesktopFixture.h"
#include "tests/netns/Process.h"
#include "tests/support/ProcessCommandLine.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace quenvail::app {
namespace {

using namespace quenvail::testsupport;
using namespace std::chrono_literals;

class MainActionsDesktopTest : public DemoDesktopFixture {
protected:
    // Does an element's action in the program through the accessibility bus.
    void Click(const std::string& role, const std::string& name) {
        Tool({kPython3, Driver(), "quenvail", "click", role, name}, 20s);
    }
    static std::string Driver() { return std::string(QUENVAIL_SOURCE_DIR) + "/platform/widgets/tests/atspi_driver.py"; }
    // The id of the program's shown main window, waiting for one to show.
    std::string ShownWindow() {
        const std::string ids = Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Quenvail$"}, 30s);
        return ids.substr(0, ids.find('\n'));
    }
    std::string PidOf(const std::string& window) { return Tool({"xdotool", "getwindowpid", window}); }
    std::string Config(const std::string& name) {
        return core::testing::Cli(Database(), "SELECT VALUE FROM CONFIG WHERE NAME = '" + name + "'");
    }
    std::string Database() const { return folder_ / "data/quenvail/Quenvail.DB"; }

    // Starts the program on a database that names an adapter, so the settings dialog does not
    // open at start; the adapter does not exist and the DHCP listener is off, so the program
    // sends and hears nothing.
    std::unique_ptr<Background> StartProgram() {
        {
            core::TDatabase db(Database());
            db.SetConfigText("GenIfName", "qv-none0");
            db.SetConfigBoolean("AdvDhcpMonitor", false);
            db.SetConfigText("Language", "English");
            db.SetConfigBoolean("DarkMode", false);
        }
        auto program = std::make_unique<Background>(std::vector<std::string>{QUENVAIL_PROGRAM}, folder_ / "program.log");
        EXPECT_EQ(PidOf(ShownWindow()), std::to_string(program->Pid())) << program->Output();
        return program;
    }
    // Answers the restart question with its first button (shown under that caption): the
    // program ends and a new one shows its window. The new window's id.
    std::string RestartNow(Background& program, const std::string& caption, const std::string& shot) {
        Tool({kPython3, Driver(), "quenvail", "box", "push_button", caption}, 20s);
        Session().Screenshot(shot);
        Click("push_button", caption);
        EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0)) << program.Output();
        const std::string window = ShownWindow();
        const std::string pid = PidOf(window);
        EXPECT_NE(pid, std::to_string(program.Pid()));
        // The same program again, "/restart" once and nothing else added.
        EXPECT_EQ(ProcessCommandLine(pid), (std::vector<std::string>{QUENVAIL_PROGRAM, "/restart"}));
        restarted_ = pid;
        return window;
    }
    // The luminance (0 to 255) of the screen at the middle of the window: its empty list.
    int ListLuminance(const std::string& window, const std::string& shot) {
        const std::string geometry = Tool({"xdotool", "getwindowgeometry", "--shell", window});
        std::map<std::string, int> values;
        std::istringstream lines(geometry);
        for (std::string line; std::getline(lines, line);)
            if (const size_t eq = line.find('='); eq != std::string::npos)
                values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        const std::string picture = Session().Screenshot(shot);
        const std::string at = std::to_string(values["X"] + values["WIDTH"] / 2) + "+" +
                               std::to_string(values["Y"] + values["HEIGHT"] / 2);
        return std::stoi(Tool({"convert", picture, "-crop", "1x1+" + at, "-format", "%[fx:round(255*luminance)]", "info:"}));
    }
    // The list's luminance once it lies in [low, high]: a window is mapped before its first
    // frame is drawn, and an undrawn window reads black. The last value read.
    int PaintedLuminance(const std::string& window, const std::string& shot, int low, int high) {
        int value = -1;
        NetnsLab::WaitUntil(
            [&] {
                value = ListLuminance(window, shot);
                return value >= low && value <= high;
            },
            20s);
        return value;
    }

    void TearDown() override {
        if (restarted_.empty()) return;
        kill(std::stoi(restarted_), SIGTERM);
        EXPECT_TRUE(NetnsLab::WaitUntil([this] { return ProcessCommandLine(restarted_).empty(); }, 20s));
    }

    TempFolder folder_{"qv-actions"};
    ScopedEnv data_{"XDG_DATA_HOME", folder_ / "data"};
    ScopedEnv config_{"XDG_CONFIG_HOME", folder_ / "config"};
    ScopedEnv leaks_{"ASAN_OPTIONS", std::string("detect_leaks=0")};
    ScopedEnv theme_{"GTK_THEME", std::string("Adwaita")};  // a theme with a dark variant
    std::string restarted_;  // the new process, ended by the test
};

TEST_F(MainActionsDesktopTest, RestartNowAfterALanguageStartsANewProcessInThatLanguage) {
    std::unique_ptr<Background> program = StartProgram();
    Click("menu", "Help");
    Click("menu", "Language");
    Click("radio_menu_item", "German");
    // The question comes in the new language already.
    RestartNow(*program, "Jetzt neu starten", "main_actions_language_restart");
    EXPECT_EQ(Config("Language"), "German\n");
    // Its menus speak German: "File" is "Datei".
    Click("menu", "Datei");
    Session().Screenshot("main_actions_language_after_restart");
}

TEST_F(MainActionsDesktopTest, RestartNowAfterDarkModeStartsDark) {
    std::unique_ptr<Background> program = StartProgram();
    const int light = PaintedLuminance(ShownWindow(), "main_actions_dark_mode_before", 201, 255);
    Click("menu", "View");
    Click("check_menu_item", "Dark Mode");
    const std::string window = RestartNow(*program, "Restart Now", "main_actions_dark_mode_restart");
    EXPECT_NE(Config("DarkMode"), "0\n");
    // Above black: the dark theme's list, not a window still waiting for its first frame.
    const int dark = PaintedLuminance(window, "main_actions_dark_mode_after", 10, 79);
    EXPECT_GT(light, 200);
    EXPECT_LT(dark, 80);
}

}  // namespace
}  // namespace quenvail::app
