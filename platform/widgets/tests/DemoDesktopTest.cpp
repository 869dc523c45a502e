// The demo form driven as a user would, on a private desktop: the accessibility bus picks
// a radio item and reads its state back, xdotool types shortcuts and a file name, xclip
// and xprop read what the X server holds. Each step polls for what it waits for and keeps
// a screenshot for review.
//
// The privileged run gives a copy of the demo the README's capabilities and starts it as
// an unprivileged user: the capabilities set AT_SECURE, under which GLib ignores the bus
// address variable and libraries drop parts of the environment, and the window must open
// all the same.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/desktop/BackgroundProgram.h"
#include "tests/desktop/DemoDesktopFixture.h"
#include "tests/desktop/DesktopSession.h"
#include "tests/netns/NetnsLab.h"
#include "tests/netns/Process.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace quenvail::testsupport;
using namespace std::chrono_literals;

constexpr const char* kDemo = QUENVAIL_WIDGETS_DEMO;
constexpr const char* kMainTitle = "Quenvail widgets demo";
constexpr const char* kDialogTitle = "Demo settings";
constexpr const char* kSaveTitle = "Save to file";
std::string DriverScript() { return std::string(QUENVAIL_SOURCE_DIR) + "/platform/widgets/tests/atspi_driver.py"; }

std::string Trim(std::string text) { return TrimLineEnds(std::move(text)); }

std::optional<std::string> LineStartingWith(const std::string& output, const std::string& prefix) {
    for (const auto& line : DemoLines(output))
        if (line.starts_with(prefix)) return line;
    return std::nullopt;
}

int CountLines(const std::string& output, const std::string& prefix) {
    return CountDemoLines(output, [&](const std::string& l) { return l.starts_with(prefix); });
}

int LastTick(const std::string& output) {
    int last = 0;
    for (const auto& line : DemoLines(output))
        if (line.starts_with("tick ")) last = std::stoi(line.substr(5));
    return last;
}

class DemoDesktopTest : public DemoDesktopFixture {
protected:
    // The accessibility driver against the running demo ("widgets_demo").
    std::string Driver(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {kPython3, DriverScript(), "widgets_demo"};
        argv.insert(argv.end(), args.begin(), args.end());
        return Tool(argv, 20s);
    }

    // The window with this exact title, once it is mapped (xdotool waits, bounded).
    std::string WaitForWindow(const std::string& title) {
        return WaitForShownWindow("^" + title + "$");
    }

    // Raises the window and waits until it holds the keyboard focus, so that the keys
    // typed next reach it.
    void Focus(const std::string& window) {
        Tool({"xdotool", "windowactivate", "--sync", window});
        EXPECT_TRUE(NetnsLab::WaitUntil(
            [&] { return Trim(session_->Run({"xdotool", "getwindowfocus"}).out) == window; }, kPatience))
            << "window " << window << " never got the focus";
    }

    static bool WaitForLine(Background& demo, const std::string& prefix) {
        return WaitForOutput(demo, [&](const std::string& out) { return LineStartingWith(out, prefix).has_value(); });
    }
};

