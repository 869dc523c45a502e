#include "platform/os/Core.AutoRun.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/Rtl.Exceptions.h"
#include "platform/os/tests/OSUtilTestHelpers.h"
#include "tests/netns/Process.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

using namespace quenvail;
using quenvail::testsupport::ExecResult;
using quenvail::testsupport::RunProcess;
using quenvail::testsupport::ScopedEnv;
using quenvail::testsupport::TempFolder;
using quenvail::net::testhelpers::ReadFile;
using quenvail::net::testhelpers::WriteFile;

namespace {

class AutoRunTest : public ::testing::Test {
protected:
    TempFolder temp_{"qv-autorun"};
    ScopedEnv config_{"XDG_CONFIG_HOME", temp_ / "config"};
    const std::string entry_ = temp_ / "config/autostart/quenvail.desktop";
};

// The entry is checked by the format's validator and then launched by GIO's own reading of
// it: the program that runs must be the very path, whatever characters it holds.
TEST_F(AutoRunTest, EntryValidatesAndLaunchesPathsWithBlanksPercentAndQuotes) {
    if (testsupport::RunProcess({"which", "desktop-file-validate"}).exitCode != 0)
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    const char* names[] = {"with blank", "100% sure", "say \"hi\"", "it's", "back\\slash", "$HOME `x`"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string folder = temp_ / name;
        std::filesystem::create_directory(folder);
        const std::string program = folder + "/run me";
        WriteFile(program, "#!/bin/sh\nprintf '%s' \"$0\" > \"$QV_MARKER\"\n");
        ::chmod(program.c_str(), 0755);

        os::TAutoRunStatus status(program);
        std::filesystem::remove(entry_);
        status.SetEnabled(true);
        EXPECT_TRUE(status.IsEnabled());
        const ExecResult valid = RunProcess({"desktop-file-validate", entry_});
        EXPECT_TRUE(valid.Ok() && valid.out.empty()) << valid.out << valid.Describe();

        // GLib reads the Exec string, field codes are expanded ("%%" is "%") and GLib's
        // shell-style splitting gives the program, as GIO does when it launches an entry.
        const ExecResult read = RunProcess(
            {testsupport::kPython3, "-c",
             "import sys, gi\n"
             "from gi.repository import GLib\n"
             "k = GLib.KeyFile(); k.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
             "ok, argv = GLib.shell_parse_argv(k.get_string('Desktop Entry', 'Exec').replace('%%', '%'))\n"
             "sys.stdout.write(argv[0] if len(argv) == 1 else 'split: %r' % argv)\n",
             entry_});
        EXPECT_TRUE(read.Ok()) << read.Describe();
        EXPECT_EQ(read.out, program);
        // GIO looks the program up before it expands field codes, so it refuses a path with
        // "%" in it; the others are really launched.
        if (std::string(name).find('%') != std::string::npos) continue;
        const std::string marker = temp_ / "marker";
        std::filesystem::remove(marker);
        ScopedEnv markerEnv("QV_MARKER", marker);
        const ExecResult launched = RunProcess(
            {testsupport::kPython3, "-c",
             "import os, sys, gi\n"
             "gi.require_version('Gio', '2.0')\n"
             "from gi.repository import Gio, GLib\n"
             "info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])\n"
             "pid = []\n"
             "info.launch_uris_as_manager([], None, GLib.SpawnFlags.DO_NOT_REAP_CHILD,\n"
             "    None, None, lambda i, p, d: pid.append(p), None)\n"
             "os.waitpid(pid[0], 0)\n",
             entry_});
        EXPECT_TRUE(launched.Ok()) << launched.Describe();
        EXPECT_EQ(ReadFile(marker), program);
    }
}

TEST_F(AutoRunTest, HiddenEntriesReadAsDisabled) {
    struct Case {
        const char* text;
        bool hidden;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nHidden=true\n", true},
        {"[Desktop Entry]\r\nHidden = true\r\n", true},
        {"[Desktop Entry]\nHidden=false\n", false},
        {"[Desktop Entry]\nHidden=true\nHidden=false\n", false},  // the last value wins
        {"[Desktop Action x]\nHidden=true\n[Desktop Entry]\nName=Q\n", false},
        {"# Hidden=true\n[Desktop Entry]\nX-Hidden=true\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(os::TAutoRunStatus::IsSwitchedOffEntry(
                      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())),
                  c.hidden)
            << text;
    }

    std::filesystem::create_directories(temp_ / "config/autostart");
    WriteFile(entry_, "[Desktop Entry]\nType=Application\nName=Quenvail\nExec=/x\nHidden=true\n");
    os::TAutoRunStatus status("/opt/quenvail/quenvail");
    EXPECT_FALSE(status.IsEnabled());
    // Enabling replaces the switched-off entry: otherwise the setting could never be turned on.
    status.SetEnabled(true);
    EXPECT_TRUE(status.IsEnabled());
    EXPECT_EQ(ReadFile(entry_), os::TAutoRunStatus::EntryText("/opt/quenvail/quenvail"));
}

