// The program on a private desktop, driven as its user drives it: xdotool for the window
// manager's side, the accessibility bus for the windows' contents, sqlite3 for what it
// stored. One start per scenario, each checking several things of that start: a first
// start asks for the adapter, a second start brings the window back, the running program
// holds the install lock, the idle program costs next to nothing, and SIGTERM ends it
// saving its settings and releasing the lock (also with a file chooser open); with the notification icon, closing only hides the window and the icon brings it
// back, a save that fails at the end is told without keeping the program from ending, and
// a start with the session shows no window until the icon is clicked. What goes wrong with
// the database reaches the user: a damaged file set aside, a read-only file and one that
// another program keeps locked in a box at start, a full disk in the status line; a lock
// held for a moment is waited out, the window saying so. A signal while the restart notice
// of a database import is open leaves the imported settings as they came.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalog/Core.Database.h"
#include "core/catalog/Core.DeviceList.h"
#include "core/catalog/tests/CatalogTestSupport.h"
#include "platform/os/Core.AutoRun.h"
#include "platform/os/OSUtil.Spawn.h"
#include "tests/desktop/BackgroundProgram.h"
#include "tests/desktop/DemoDesktopFixture.h"
#include "tests/desktop/IdleCpu.h"
#include "tests/desktop/ShownWindow.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/SourcePath.h"

namespace quenvail::app {
namespace {

using namespace quenvail::testsupport;
using namespace std::chrono_literals;

constexpr uint32_t kCatalogSize = 10000;

// The process's resident memory in KiB.
long ResidentKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

class MainWindowDesktopTest : public DemoDesktopFixture {
protected:
    std::string DataHome() const { return folder_ / "data"; }
    std::string DatabaseFile() const { return DataHome() + "/quenvail/Quenvail.DB"; }
    // The install lock's file in the session's runtime folder.
    static std::string InstallLock() { return Session().RuntimeDir() + "/quenvail/Quenvail"; }

    // The shown main window's id, or empty. The notification icon's window has the same
    // name, and so has the small window that says the start waits for the database (shown
    // when opening it takes over a second, gone once it is open): the main window is the
    // one that is large both ways.
    std::string MainWindowNow() { return WindowNamedQuenvail(true); }
    // The notification icon's window in the tray, or empty.
    std::string IconWindowNow() { return WindowNamedQuenvail(false); }
    std::string WindowNamedQuenvail(bool large) {
        // The wait's window is about 110 pixels high, the main window 700.
        return large ? ShownWindowByWidth(Session(), "Quenvail", 200, INT_MAX, 300)
                     : ShownWindowByWidth(Session(), "Quenvail", 0, 199);
    }
    // Waits until the main window is shown; its id (empty when it did not show in time).
    std::string ShownWindow() {
        std::string id;
        NetnsLab::WaitUntil([&] { return !(id = MainWindowNow()).empty(); }, 30s);
        return id;
    }
    bool WindowShown() { return !MainWindowNow().empty(); }
    // Runs an accessibility command on the program.
    std::string Atspi(const std::vector<std::string>& words) {
        std::vector<std::string> argv = {kPython3, testsupport::SourcePath("platform/widgets/tests/atspi_driver.py"), "quenvail"};
        argv.insert(argv.end(), words.begin(), words.end());
        return Tool(argv, 20s);
    }
    std::string Status(const std::vector<std::string>& wanted) { return Reader("status", wanted); }
    // The text of the message box that holds every wanted text.
    std::string Box(const std::vector<std::string>& wanted) { return Reader("box", wanted); }
    std::string Reader(const std::string& command, const std::vector<std::string>& wanted) {
        std::vector<std::string> argv = {kPython3, testsupport::SourcePath("app/tests/data/main_window_reader.py"), "quenvail",
                                         command};
        argv.insert(argv.end(), wanted.begin(), wanted.end());
        return Tool(argv, 45s);
    }