TEST_F(DemoDesktopTest, DrivenAsAUser) {
    TempFolder folder("qv-demo");
    // The sanitizer's leak report at exit is about the toolkit's caches, not the demo.
    ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string("detect_leaks=0"));
    Background demo({kDemo, "--save-dir", folder.Path()}, folder / "demo.log");
    const std::string mainWindow = WaitForWindow(kMainTitle);
    ASSERT_FALSE(mainWindow.empty()) << demo.Output();
    ASSERT_TRUE(WaitForLine(demo, "ready")) << demo.Output();
    Session().Screenshot("demo-01-started");

    // A radio item of the MAC format group, picked through the accessibility bus: its state
    // reads back checked, the one checked before reads unchecked, and the action ran once.
    EXPECT_EQ(Driver({"state", "radio_button", "AA:BB:CC:DD:EE:FF"}), "checked");
    EXPECT_EQ(CountLines(demo.Output(), "radio "), 0) << "a format action ran by itself: " << demo.Output();
    EXPECT_EQ(Driver({"select", "radio_button", "AA-BB-CC-DD-EE-FF"}), "checked");
    EXPECT_EQ(Driver({"state", "radio_button", "AA:BB:CC:DD:EE:FF"}), "unchecked");
    EXPECT_TRUE(WaitForLine(demo, "radio AA-BB-CC-DD-EE-FF")) << demo.Output();
    EXPECT_EQ(CountLines(demo.Output(), "radio "), 1) << "one pick, one action: " << demo.Output();
    Session().Screenshot("demo-02-radio");

    // The check box and the menu's check item share one auto-check action: a click on
    // the box shows in the menu.
    EXPECT_EQ(Driver({"state", "check_menu_item", "Show Grid"}), "unchecked");
    Driver({"click", "check_box", "Show Grid"});
    EXPECT_TRUE(WaitForLine(demo, "check grid on")) << demo.Output();
    EXPECT_EQ(Driver({"state", "check_menu_item", "Show Grid"}), "checked");

    // Ctrl+P from the keyboard runs the action bound to it.
    Focus(mainWindow);
    Tool({"xdotool", "key", "ctrl+p"});
    EXPECT_TRUE(WaitForLine(demo, "action print")) << demo.Output();

    // The modal dialog: the timer keeps ticking while it is up; what the user set in it
    // comes back after OK.
    Driver({"click", "push_button", "Settings"});
    const std::string dialog = WaitForWindow(kDialogTitle);
    ASSERT_FALSE(dialog.empty()) << demo.Output();
    ASSERT_TRUE(WaitForLine(demo, "modal open")) << demo.Output();
    const int ticksAtOpen = LastTick(demo.Output());
    EXPECT_TRUE(WaitForOutput(demo, [&](const std::string& out) { return LastTick(out) >= ticksAtOpen + 3; }))
        << "the timer stood still under the modal dialog: " << demo.Output();
    EXPECT_FALSE(LineStartingWith(demo.Output(), "modal closed"));
    Driver({"--window", kDialogTitle, "set-value", "spin_button", "*", "12"});
    Driver({"--window", kDialogTitle, "set-text", "text", "*", "router"});
    Session().Screenshot("demo-03-modal");
    Driver({"--window", kDialogTitle, "click", "push_button", "OK"});
    EXPECT_TRUE(WaitForLine(demo, "modal closed")) << demo.Output();
    EXPECT_EQ(LineStartingWith(demo.Output(), "modal closed").value_or(""),
              "modal closed ok threads=12 spacing=Standard name=router");

    // The save dialog: a name typed without its extension gets the default one.
    Driver({"click", "push_button", "Save..."});
    const std::string chooser = WaitForWindow(kSaveTitle);
    ASSERT_FALSE(chooser.empty()) << demo.Output();
    Focus(chooser);
    Tool({"xdotool", "type", "--delay", "20", "report"});
    // The chooser ignores Enter until it has taken in the name: its Save button turns
    // sensitive then.
    EXPECT_EQ(Driver({"--window", kSaveTitle, "sensitive", "push_button", "Save"}), "sensitive");
    Session().Screenshot("demo-04-save-dialog");
    Tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(WaitForLine(demo, "saved")) << demo.Output();
    EXPECT_EQ(LineStartingWith(demo.Output(), "saved").value_or(""), "saved " + folder / "report.txt");
    EXPECT_EQ(ReadWholeFile(folder / "report.txt"), "Quenvail widgets demo\n");

    // The clipboard both ways: the demo's copy is what xclip reads, xclip's text is what
    // the demo pastes.
    Driver({"click", "push_button", "Copy"});
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] { return session_->Run({"xclip", "-o", "-selection", "clipboard"}).out == "demo clipboard text"; },
        kPatience))
        << "xclip read: " << session_->Run({"xclip", "-o", "-selection", "clipboard"}).out;
    {
        std::ofstream(folder / "clip.txt") << "from xclip 42";
        // xclip stays in the background to serve the selection; it goes with its group.
        Background xclip({"xclip", "-i", "-selection", "clipboard", folder / "clip.txt"}, folder / "xclip.log");
        EXPECT_TRUE(NetnsLab::WaitUntil(
            [&] { return session_->Run({"xclip", "-o", "-selection", "clipboard"}).out == "from xclip 42"; },
            kPatience));
        Driver({"click", "push_button", "Paste"});
        EXPECT_TRUE(WaitForLine(demo, "pasted")) << demo.Output();
        EXPECT_EQ(LineStartingWith(demo.Output(), "pasted").value_or(""), "pasted from xclip 42");
    }
    Session().Screenshot("demo-05-done");

    // Quitting from the menu with the keyboard ends the program normally.
    Focus(mainWindow);
    Tool({"xdotool", "key", "alt+f", "q"});
    EXPECT_EQ(demo.WaitForExit(kPatience), std::optional<int>(0)) << demo.Output();
    EXPECT_TRUE(LineStartingWith(demo.Output(), "closed")) << demo.Output();
}

