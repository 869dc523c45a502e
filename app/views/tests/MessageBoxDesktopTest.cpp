// The message boxes on a private desktop, answered as a user would: keys through xdotool,
// buttons and radio options through the accessibility bus, the message read back as the
// view's accessible description (as a screen reader reads it), Ctrl+C read back with xclip,
// the close box through the window manager, and screenshots of the boxes kept.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/desktop/DemoDesktopFixture.h"
#include "tests/netns/Process.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/SourcePath.h"

namespace quenvail::app {
namespace {

using namespace quenvail::testsupport;
using namespace std::chrono_literals;

class MessageBoxDesktopTest : public DemoDesktopFixture {
protected:
    // Waits for a box of that title and gives it the focus.
    std::string Window(const std::string& title) { return FocusWindow(title); }
    // The buttons and the message of the box with that title, through the accessibility bus.
    std::string Read(const std::string& title, const std::string& wanted = "") {
        std::vector<std::string> argv = {kPython3, testsupport::SourcePath("app/views/tests/data/box_reader.py"),
                                         "app_box_demo", title};
        if (!wanted.empty()) argv.push_back(wanted);
        return Tool(argv, 20s);
    }
    std::string Driver(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {kPython3, testsupport::SourcePath("platform/widgets/tests/atspi_driver.py"),
                                         "app_box_demo"};
        argv.insert(argv.end(), args.begin(), args.end());
        return Tool(argv, 20s);
    }
    static bool WaitFor(Background& demo, const std::string& line) {
        return WaitForOutput(demo, [&](const std::string& out) {
            for (const auto& l : DemoLines(out))
                if (l == line) return true;
            return false;
        });
    }
};

TEST_F(MessageBoxDesktopTest, BoxesAnsweredAsAUser) {
    TempFolder folder("qv-boxes");
    ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string("detect_leaks=0"));
    Background demo({QUENVAIL_BOX_DEMO}, folder / "demo.log");

    // The error of two lines: its text escaped and broken, one OK, and Ctrl+C.
    Window("Quenvail");
    EXPECT_EQ(Read("Quenvail"), "buttons=OK\ntext=first <line>\\nsecond");
    Session().Screenshot("boxes-01-error");
    Tool({"xdotool", "key", "ctrl+c"});
    EXPECT_TRUE(NetnsLab::WaitUntil(
        [&] {
            return session_->Run({"xclip", "-o", "-selection", "clipboard"}).out ==
                   "Quenvail\r\n\r\nfirst <line>\r\nsecond\r\n\r\n[OK]\r\n";
        },
        kPatience))
        << session_->Run({"xclip", "-o", "-selection", "clipboard"}).out;

    // Closed by Escape, Enter, the button and the window manager's close command.
    Tool({"xdotool", "key", "Escape"});
    ASSERT_TRUE(WaitFor(demo, "error closed 1")) << demo.Output();
    Window("Quenvail");
    Tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(WaitFor(demo, "error closed 2")) << demo.Output();
    Window("Quenvail");
    Driver({"click", "push_button", "OK"});
    ASSERT_TRUE(WaitFor(demo, "error closed 3")) << demo.Output();
    Window("Quenvail");
    Tool({"xdotool", "key", "alt+F4"});
    ASSERT_TRUE(WaitFor(demo, "error closed 4")) << demo.Output();

    // A question: the second button.
    Window("Quenvail");
    EXPECT_EQ(Read("Quenvail"), "buttons=Keep|Clear\ntext=Keep the device list?");
    Driver({"click", "push_button", "Clear"});
    ASSERT_TRUE(WaitFor(demo, "answer second")) << demo.Output();

    // Radio options: another one picked, then Cancel returns the option the box was opened with.
    Window("Choose");
    EXPECT_EQ(Read("Choose"), "buttons=OK|Cancel\ntext=Which format?");
    Driver({"select", "radio_button", "charlie"});
    Driver({"click", "push_button", "Cancel"});
    ASSERT_TRUE(WaitFor(demo, "radios button=1 radio=1")) << demo.Output();

    // A validator that refuses an empty key with no text of its own.
    Window("Key");
    Driver({"click", "push_button", "OK"});
    ASSERT_TRUE(WaitFor(demo, "validating ''")) << demo.Output();
    EXPECT_EQ(Read("Key", "cannot"), "buttons=OK\ntext=This value cannot be used.");
    Session().Screenshot("boxes-02-refused");
    Driver({"set-text", "password_text", "*", "s3cret"});
    Driver({"click", "push_button", "OK"});
    ASSERT_TRUE(WaitFor(demo, "key button=0 value=s3cret")) << demo.Output();

    // A long message: widened to 720 pixels, then scrolling.
    Window("Quenvail");
    EXPECT_TRUE(WaitFor(demo, "shown Quenvail width=720 scrollable=1")) << demo.Output();
    EXPECT_NE(Read("Quenvail", "Line 60").find("Line 1 of a message"), std::string::npos);
    Session().Screenshot("boxes-03-long");
    Tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(WaitFor(demo, "long closed")) << demo.Output();

    ASSERT_TRUE(WaitFor(demo, "done")) << demo.Output();
    EXPECT_TRUE(WaitFor(demo, "thread raised A message box can be shown from the main thread only")) << demo.Output();
    EXPECT_EQ(demo.WaitForExit(kPatience), 0);
}

}  // namespace
}  // namespace quenvail::app