    // Another program holding the database file locked until the object goes.
    std::unique_ptr<Background> HoldLock() {
        auto holder = std::make_unique<Background>(
            std::vector<std::string>{kPython3, "-c",
                                     "import signal, sqlite3, sys\n"
                                     "connection = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                     "connection.execute('BEGIN EXCLUSIVE')\n"
                                     "print('locked', flush=True)\n"
                                     "signal.pause()\n",
                                     DatabaseFile()},
            folder_ / "holder.log");
        EXPECT_TRUE(NetnsLab::WaitUntil([&] { return holder->Output().find("locked") != std::string::npos; },
                                        kPatience))
            << holder->Output();
        return holder;
    }

    // A database with an adapter chosen (no settings dialog at start) and one known device.
    static void MakeDatabase(const std::string& file) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        core::TDatabase db(file);
        db.SetConfigText("GenIfName", "lo");
        core::TDeviceItem device(net::THWAddr{0x00, 0x00, 0x5E, 0x00, 0x00, 0x14});
        device.Known = true;
        device.Info = "the printer";
        db.SaveDevice(device);
    }

    // The program as started: as root in a network namespace of its own with nothing but
    // loopback, so that its DHCP listener (port 67 is root's) hears and answers no one.
    static std::vector<std::string> Program() {
        if (geteuid() == 0) return {"unshare", "--net", QUENVAIL_PROGRAM};
        return {QUENVAIL_PROGRAM};
    }
    // The program started in a mount namespace of its own too, after the shell command
    // setUp, which sees the words as "$1", "$2", ... Needs root.
    static std::vector<std::string> ProgramAfter(const std::string& setUp, const std::vector<std::string>& words) {
        std::vector<std::string> argv = {"unshare", "--net", "--mount", "sh", "-c",
                                         setUp + " && exec \"$0\"", QUENVAIL_PROGRAM};
        argv.insert(argv.end(), words.begin(), words.end());
        return argv;
    }