TEST_F(DemoDesktopTest, ScreenMeasuresMatchTheDesktop) {
    ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string("detect_leaks=0"));
    // The window manager's work area: x, y, width, height of the first desktop.
    const std::string xprop = Tool({"xprop", "-root", "_NET_WORKAREA"});
    std::string numbers = xprop.substr(xprop.find('=') + 1);
    std::replace(numbers.begin(), numbers.end(), ',', ' ');
    std::istringstream in(numbers);
    int x = -1, y = -1, width = -1, height = -1;
    in >> x >> y >> width >> height;
    ASSERT_GT(width, 0) << xprop;

    ExecResult plain = Session().Run({kDemo, "--report-screen"});
    ASSERT_TRUE(plain.Ok()) << plain.Describe();
    EXPECT_EQ(LineStartingWith(plain.out, "workarea").value_or(plain.out),
              "workarea " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
                  std::to_string(height));
    EXPECT_EQ(LineStartingWith(plain.out, "ppi").value_or(plain.out), "ppi 96");

    ScopedEnv scaled("GDK_DPI_SCALE", std::string("1.25"));
    ExecResult large = Session().Run({kDemo, "--report-screen"});
    ASSERT_TRUE(large.Ok()) << large.Describe();
    EXPECT_EQ(LineStartingWith(large.out, "ppi").value_or(large.out), "ppi 120");
}

// A folder an unprivileged user may enter and read, removed at the end.
struct SharedFolder {
    TempFolder folder{"qv-demo-priv"};
    SharedFolder() { ::chmod(folder.Path().c_str(), 0755); }
    std::string operator/(const std::string& name) const { return folder / name; }
};

TEST_F(DemoDesktopTest, PrivilegedCopyOpensItsWindowAsAnUnprivilegedUser) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a program capabilities and changing user needs root";
    SharedFolder shared;
    const std::string copy = shared / "widgets_demo";
    std::filesystem::copy_file(kDemo, copy);
    ::chmod(copy.c_str(), 0755);
    // The README's line.
    const ExecResult setcap = RunProcess({"setcap", "cap_net_raw,cap_net_bind_service=ep", copy});
    if (setcap.exitCode != 0 && setcap.err.find("Operation not supported") != std::string::npos)
        GTEST_SKIP() << "the temporary folder's file system keeps no capabilities: " << setcap.err;
    ASSERT_TRUE(setcap.Ok()) << setcap.Describe();

    // The user's own folders: a home and a runtime folder without a session bus in it.
    const std::string home = shared / "home";
    const std::string runtime = shared / "runtime";
    for (const auto& dir : {home, runtime}) {
        std::filesystem::create_directory(dir);
        ASSERT_TRUE(RunProcess({"chown", "nobody:nogroup", dir}).Ok());
        ::chmod(dir.c_str(), 0700);
    }
    // No -ac and no xhost: the session's Xvfb runs without an authorization cookie, and an
    // X server without one admits the local connections of every user, nobody's included.

    Background demo({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--inh-caps=-all",
                     "env", "-i", "DISPLAY=" + Session().Display(), "HOME=" + home, "XDG_RUNTIME_DIR=" + runtime,
                     "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0", copy, "--report-privilege"},
                    shared / "demo.log");
    const std::string window = WaitForWindow(kMainTitle);
    EXPECT_FALSE(window.empty()) << demo.Output();
    EXPECT_TRUE(WaitForLine(demo, "ready")) << demo.Output();
    EXPECT_EQ(LineStartingWith(demo.Output(), "privilege").value_or(demo.Output()),
              "privilege secure=1 cap_net_raw=1 cap_net_bind_service=1");
    // The window is the unprivileged user's process.
    const std::string pid = Tool({"xdotool", "getwindowpid", window});
    struct stat owner {};
    EXPECT_EQ(::stat(("/proc/" + pid).c_str(), &owner), 0);
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    EXPECT_EQ(owner.st_uid, nobody->pw_uid) << "pid " << pid;
    Session().Screenshot("demo-06-privileged");
    demo.Stop();
}

}  // namespace
