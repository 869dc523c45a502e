// The private desktop of the window tests: it starts, its display, window manager, bus and
// accessibility registry answer, and nothing of it is left afterwards — after a normal end,
// a failed start, or a test process that died with the session still running.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/desktop/DesktopCleanup.h"
#include "tests/desktop/DesktopProcesses.h"
#include "tests/desktop/DesktopSession.h"
#include "tests/netns/EmergencyCleanup.h"
#include "tests/netns/Process.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace quenvail::testsupport {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::optional<std::string> Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// What is still running of a session that used folder and display: by recorded pid, and by
// anything whose environment names the folder, or the display without another session's folder.
std::vector<pid_t> Leftovers(const std::vector<pid_t>& recorded, const std::string& folder, const std::string& display) {
    std::vector<pid_t> left;
    for (const pid_t pid : recorded)
        if (!desktop::IsGone(pid)) left.push_back(pid);
    for (const pid_t pid : desktop::ProcessesOfRuntimeFolder(folder)) left.push_back(pid);
    if (!display.empty()) {
        for (const pid_t pid : desktop::ProcessesWhere("DISPLAY", [&](std::string_view v) { return v == display; })) {
            const auto runtime = desktop::EnvironmentValueOf(pid, "XDG_RUNTIME_DIR");
            if (!runtime || *runtime == folder || desktop::OwnerOfRuntimeFolder(*runtime) == 0) left.push_back(pid);
        }
    }
    std::sort(left.begin(), left.end());
    left.erase(std::unique(left.begin(), left.end()), left.end());
    return left;
}

std::string Describe(const std::vector<pid_t>& pids) {
    std::string text;
    for (const pid_t pid : pids) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
        std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::replace(cmd.begin(), cmd.end(), '\0', ' ');
        text += std::to_string(pid) + " " + cmd + "; ";
    }
    return text;
}

// Polls until what is left of a session is nothing (or the bound passes).
std::vector<pid_t> LeftoversAfterPolling(const std::vector<pid_t>& recorded, const std::string& folder,
                                         const std::string& display) {
    const auto deadline = Clock::now() + 5s;
    auto left = Leftovers(recorded, folder, display);
    while (!left.empty() && Clock::now() < deadline) {
        poll(nullptr, 0, 5);
        left = Leftovers(recorded, folder, display);
    }
    return left;
}

std::string ReadBytes(const std::string& path, size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

uint32_t BigEndian32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

TEST(DesktopSession, StartsAnAnsweringDisplayAndLeavesNothingBehind) {
    const auto displayBefore = Env("DISPLAY");
    const auto runtimeBefore = Env("XDG_RUNTIME_DIR");
    std::vector<pid_t> pids;
    std::string folder, display;
    ino_t socketInode = 0;
    Clock::time_point stopping;
    {
        const auto started = Clock::now();
        DesktopSession session;
        if (!session.Available()) GTEST_SKIP() << session.SkipReason();
        const auto startMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        RecordProperty("start_ms", std::to_string(startMs));
        std::cout << "desktop session started in " << startMs << " ms\n";
        folder = session.RuntimeDir();
        display = session.Display();
        pids = session.ProcessIds();
        struct stat displaySocket {};
        ASSERT_EQ(stat(("/tmp/.X11-unix/X" + display.substr(1)).c_str(), &displaySocket), 0);
        socketInode = displaySocket.st_ino;

        // The test's environment points at the session for its life.
        ASSERT_EQ(Env("DISPLAY"), display);
        EXPECT_EQ(Env("XDG_RUNTIME_DIR"), folder);
        EXPECT_EQ(Env("DBUS_SESSION_BUS_ADDRESS"), session.BusAddress());
        EXPECT_EQ(Env("NO_AT_BRIDGE"), "1");
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(session.BusAddress().rfind("unix:path=" + folder + "/bus", 0), 0u) << session.BusAddress();

        const auto info = session.Run({"xdpyinfo"});
        ASSERT_TRUE(info.Ok()) << info.Describe();
        EXPECT_NE(info.out.find("dimensions:    1280x800 pixels"), std::string::npos) << info.out.substr(0, 2000);
        const auto root = session.Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME"});
        ASSERT_TRUE(root.Ok()) << root.Describe();
        EXPECT_NE(root.out.find("_NET_SUPPORTING_WM_CHECK(WINDOW): window id #"), std::string::npos) << root.out;
        // The bus answers, and it is ours.
        const auto bus = session.Run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                      "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"});
        EXPECT_TRUE(bus.Ok()) << bus.Describe();

        // Every process running in the session's folder is one the session knows of.
        for (const pid_t pid : desktop::ProcessesOfRuntimeFolder(folder))
            EXPECT_NE(std::find(pids.begin(), pids.end(), pid), pids.end()) << Describe({pid});
        stopping = Clock::now();
    }
    std::cout << "desktop session stopped in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopping).count() << " ms\n";
    EXPECT_EQ(LeftoversAfterPolling(pids, folder, display), std::vector<pid_t>{}) << Describe(Leftovers(pids, folder, display));
    EXPECT_FALSE(std::filesystem::exists(folder));
    // The display's socket went with the server. Another test's session may already have
    // taken the freed display number: its socket is then a new file.
    struct stat displaySocket {};
    const bool socketLeft = stat(("/tmp/.X11-unix/X" + display.substr(1)).c_str(), &displaySocket) == 0 &&
                            displaySocket.st_ino == socketInode;
    EXPECT_FALSE(socketLeft);
    EXPECT_EQ(Env("DISPLAY"), displayBefore);
    EXPECT_EQ(Env("XDG_RUNTIME_DIR"), runtimeBefore);
}