    TempFolder folder_{"qv-main"};
    ScopedEnv data_{"XDG_DATA_HOME", DataHome()};
    ScopedEnv config_{"XDG_CONFIG_HOME", folder_ / "config"};
    // The toolkit's and the desktop libraries' caches are still held at exit.
    ScopedEnv leaks_{"ASAN_OPTIONS", std::string("detect_leaks=0")};
};

TEST_F(MainWindowDesktopTest, FirstStartAsksForTheAdapterASecondStartBringsTheWindowBackAndSigtermSaves) {
    const auto started = std::chrono::steady_clock::now();
    Background program(Program(), folder_ / "program.log");
    const std::string window = ShownWindow();
    ASSERT_FALSE(window.empty()) << program.Output();
    const auto shown = std::chrono::steady_clock::now();
    std::printf("[ figure ] start to a shown window, empty database: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(shown - started).count()));

    // An empty database: no adapter chosen, so the settings dialog opens by itself.
    Atspi({"--window", "Settings", "box", "push_button", "OK"});
    Session().Screenshot("main_window_first_start_settings");
    // Closed by the window manager's close command (no OK): nothing chosen, the window with
    // its status line. Everything after needs the dialog gone: a dialog still open ends the
    // test here.
    ASSERT_FALSE(FocusWindow("Settings").empty());
    Tool({"xdotool", "key", "alt+F4"});
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return ShownWindowByWidth(Session(), "Settings", 0).empty(); }, kPatience))
        << "the settings dialog stayed open after alt+F4";
    const std::string status = Status({"Known devices: 0", "Unknown devices: 0", "No network adapter selected"});
    ASSERT_NE(status.find("No network adapter selected"), std::string::npos) << status;
    Session().Screenshot("main_window_first_start");

    // As a screen reader meets the window: every control that takes the focus has a role and
    // a name, the list the name of what it holds; the status line (above) reads as its text.
    const std::string audit =
        Tool({kPython3, testsupport::SourcePath("app/views/tests/data/a11y_audit.py"), "quenvail", "Quenvail"}, 20s);
    EXPECT_NE(audit.find("unnamed=0"), std::string::npos) << audit;
    EXPECT_NE(audit.find("tree table|Devices"), std::string::npos) << audit;
    // A right click on a heading offers the Visible Columns menu; its MAC item hides the column.
    {
        const std::string cell = Atspi({"cell", "tree_table", "Devices", "-1", "1"});
        std::istringstream box(cell.substr(cell.rfind('|') + 1));
        int x = 0, y = 0, width = 0, height = 0;
        box >> x >> y >> width >> height;
        Tool({"xdotool", "mousemove", std::to_string(x + width / 2), std::to_string(y + height / 2), "click", "3"});
        std::istringstream item(Atspi({"box", "check_menu_item", "MAC address"}));
        item >> x >> y >> width >> height;
        Session().Screenshot("main_window_heading_menu");
        Tool({"xdotool", "mousemove", std::to_string(x + width / 2), std::to_string(y + height / 2), "click", "1"});
        EXPECT_TRUE(NetnsLab::WaitUntil(
            [&] { return Atspi({"table", "tree_table", "Devices"}).find("MAC address") == std::string::npos; }, 20s))
            << Atspi({"table", "tree_table", "Devices"});
    }

    // A second start hands over and ends; the first brings its minimised window back.
    Tool({"xdotool", "windowminimize", "--sync", window});
    ASSERT_FALSE(WindowShown());
    const ExecResult second = Session().Run({QUENVAIL_PROGRAM}, 20s);
    EXPECT_TRUE(second.Ok()) << second.Describe();
    EXPECT_EQ(ShownWindow(), window) << "the same window shown again";
    // The running program holds the install lock that an installation script tests (also
    // after a second start has come and gone).
    EXPECT_EQ(Session().Run({"flock", "-n", InstallLock(), "true"}).exitCode, 1) << "the lock is held";

    // Idle, the program costs next to nothing: under 1 % of a core as shipped (its processor
    // time over a 2 s window, the lowest of three, so that the repaint of the window just
    // shown again is not counted), and it wakes only for its timers (the status line's and
    // the actions' half-second refreshes, the DHCP listener's look at the neighbour table
    // each second, and the waits of their netlink reads): about a dozen times a second in all,
    // where polling wakes it hundreds of times.
    const double shareLimit = IdleShareLimitForThisBuild(0.01);
    const TIdleWindow idle = QuietestIdleWindow(program.Pid(), shareLimit, 3, [&] {
        EXPECT_FALSE(program.WaitForExit(2s)) << "it ran on";
    });
    std::printf("[ figure ] idle: %.2f %% of a core, %.1f wake-ups a second, resident memory %ld KiB\n",
                idle.share * 100, idle.wakeUpsPerSecond, ResidentKiB(program.Pid()));
    EXPECT_LT(idle.share, shareLimit);
    EXPECT_LT(idle.wakeUpsPerSecond, 40);

    // SIGTERM runs Quit: the settings are saved (this start saved nothing before) and the
    // program ends normally, also while a file chooser waits in a modal window.
    EXPECT_EQ(core::testing::Cli(DatabaseFile(), "SELECT COUNT(*) FROM CONFIG WHERE NAME = 'GenRescanFreq'"), "0\n");
    Atspi({"click", "push_button", "Device Catalog"});
    Atspi({"--window", "Device Catalog", "click", "push_button", "Import..."});
    Atspi({"box", "push_button", "Open"});
    Session().Screenshot("main_window_chooser_at_sigterm");
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0)) << program.Output();
    EXPECT_EQ(Session().Run({"flock", "-n", InstallLock(), "true"}).exitCode, 0) << "free once the program ended";
    EXPECT_EQ(core::testing::Cli(DatabaseFile(), "SELECT VALUE FROM CONFIG WHERE NAME = 'GenRescanFreq'"), "30\n");
    EXPECT_EQ(core::testing::Cli(DatabaseFile(), "SELECT COUNT(*) FROM COLUMN_LAYOUT"), "7\n");
}

