#include "tests/desktop/DesktopSession.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "tests/desktop/DesktopCleanup.h"
#include "tests/desktop/DesktopProcesses.h"
#include "tests/desktop/DesktopStartup.h"
#include "tests/netns/EmergencyCleanup.h"
#include "tests/support/ScopedEnv.h"

#ifndef QUENVAIL_SCREENSHOT_DEFAULT_DIR
#define QUENVAIL_SCREENSHOT_DEFAULT_DIR "screenshots"
#endif

namespace quenvail::testsupport {

using desktop::Clock;
using desktop::SessionProgram;

namespace {

// Each wait of the start-up; far above what a start takes (well under a second), so that a
// loaded machine or a sanitizer build still starts.
constexpr auto kStepTimeout = std::chrono::seconds(15);
// How long stopped programs get to end on SIGTERM before they get SIGKILL.
constexpr auto kTermGrace = std::chrono::seconds(3);

constexpr const char* kAtSpiLauncher = "/usr/libexec/at-spi-bus-launcher";
constexpr const char* kSinkName = "qv_sink";

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

bool InPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (true) {
        const size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        if (!folder.empty() && IsExecutable(folder + "/" + program)) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

// What the options need that is not installed, as a skip message; empty when all is there.
std::string MissingPrograms(const DesktopOptions& options) {
    struct Need {
        bool wanted;
        std::string program;
        const char* package;
    };
    const Need needs[] = {
        {options.display, "Xvfb", "xvfb"},
        {options.display, "xprop", "x11-utils"},
        {true, "dbus-daemon", "dbus"},
        {options.display && options.windowManager, "openbox", "openbox"},
        {options.accessibility, kAtSpiLauncher, "at-spi2-core"},
        {options.accessibility, "dbus-send", "dbus"},
        {options.sound, "pulseaudio", "pulseaudio"},
        {options.sound, "pactl", "pulseaudio-utils"},
        {options.sound, "parecord", "pulseaudio-utils"},
    };
    std::string missing;
    for (const auto& need : needs) {
        if (!need.wanted) continue;
        const bool found = need.program[0] == '/' ? IsExecutable(need.program) : InPath(need.program);
        if (found) continue;
        if (!missing.empty()) missing += ", ";
        missing += need.program + " (Debian package " + need.package + ")";
    }
    if (options.accessibility && !options.display) return "the accessibility bus needs a display";
    return missing.empty() ? "" : "the desktop session needs " + missing + ", which is not installed";
}

}  // namespace

std::string SessionBusConfig(const std::string& address) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>" + address + "</listen>\n"
           "  <keep_umask/>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

struct DesktopSession::Impl {
    DesktopOptions options;
    std::string runtimeDir;
    std::deque<SessionProgram> programs;    // in start order, each its own process group
    std::vector<pid_t> helpers;             // outside those groups (bus-activated)
    std::vector<std::unique_ptr<ScopedEnv>> environment;
    bool stopped = false;

    void SetEnv(const std::string& name, const std::optional<std::string>& value) {
        environment.push_back(std::make_unique<ScopedEnv>(name, value));
    }

    SessionProgram& Start(const std::string& name, const std::vector<std::string>& argv) {
        programs.push_back(desktop::StartProgram(name, argv, runtimeDir + "/" + name + ".log"));
        return programs.back();
    }

    ExecResult Query(const std::vector<std::string>& argv) const { return RunProcess(argv, std::chrono::seconds(5)); }

