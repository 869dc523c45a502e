// The Language menu in the running program on a private desktop: choosing a language and
// "Restart Now" ends the process and starts a new one with "/restart" once, whose menus
// come in the chosen language.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/catalog/Core.Database.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "tests/desktop/BackgroundProgram.h"
#include "tests/desktop/DemoDesktopFixture.h"
#include "tests/netns/Process.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace quenvail::app {
namespace {

using namespace quenvail::testsupport;
using namespace std::chrono_literals;

// The process's command line, one word an entry; empty once it has gone.
std::vector<std::string> CommandLine(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/cmdline");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\0', start);
        words.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return words;
}

class MainActionsDesktopTest : public DemoDesktopFixture {
protected:
    // Does an element's action in the program through the accessibility bus.
    void Click(const std::string& role, const std::string& name) {
        Tool({kPython3, Driver(), "quenvail", "click", role, name}, 20s);
    }
    static std::string Driver() { return std::string(QUENVAIL_SOURCE_DIR) + "/platform/widgets/tests/atspi_driver.py"; }
    // The pid of the program's shown main window, waiting for one to show.
    std::string ShownWindowPid() {
        return Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Quenvail$", "getwindowpid"}, 30s);
    }

    TempFolder folder_{"qv-actions"};
    ScopedEnv data_{"XDG_DATA_HOME", folder_ / "data"};
    ScopedEnv config_{"XDG_CONFIG_HOME", folder_ / "config"};
    ScopedEnv leaks_{"ASAN_OPTIONS", std::string("detect_leaks=0")};
};

TEST_F(MainActionsDesktopTest, RestartNowAfterALanguageStartsANewProcessInThatLanguage) {
    const std::string database = folder_ / "data/quenvail/Quenvail.DB";
    {
        // An adapter is named, so the settings dialog does not open at start; it does not
        // exist and the DHCP listener is off, so the program sends and hears nothing.
        core::TDatabase db(database);
        db.SetConfigText("GenIfName", "qv-none0");
        db.SetConfigBoolean("AdvDhcpMonitor", false);
        db.SetConfigText("Language", "English");
    }
    Background program({QUENVAIL_PROGRAM}, folder_ / "program.log");
    ASSERT_EQ(ShownWindowPid(), std::to_string(program.Pid())) << program.Output();

    Click("menu", "Help");
    Click("menu", "Language");
    Click("radio_menu_item", "German");
    // The question comes in the new language already.
    Tool({kPython3, Driver(), "quenvail", "box", "push_button", "Jetzt neu starten"}, 20s);
    Session().Screenshot("main_actions_language_restart");
    Click("push_button", "Jetzt neu starten");
    EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0)) << program.Output();

    const std::string pid = ShownWindowPid();
    ASSERT_FALSE(pid.empty());
    EXPECT_NE(pid, std::to_string(program.Pid()));
    EXPECT_EQ(CommandLine(pid), (std::vector<std::string>{QUENVAIL_PROGRAM, "/restart"}));
    EXPECT_EQ(core::testing::Cli(database, "SELECT VALUE FROM CONFIG WHERE NAME = 'Language'"), "German\n");
    // Its menus speak German: "File" is "Datei".
    Click("menu", "Datei");
    Session().Screenshot("main_actions_language_after_restart");
    kill(std::stoi(pid), SIGTERM);
    EXPECT_TRUE(NetnsLab::WaitUntil([&pid] { return CommandLine(pid).empty(); }, 20s));
}

}  // namespace
}  // namespace quenvail::app