TEST_F(MainWindowDesktopTest, WithTheIconClosingHidesTheWindowAndTheIconBringsItBackAlsoAfterAnAutostart) {
    if (os::FindProgramInPath("trayer").empty()) GTEST_SKIP() << "trayer is not installed";
    {
        std::filesystem::create_directories(DataHome() + "/quenvail");
        core::TDatabase db(DatabaseFile());
        db.SetConfigBoolean("GenMinToTray", true);
        // An adapter is chosen: no settings dialog at start.
        db.SetConfigText("GenIfName", "lo");
        // A large catalog, loaded at start.
        std::vector<core::TDeviceItem> devices;
        for (uint32_t i = 0; i < kCatalogSize; ++i) {
            net::THWAddr mac{0x02, 0x00, 0x00, static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8),
                             static_cast<uint8_t>(i)};
            devices.emplace_back(mac).Info = "device " + std::to_string(i);
        }
        std::vector<const core::TDeviceItem*> rows;
        for (const core::TDeviceItem& device : devices) rows.push_back(&device);
        db.SaveDevices(rows);
    }
    Background tray({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                     "--SetDockType", "true", "--expand", "false"},
                    folder_ / "trayer.log");
    const auto started = std::chrono::steady_clock::now();
    Background program(Program(), folder_ / "program.log");
    const std::string window = ShownWindow();
    ASSERT_FALSE(window.empty()) << program.Output();
    std::printf("[ figure ] start to a shown window, %u-device catalog: %lld ms\n", kCatalogSize,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                        .count()));
    // The icon sits in the tray.
    std::string icon;
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return !(icon = IconWindowNow()).empty(); }, kPatience));
    Session().Screenshot("main_window_with_icon");

    // Closing through the window manager only hides the window.
    Tool({"xdotool", "windowactivate", "--sync", window, "key", "alt+F4"});
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return !WindowShown(); }, kPatience)) << program.Output();
    EXPECT_TRUE(program.Running()) << program.Output();

    // A click on the icon shows it again.
    Tool({"xdotool", "mousemove", "--window", icon, "4", "4", "click", "1"});
    EXPECT_EQ(ShownWindow(), window);

    // A save that fails at the end is told, and the program still ends normally.
    core::testing::Cli(DatabaseFile(),
                       "CREATE TRIGGER refuse BEFORE INSERT ON CONFIG BEGIN SELECT RAISE(ABORT, 'refused'); END");
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0)) << program.Output();
    EXPECT_NE(program.Output().find("The settings could not be saved: "), std::string::npos) << program.Output();

    // Started with the session (an autostart entry) while a tray is there: no window,
    // the icon even with GenMinToTray off, and closing the window it shows only hides it.
    core::testing::Cli(DatabaseFile(),
                       "DROP TRIGGER refuse; UPDATE CONFIG SET VALUE = 0 WHERE NAME = 'GenMinToTray'");
    std::filesystem::create_directories(folder_ / "config/autostart");
    std::ofstream(folder_ / "config/autostart/quenvail.desktop") << os::TAutoRunStatus::EntryText(QUENVAIL_PROGRAM);
    Background autostarted(Program(), folder_ / "autostarted.log");
    ASSERT_TRUE(NetnsLab::WaitUntil([&] { return !(icon = IconWindowNow()).empty(); }, kPatience))
        << autostarted.Output();
    EXPECT_FALSE(WindowShown());
    Tool({"xdotool", "mousemove", "--window", icon, "4", "4", "click", "1"});
    const std::string shown = ShownWindow();
    ASSERT_FALSE(shown.empty()) << autostarted.Output();
    Tool({"xdotool", "windowactivate", "--sync", shown, "key", "alt+F4"});
    EXPECT_TRUE(NetnsLab::WaitUntil([&] { return !WindowShown(); }, kPatience));
    EXPECT_TRUE(autostarted.Running());
    kill(autostarted.Pid(), SIGTERM);
    EXPECT_EQ(autostarted.WaitForExit(20s), std::optional<int>(0)) << autostarted.Output();
}