// A desktop's startup-applications tool switches the user's entry off by a key of its own
// rather than by Hidden; read as the entry format says: in the [Desktop Entry] group only,
// keys by their exact case, blanks around "=" ignored, booleans exactly "true" and "false".
// The user can switch a switched-off entry on again from the program.
TEST_F(AutoRunTest, EntriesSwitchedOffByTheDesktopReadAsDisabledAndCanBeEnabledAgain) {
    struct Case {
        const char* lines;  // after the entry's own lines
        bool enabled;
    };
    const Case cases[] = {
        {"", true},
        {"Hidden=true\n", false},
        {"X-GNOME-Autostart-enabled=false\n", false},
        {"X-GNOME-Autostart-enabled=true\n", true},
        {"X-MATE-Autostart-enabled=false\n", false},
        {"X-GNOME-Autostart-enabled = false\n", false},
        {"X-MATE-Autostart-enabled\t=\tfalse\r\n", false},
        {"x-gnome-autostart-enabled=false\n", true},
        {"X-GNOME-Autostart-enabled=False\n", true},
        {"X-GNOME-Autostart-enabled=false\nX-GNOME-Autostart-enabled=true\n", true},
        {"[Desktop Action scan]\nName=Scan\nX-GNOME-Autostart-enabled=false\nX-MATE-Autostart-enabled=false\n", true},
    };
    std::filesystem::create_directories(temp_ / "config/autostart");
    const std::string program = "/opt/quenvail/quenvail";
    os::TAutoRunStatus status(program);
    for (const Case& c : cases) {
        const std::string text = "[Desktop Entry]\nType=Application\nName=Quenvail\nExec=/x\n" + std::string(c.lines);
        SCOPED_TRACE(text);
        WriteFile(entry_, text);
        EXPECT_EQ(status.IsEnabled(), c.enabled);
        status.SetEnabled(true);
        EXPECT_TRUE(status.IsEnabled());
        // An entry that was on is left as it is; one that was off is written afresh.
        EXPECT_EQ(ReadFile(entry_), c.enabled ? text : os::TAutoRunStatus::EntryText(program));
    }
}

TEST_F(AutoRunTest, EnablingLeavesAnExistingEntryAndDisablingRemovesIt) {
    os::TAutoRunStatus status("/opt/quenvail/quenvail");
    EXPECT_FALSE(status.IsEnabled());
    status.SetEnabled(false);  // nothing to remove
    std::filesystem::create_directories(temp_ / "config/autostart");
    const std::string other = "[Desktop Entry]\nType=Application\nName=Quenvail\nExec=/elsewhere/quenvail --scan\n";
    WriteFile(entry_, other);
    EXPECT_TRUE(status.IsEnabled());
    status.SetEnabled(true);
    EXPECT_EQ(ReadFile(entry_), other) << "another copy's entry stays as it is";
    status.SetEnabled(false);
    EXPECT_FALSE(std::filesystem::exists(entry_));
    EXPECT_FALSE(status.IsEnabled());
}

TEST_F(AutoRunTest, AFailedWriteOrRemovalRaises) {
    // A file where the folder should be: no entry can be made, also for root.
    std::filesystem::create_directories(temp_ / "config");
    WriteFile(temp_ / "config/autostart", "not a folder");
    os::TAutoRunStatus status("/opt/quenvail/quenvail");
    EXPECT_THROW(status.SetEnabled(true), rtl::EOSError);
    EXPECT_FALSE(status.IsEnabled());

    std::filesystem::remove(temp_ / "config/autostart");
    std::filesystem::create_directories(entry_ + "/inside");  // a folder in the entry's place
    EXPECT_THROW(status.SetEnabled(false), rtl::EOSError);
}

}  // namespace
