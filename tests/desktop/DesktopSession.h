#pragma once
// A private desktop for the tests that open windows: an X server (Xvfb, no TCP listener,
// its display number read from -displayfd), a window manager (openbox), a session bus on
// a path socket in a private folder (starting no service on demand, see SessionBusConfig), and the accessibility bus with its registry (AT-SPI),
// all started by the test and all removed when the session ends, also when the test fails
// or throws. The environment of the test process (DISPLAY, DBUS_SESSION_BUS_ADDRESS,
// XDG_RUNTIME_DIR, NO_AT_BRIDGE) points at the session for its life and is restored after.
//
// Without Xvfb installed the session does not start: Available() is false and
// SkipReason() says what is missing, for GTEST_SKIP. The same holds for the other programs
// an option asks for (openbox, the AT-SPI launcher, PulseAudio).
//
// A session that starts but does not become ready in time raises std::runtime_error with
// the log of the program that failed, after stopping what it had started.
//
// Start-up waits for readiness, never for a fixed time: the display number that Xvfb
// writes, the address the bus prints, the window manager's _NET_SUPPORTING_WM_CHECK on the
// root window, the accessibility registry answering on its bus, the sound server's sink.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/netns/Process.h"

namespace quenvail::testsupport {

struct DesktopOptions {
    bool display = true;         // Xvfb; false for a session with sound only (no X at all)
    bool windowManager = true;   // openbox
    bool accessibility = false;  // the AT-SPI bus and registry (pyatspi can then read windows)
    bool sound = false;          // a PulseAudio server with one null sink (see SoundMonitor);
                                 // PULSE_SERVER and PULSE_RUNTIME_PATH then point at it
    int width = 1280;
    int height = 800;
};

// The configuration of a session bus of the tests' own, listening at address (a D-Bus
// address, "unix:path=..."): a user's session bus, but one that starts no service on demand. What a test needs on it (a keyring, say) it starts itself,
// with folders of its own; nothing the machine has installed comes up by itself, writing
// into the home folder of whoever runs the tests.
std::string SessionBusConfig(const std::string& address);

class DesktopSession {
public:
    explicit DesktopSession(const DesktopOptions& options = {});
    ~DesktopSession();  // stops everything started, in reverse order, by recorded pid
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    bool Available() const { return available_; }
    const std::string& SkipReason() const { return skipReason_; }

    const std::string& Display() const { return display_; }         // ":N"
    const std::string& RuntimeDir() const { return runtimeDir_; }   // private, 0700
    const std::string& BusAddress() const { return busAddress_; }   // unix:path=...

    // Runs a program inside the session's environment (DISPLAY, bus, runtime folder).
    ExecResult Run(const std::vector<std::string>& argv,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // Saves a picture of the whole screen (import -window root) under name.png in the
    // folder the tests keep screenshots in (QUENVAIL_SCREENSHOT_DIR, else the build's
    // screenshots/ folder); returns the path, empty on failure.
    std::string Screenshot(const std::string& name) const;
    // The PulseAudio sink's monitor source (sound = true), for parecord.
    const std::string& SoundMonitor() const { return soundMonitor_; }

    // Every process of the session known so far: the programs it started (each the leader of
    // its own process group) and the helpers recorded outside those groups.
    std::vector<pid_t> ProcessIds() const;

    // Kills what sessions of test processes that are gone left behind (after a SIGKILL, say)
    // and removes their runtime folders. Every session start does this first.
    static void RemoveStaleSessions();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool available_ = false;
    std::string skipReason_;
    std::string display_;
    std::string runtimeDir_;
    std::string busAddress_;
    std::string soundMonitor_;
};

}  // namespace quenvail::testsupport