// After a database import the program asks for a restart before it ends; a logout (SIGTERM)
// while that notice is open ends it without writing this session's settings over the
// imported ones.
TEST_F(MainWindowDesktopTest, ASignalWhileTheRestartNoticeOfAnImportIsOpenKeepsTheImportedSettings) {
    MakeDatabase(DatabaseFile());
    const std::string received = folder_ / "received.db";
    {
        core::TDatabase other(received);
        other.SetConfigText("GenIfName", "eth-imported");
        other.SetConfigInteger("GenRescanFreq", 77);
        other.SaveDevice(core::TDeviceItem(net::THWAddr{0x02, 0x00, 0x00, 0x00, 0x00, 0x99}));
    }
    // The open chooser starts in the program's working folder, where the file lies.
    std::vector<std::string> argv = {"env", "-C", folder_.Path()};
    for (const std::string& word : Program()) argv.push_back(word);
    Background program(argv, folder_ / "program.log");
    ASSERT_FALSE(ShownWindow().empty()) << program.Output();
    Atspi({"click", "push_button", "Device Catalog"});
    Atspi({"--window", "Device Catalog", "click", "push_button", "Import..."});
    Tool({kPython3, testsupport::SourcePath("app/e2e/tests/data/e2e_reader.py"), "quenvail", "choose", received, "1"},
         75s);
    Box({"Please restart the app"});
    Session().Screenshot("main_window_import_restart_notice");

    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0)) << program.Output();
    EXPECT_EQ(core::testing::Cli(DatabaseFile(),
                                 "SELECT NAME || '=' || VALUE FROM CONFIG WHERE NAME IN ('GenIfName', 'GenRescanFreq') "
                                 "ORDER BY NAME"),
              "GenIfName=eth-imported\nGenRescanFreq=77\n");
    EXPECT_EQ(core::testing::Cli(DatabaseFile(), "SELECT HWADDR FROM DEVICE"), "02:00:00:00:00:99\n");
    // Nor the column layout or the catalog window's view settings of this session.
    EXPECT_EQ(core::testing::Cli(DatabaseFile(),
                                 "SELECT (SELECT COUNT(*) FROM COLUMN_LAYOUT), (SELECT COUNT(*) FROM "
                                 "CONFIG WHERE NAME LIKE 'Dev%')"),
              "0|0\n");
}

TEST_F(MainWindowDesktopTest, ADatabaseTheWindowCannotReadIsToldAndTheProgramEnds) {
    {
        std::filesystem::create_directories(DataHome() + "/quenvail");
        core::TDatabase db(DatabaseFile());
    }
    core::testing::Cli(DatabaseFile(), "DROP TABLE COLUMN_LAYOUT");
    Background program(Program(), folder_ / "program.log");
    // The box says why; its OK ends the program with a failure.
    Atspi({"click", "push_button", "OK"});
    EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(1)) << program.Output();
    EXPECT_NE(program.Output().find("Quenvail could not start: "), std::string::npos) << program.Output();
    EXPECT_NE(program.Output().find("COLUMN_LAYOUT"), std::string::npos) << program.Output();
}

TEST_F(MainWindowDesktopTest, ADamagedDatabaseIsSetAsideAndTheBoxAtStartNamesTheCopy) {
    const std::string damaged(8192, 'x');
    std::filesystem::create_directories(DataHome() + "/quenvail");
    std::ofstream(DatabaseFile()) << damaged;
    Background program(Program(), folder_ / "program.log");
    const std::string text = Box({"was damaged", ".corrupt-"});
    Session().Screenshot("main_window_damaged_database");
    std::string kept;
    for (const auto& entry : std::filesystem::directory_iterator(DataHome() + "/quenvail"))
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos) kept = entry.path();
    ASSERT_FALSE(kept.empty());
    EXPECT_NE(text.find(kept), std::string::npos) << "the box names the copy: " << text;
    EXPECT_EQ(ReadWholeFile(kept), damaged);
    EXPECT_NE(program.Output().find("was damaged"), std::string::npos) << "standard error keeps its line";
    // The start goes on with a new database: the first start's question for the adapter.
    Atspi({"click", "push_button", "OK"});
    Atspi({"--window", "Settings", "box", "push_button", "OK"});
}