TEST(DesktopSession, ScreenshotIsAPngOfTheScreen) {
    TempFolder shots("qv-shots");
    ScopedEnv shotDir("QUENVAIL_SCREENSHOT_DIR", shots.Path());
    DesktopOptions options;
    options.windowManager = false;
    options.width = 640;
    options.height = 480;
    DesktopSession session(options);
    if (!session.Available()) GTEST_SKIP() << session.SkipReason();
    const std::string path = session.Screenshot("root window");
    ASSERT_EQ(path, shots / "root window.png");
    const std::string header = ReadBytes(path, 24);
    ASSERT_EQ(header.size(), 24u);
    EXPECT_EQ(header.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(header.substr(12, 4), "IHDR");
    EXPECT_EQ(BigEndian32(header, 16), 640u);
    EXPECT_EQ(BigEndian32(header, 20), 480u);
}

// pyatspi reads the desktop through the session's registry and finds a window that a
// program of the test opened; that program ends with the session.
TEST(DesktopSession, AccessibilityShowsTheApplicationsOfTheSession) {
    pid_t app = -1;
    std::vector<pid_t> pids;
    std::string folder, display;
    {
        DesktopOptions options;
        options.accessibility = true;
        const auto started = Clock::now();
        DesktopSession session(options);
        if (!session.Available()) GTEST_SKIP() << session.SkipReason();
        std::cout << "desktop session with accessibility started in "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count() << " ms\n";
        folder = session.RuntimeDir();
        display = session.Display();
        EXPECT_EQ(Env("NO_AT_BRIDGE"), std::nullopt);

        const auto desktopRole = session.Run({kPython3, "-c",
                                              "import pyatspi\n"
                                              "d = pyatspi.Registry.getDesktop(0)\n"
                                              "print(d.getRoleName())\n"});
        ASSERT_TRUE(desktopRole.Ok()) << desktopRole.Describe();
        EXPECT_EQ(desktopRole.out, "desktop frame\n");

        TempFolder temp("qv-a11y");
        const int log = open((temp / "app.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(log, 0);
        app = SpawnProcess({kPython3, "-c",
                            "import gi\n"
                            "gi.require_version('Gtk', '3.0')\n"
                            "from gi.repository import GLib, Gtk\n"
                            "GLib.set_prgname('qv-a11y-probe')\n"
                            "w = Gtk.Window(title='probe window')\n"
                            "w.add(Gtk.Button(label='Press me'))\n"
                            "w.show_all()\n"
                            "Gtk.main()\n"},
                           log);
        close(log);
        // pyatspi polls (bounded) for the application and its button.
        const auto found = session.Run({kPython3, "-c",
                                        "import time, pyatspi\n"
                                        "end = time.monotonic() + 10\n"
                                        "def find(node, depth=0):\n"
                                        "    if node is None or depth > 6: return False\n"
                                        "    if node.getRoleName() == 'push button' and node.name == 'Press me': return True\n"
                                        "    return any(find(node.getChildAtIndex(i), depth + 1) for i in range(node.childCount))\n"
                                        "while time.monotonic() < end:\n"
                                        "    d = pyatspi.Registry.getDesktop(0)\n"
                                        "    apps = [d.getChildAtIndex(i) for i in range(d.childCount)]\n"
                                        "    probe = [a for a in apps if a is not None and a.name == 'qv-a11y-probe']\n"
                                        "    if probe and find(probe[0]):\n"
                                        "        print('found'); break\n"
                                        "    time.sleep(0.02)\n"},
                                       15s);
        EXPECT_EQ(found.out, "found\n") << found.Describe() << " app log: " << ReadBytes(temp / "app.log", 4000);
        pids = session.ProcessIds();
        pids.push_back(app);
    }
    EXPECT_EQ(LeftoversAfterPolling(pids, folder, display), std::vector<pid_t>{}) << Describe(Leftovers(pids, folder, display));
    int status = 0;
    EXPECT_EQ(waitpid(app, &status, 0), app);
    detail::UnregisterProcessGroup(app);
}

TEST(DesktopSession, AFailedStartStopsWhatItStarted) {
    DesktopOptions options;
    options.width = -5;   // Xvfb refuses the screen and ends
    options.sound = true;
    const auto busBefore = Env("DBUS_SESSION_BUS_ADDRESS");
    std::string message;
    try {
        DesktopSession session(options);
        if (!session.Available()) GTEST_SKIP() << session.SkipReason();
        FAIL() << "a session with a negative screen width started";
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("Xvfb"), std::string::npos) << message;
    // The bus and the sound server started beside it are gone with their folder.
    const pid_t self = getpid();
    const auto ours = [self](std::string_view folder) { return desktop::OwnerOfRuntimeFolder(folder) == self; };
    EXPECT_EQ(desktop::ProcessesWhere("XDG_RUNTIME_DIR", ours), std::vector<pid_t>{});
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec))
        EXPECT_FALSE(ours(entry.path().string())) << entry.path();
    EXPECT_EQ(Env("DBUS_SESSION_BUS_ADDRESS"), busBefore) << "environment not restored";
}

TEST(DesktopSession, WithoutXvfbTheSessionSaysWhy) {
    TempFolder emptyBin("qv-nobin");
    ScopedEnv path("PATH", emptyBin.Path());
    DesktopSession session;
    EXPECT_FALSE(session.Available());
    EXPECT_NE(session.SkipReason().find("Xvfb (Debian package xvfb)"), std::string::npos) << session.SkipReason();
    EXPECT_TRUE(session.Display().empty());
}

#ifdef QV_DESKTOP_CHILD
// A test process that dies with its session running: exit() and a fatal signal clean up
// at once; after SIGKILL nothing can, and the next session's sweep removes the remains.
TEST(DesktopSession, ADeadTestProcessLeavesNothingBehind) {
    struct Case {
        const char* mode;
        bool cleansItself;
    };
    for (const Case c : {Case{"exit", true}, Case{"abort", true}, Case{"kill", false}}) {
        SCOPED_TRACE(c.mode);
        const auto run = RunProcess({QV_DESKTOP_CHILD, c.mode}, 30s);
        if (run.out.rfind("skip ", 0) == 0) {
            GTEST_SKIP() << run.out;
        }
        ASSERT_FALSE(run.timedOut) << run.Describe();
        std::string folder, display;
        std::vector<pid_t> pids;
        std::istringstream lines(run.out);
        for (std::string key, value; lines >> key >> value;) {
            if (key == "folder") folder = value;
            if (key == "display") display = value;
            if (key == "pid") pids.push_back(static_cast<pid_t>(std::stol(value)));
        }
        ASSERT_FALSE(folder.empty()) << run.Describe() << run.out;
        ASSERT_GE(pids.size(), 4u) << run.out;   // Xvfb, bus, openbox, launcher (and the registry)
        // (Whether anything survived the SIGKILL is not asserted: a session starting in a
        // test process beside this one may have swept the remains already.)
        if (!c.cleansItself) DesktopSession::RemoveStaleSessions();
        EXPECT_EQ(LeftoversAfterPolling(pids, folder, display), std::vector<pid_t>{})
            << Describe(Leftovers(pids, folder, display));
        // exit() removes the folder itself; after a signal the next sweep does.
        if (std::string(c.mode) != "abort") {
            EXPECT_FALSE(std::filesystem::exists(folder));
        }
        DesktopSession::RemoveStaleSessions();
        EXPECT_FALSE(std::filesystem::exists(folder));
    }
}
#endif

}  // namespace
}  // namespace quenvail::testsupport