    SessionProgram& StartXvfb(desktop::InheritedPipe& displayPipe);
    SessionProgram& StartBus(desktop::InheritedPipe& addressPipe);
    SessionProgram& StartPulse();
    void AwaitWindowManager(SessionProgram& openbox, Clock::time_point deadline);
    void SettleKeyBindings(SessionProgram& openbox, Clock::time_point deadline);
    void AwaitAccessibility(SessionProgram& launcher, Clock::time_point deadline);
    void AwaitPulse(SessionProgram& pulse, Clock::time_point deadline);
    void RecordHelpers();
    void Stop();
};

SessionProgram& DesktopSession::Impl::StartXvfb(desktop::InheritedPipe& displayPipe) {
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    // -noreset: the root window's properties (the window manager's, the accessibility bus
    // address) stay when the last client of a moment disconnects.
    auto& xvfb = Start("Xvfb", {"Xvfb", "-displayfd", std::to_string(displayPipe.WriteFd()), "-nolisten", "tcp",
                                "-noreset", "-screen", "0", screen});
    displayPipe.CloseWriteEnd();
    return xvfb;
}

SessionProgram& DesktopSession::Impl::StartBus(desktop::InheritedPipe& addressPipe) {
    const std::string config = runtimeDir + "/session-bus.conf";
    std::ofstream(config) << SessionBusConfig("unix:path=" + runtimeDir + "/bus");
    auto& bus = Start("dbus-daemon", {"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                                      "--print-address=" + std::to_string(addressPipe.WriteFd())});
    addressPipe.CloseWriteEnd();
    return bus;
}

SessionProgram& DesktopSession::Impl::StartPulse() {
    const std::string folder = runtimeDir + "/pulse";
    std::filesystem::create_directory(folder);
    chmod(folder.c_str(), 0700);
    // Clients never start a server of their own when ours is not reachable.
    std::ofstream(folder + "/client.conf") << "autospawn = no\n";
    SetEnv("PULSE_RUNTIME_PATH", folder);
    SetEnv("PULSE_STATE_PATH", folder + "/state");
    SetEnv("PULSE_COOKIE", folder + "/cookie");
    SetEnv("PULSE_CLIENTCONFIG", folder + "/client.conf");
    SetEnv("PULSE_SERVER", "unix:" + folder + "/native");
    // The server writes a cookie under its configuration folder: keep it out of HOME.
    ScopedEnv config("XDG_CONFIG_HOME", runtimeDir + "/config");
    // --system=no and no realtime or priority changes: as root the server then runs like a
    // user's. The sink comes before the socket, so a client that connects finds it.
    return Start("pulseaudio", {"pulseaudio", "-n", "--daemonize=no", "--system=no", "--exit-idle-time=-1",
                         "--use-pid-file=no", "--high-priority=no", "--realtime=no", "--log-target=stderr",
                         "-L", std::string("module-null-sink sink_name=") + kSinkName,
                         "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + folder + "/native"});
}

void DesktopSession::Impl::AwaitWindowManager(SessionProgram& openbox, Clock::time_point deadline) {
    desktop::WaitUntil("the window manager's check window", openbox, deadline, [&] {
        const auto result = Query({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
        return result.Ok() && result.out.find("window id") != std::string::npos;
    });
}

// The first key a tool types switches the server's keyboard to the synthetic one, and every
// client is told that the keyboard mapping changed: the window manager then gives up its key
// bindings and takes them again. A key that comes in between reaches the focused window
// instead, so the first alt+F4 of a session could close nothing. A key that does nothing
// makes the switch now; the window manager handles its requests in order, so once it has
// answered one sent after that key, its bindings are back. The request (one desktop more,
// then as many as before) is sent again until answered: one sent while the window manager
// still starts may go unheard.
void DesktopSession::Impl::SettleKeyBindings(SessionProgram& openbox, Clock::time_point deadline) {
    if (!InPath("xdotool")) return;
    const auto desktops = [&] {
        const auto result = Query({"xdotool", "get_num_desktops"});
        return result.Ok() ? std::atoi(result.out.c_str()) : 0;
    };
    int count = 0;
    desktop::WaitUntil("the window manager's desktops", openbox, deadline, [&] { return (count = desktops()) > 0; });
    if (!Query({"xdotool", "key", "shift"}).Ok()) throw std::runtime_error("xdotool could not type a key");
    for (const int wanted : {count + 1, count}) {
        desktop::WaitUntil("the window manager's answer after the keyboard's switch", openbox, deadline, [&] {
            Query({"xdotool", "set_num_desktops", std::to_string(wanted)});
            return desktops() == wanted;
        });
    }
}

void DesktopSession::Impl::AwaitAccessibility(SessionProgram& launcher, Clock::time_point deadline) {
    // Asking for org.a11y.Bus before the launcher owns it would make the bus start a second
    // launcher: wait for the name first.
    desktop::WaitUntil("the accessibility bus launcher on the session bus", launcher, deadline, [&] {
        const auto result = Query({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                   "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                   "string:org.a11y.Bus"});
        return result.Ok() && result.out.find("boolean true") != std::string::npos;
    });
    std::string address;
    desktop::WaitUntil("the accessibility bus address", launcher, deadline, [&] {
        const auto result = Query({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                   "org.a11y.Bus.GetAddress"});
        const size_t open = result.out.find("string \"");
        if (!result.Ok() || open == std::string::npos) return false;
        const size_t close = result.out.find('"', open + 8);
        address = result.out.substr(open + 8, close - open - 8);
        return !address.empty();
    });
    // The registry is started by the accessibility bus on the first call to it.
    desktop::WaitUntil("the accessibility registry", launcher, deadline, [&] {
        return Query({"dbus-send", "--bus=" + address, "--print-reply", "--reply-timeout=2000",
                      "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                      "org.freedesktop.DBus.Peer.Ping"})
            .Ok();
    });
    // The registry left our process groups: record it by the pid the bus knows.
    const auto owner = Query({"dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                              "string:org.a11y.atspi.Registry"});
    const size_t at = owner.out.find("uint32 ");
    if (owner.Ok() && at != std::string::npos) {
        const pid_t pid = static_cast<pid_t>(std::strtol(owner.out.c_str() + at + 7, nullptr, 10));
        if (pid > 0 && std::find(helpers.begin(), helpers.end(), pid) == helpers.end()) {
            helpers.push_back(pid);
            desktop::RegisterHelper(pid);
        }
    }
}

void DesktopSession::Impl::AwaitPulse(SessionProgram& pulse, Clock::time_point deadline) {
    desktop::WaitUntil("the sound server's sink", pulse, deadline, [&] {
        const auto result = Query({"pactl", "list", "short", "sinks"});
        return result.Ok() && result.out.find(kSinkName) != std::string::npos;
    });
}

void DesktopSession::Impl::RecordHelpers() {
    for (const pid_t pid : desktop::ProcessesOfRuntimeFolder(runtimeDir)) {
        const bool started = std::any_of(programs.begin(), programs.end(), [&](const auto& p) { return p.pid == pid; });
        if (started || std::find(helpers.begin(), helpers.end(), pid) != helpers.end()) continue;
        helpers.push_back(pid);
        desktop::RegisterHelper(pid);
    }
}

void DesktopSession::Impl::Stop() {
    if (stopped) return;
    stopped = true;
    RecordHelpers();
    for (auto it = programs.rbegin(); it != programs.rend(); ++it)
        if (!it->HasEnded()) kill(-it->pid, SIGTERM);
    for (const pid_t pid : helpers) desktop::SignalIfInFolder(pid, SIGTERM, runtimeDir);

    const auto allEnded = [&] {
        bool ended = true;
        for (auto& program : programs) ended = program.HasEnded() && ended;
        return ended;
    };
    const auto graceEnd = Clock::now() + kTermGrace;
    while (!allEnded() && Clock::now() < graceEnd) poll(nullptr, 0, 2);
    auto left = desktop::WaitUntilGone(helpers, graceEnd);

    // What did not end on SIGTERM gets SIGKILL, its whole group with it.
    // (A group whose leader has ended is left to the folder's sweep below: its number may
    // already belong to another process.)
    for (auto& program : programs) {
        if (!program.HasEnded()) {
            kill(-program.pid, SIGKILL);
            int status = 0;
            while (waitpid(program.pid, &status, 0) < 0 && errno == EINTR) {
            }
            program.reaped = true;
        }
        detail::UnregisterProcessGroup(program.pid);
    }
    for (const pid_t pid : left) desktop::SignalIfInFolder(pid, SIGKILL, runtimeDir);
    // Anything else still running in the session's folder (started by a test, say).
    desktop::RemoveSessionRemains(runtimeDir);
    desktop::WaitUntilGone(left, Clock::now() + std::chrono::seconds(2));
    for (const pid_t pid : helpers) desktop::UnregisterHelper(pid);

    while (!environment.empty()) environment.pop_back();
}

DesktopSession::DesktopSession(const DesktopOptions& options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    skipReason_ = MissingPrograms(options);
    if (!skipReason_.empty()) return;

    detail::InstallEmergencyCleanup();
    desktop::InstallDesktopEmergencyCleanup();
    desktop::RemoveStaleSessions();
    impl_->runtimeDir = desktop::MakeRuntimeFolder();
    runtimeDir_ = impl_->runtimeDir;
    try {
        auto& impl = *impl_;
        const auto deadline = [] { return Clock::now() + kStepTimeout; };
        // Everything started from here on carries the runtime folder: that is how the
        // helpers outside our process groups are found again.
        impl.SetEnv("XDG_RUNTIME_DIR", runtimeDir_);
        impl.SetEnv("NO_AT_BRIDGE", options.accessibility ? std::nullopt : std::optional<std::string>("1"));
        // GTK's settings (the file chooser's size and folder) stay in memory: through dconf
        // they would hold a connection to the session bus, and when the bus stops at the end
        // dconf ends the process with SIGTERM, a passing test reported as killed.
        impl.SetEnv("GSETTINGS_BACKEND", "memory");

        // The servers need nothing of each other: they start side by side.
        desktop::InheritedPipe displayPipe, addressPipe;
        SessionProgram* xvfb = options.display ? &impl.StartXvfb(displayPipe) : nullptr;
        SessionProgram& bus = impl.StartBus(addressPipe);
        SessionProgram* pulse = options.sound ? &impl.StartPulse() : nullptr;

        if (xvfb) {
            const std::string number = displayPipe.ReadLine(*xvfb, deadline());
            if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
                throw std::runtime_error("Xvfb answered a display number that is not one: " + number);
            display_ = ":" + number;
            impl.SetEnv("DISPLAY", display_);
        }
        busAddress_ = addressPipe.ReadLine(bus, deadline());
        if (busAddress_.rfind("unix:", 0) != 0)
            throw std::runtime_error("the session bus printed no address: " + busAddress_);
        impl.SetEnv("DBUS_SESSION_BUS_ADDRESS", busAddress_);
        // The services the bus starts on demand get the display too (the bus itself started
        // before the display was known).
        if (xvfb) impl.Query({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.UpdateActivationEnvironment",
                              "dict:string:string:DISPLAY," + display_});

        // Then the clients of the display and the bus.
        SessionProgram* openbox = nullptr;
        SessionProgram* launcher = nullptr;
        if (options.display && options.windowManager) openbox = &impl.Start("openbox", {"openbox", "--sm-disable"});
        if (options.accessibility)
            launcher = &impl.Start("at-spi-bus-launcher", {kAtSpiLauncher, "--launch-immediately"});
        if (openbox) {
            impl.AwaitWindowManager(*openbox, deadline());
            impl.SettleKeyBindings(*openbox, deadline());
        }
        if (launcher) impl.AwaitAccessibility(*launcher, deadline());
        if (pulse) {
            impl.AwaitPulse(*pulse, deadline());
            soundMonitor_ = std::string(kSinkName) + ".monitor";
        }
        impl.RecordHelpers();
    } catch (...) {
        impl_->Stop();
        throw;
    }
    available_ = true;
}

DesktopSession::~DesktopSession() {
    if (impl_->runtimeDir.empty()) return;
    impl_->Stop();
}

ExecResult DesktopSession::Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) const {
    return RunProcess(argv, timeout);
}

std::string DesktopSession::Screenshot(const std::string& name) const {
    if (!available_ || display_.empty()) return {};
    const char* chosen = std::getenv("QUENVAIL_SCREENSHOT_DIR");
    const std::filesystem::path folder = chosen && *chosen ? chosen : QUENVAIL_SCREENSHOT_DEFAULT_DIR;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = (folder / (name + ".png")).string();
    const auto result = Run({"import", "-window", "root", path});
    if (!result.Ok() || !std::filesystem::is_regular_file(path, ec)) return {};
    return path;
}

std::vector<pid_t> DesktopSession::ProcessIds() const {
    std::vector<pid_t> pids;
    for (const auto& program : impl_->programs) pids.push_back(program.pid);
    for (const pid_t pid : impl_->helpers)
        if (std::find(pids.begin(), pids.end(), pid) == pids.end()) pids.push_back(pid);
    return pids;
}

void DesktopSession::RemoveStaleSessions() { desktop::RemoveStaleSessions(); }

}  // namespace quenvail::testsupport