TEST_F(MainWindowDesktopTest, AReadOnlyOrLockedDatabaseIsToldAtStartAsNotKeptAndLeftAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "the read-only mount needs root";
    MakeDatabase(DatabaseFile());
    const std::string before = ReadWholeFile(DatabaseFile());
    {
        // The folder read-only for the program alone.
        Background program(ProgramAfter("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\"",
                                        {DataHome() + "/quenvail"}),
                           folder_ / "program.log");
        const std::string text = Box({"read-only", "will be saved"});
        Session().Screenshot("main_window_read_only_database");
        EXPECT_NE(text.find(DatabaseFile()), std::string::npos) << text;
        EXPECT_NE(program.Output().find("read-only"), std::string::npos) << program.Output();
    }

    // Another program keeps the file locked for longer than the program waits: it says
    // that it waits, then that nothing of this session will be kept.
    const std::unique_ptr<Background> holder = HoldLock();
    Background program(Program(), folder_ / "locked.log");
    Reader("label", {"Waiting for the database", DatabaseFile()});
    const std::string text = Box({"locked", "will be saved"});
    Session().Screenshot("main_window_locked_database");
    EXPECT_NE(program.Output().find("locked"), std::string::npos) << program.Output();
    program.Stop();
    holder->Stop();
    EXPECT_EQ(ReadWholeFile(DatabaseFile()), before) << "left as it was";
}

TEST_F(MainWindowDesktopTest, ALockHeldForAMomentIsWaitedOutAndTheProgramWorksOnItsOwnCatalog) {
    MakeDatabase(DatabaseFile());
    std::unique_ptr<Background> holder = HoldLock();
    Background program(Program(), folder_ / "program.log");
    // Told while it waits; the lock goes, and the window comes up on the file's catalog.
    Reader("label", {"Waiting for the database", DatabaseFile()});
    Session().Screenshot("main_window_waiting_for_a_lock");
    holder.reset();
    Status({"Known devices: 0"});
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), std::optional<int>(0)) << program.Output();
    EXPECT_EQ(program.Output().find("locked"), std::string::npos) << program.Output();
    // What it saved at its end is in the file: it worked on the real catalog.
    EXPECT_EQ(core::testing::Cli(DatabaseFile(), "SELECT COUNT(*) FROM COLUMN_LAYOUT"), "7\n");
    EXPECT_EQ(core::testing::Cli(DatabaseFile(), "SELECT INFO FROM DEVICE"), "the printer\n");
}

TEST_F(MainWindowDesktopTest, ADiskThatFillsUpIsToldInTheStatusLine) {
    if (geteuid() != 0) GTEST_SKIP() << "the small file system needs root";
    const std::string seed = folder_ / "seed.DB";
    MakeDatabase(seed);
    const std::string folder = DataHome() + "/quenvail";
    std::filesystem::create_directories(folder);
    // The program's data folder is a small file system of its own.
    Background program(
        ProgramAfter("mount -t tmpfs -o size=512k qv-full \"$1\" && cp \"$2\" \"$1/Quenvail.DB\"", {folder, seed}),
        folder_ / "program.log");
    ASSERT_FALSE(ShownWindow().empty()) << program.Output();
    Status({"Known devices: 0"});
    // Filled up (the filler stops at the end of the space, with an error).
    Session().Run({"nsenter", "--target", std::to_string(program.Pid()), "--mount", "sh", "-c",
                   "cat /dev/zero > \"$0/filler\"", folder},
                  kPatience);

    // A command that saves the settings: told in the status line, once, and on standard error.
    Atspi({"click", "menu", "View"});
    Atspi({"click", "menu", "Row Spacing"});
    Atspi({"click", "radio_menu_item", "Compact"});
    const std::string status = Status({"The settings could not be saved", "database or disk is full"});
    Session().Screenshot("main_window_disk_full");
    EXPECT_NE(program.Output().find("The settings could not be saved: "), std::string::npos) << program.Output();
}

}  // namespace
}  // namespace quenvail::app
