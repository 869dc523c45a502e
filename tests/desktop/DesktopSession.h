#pragma once
// A private desktop for the tests that open windows: an X server (Xvfb, no TCP listener,
// its display number read from -displayfd), a window manager (openbox), a session bus on
// a path socket in a private folder, and the accessibility bus with its registry (AT-SPI),
// all started by the test and all removed when the session ends, also when the test fails
// or throws. The environment of the test process (DISPLAY, DBUS_SESSION_BUS_ADDRESS,
// XDG_RUNTIME_DIR, NO_AT_BRIDGE) points at the session for its life and is restored after.
//
// Without Xvfb installed the session does not start: Available() is false and
// SkipReason() says what is missing, for GTEST_SKIP.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/netns/Process.h"

namespace quenvail::testsupport {

struct DesktopOptions {
    bool windowManager = true;   // openbox
    bool accessibility = false;  // the AT-SPI bus and registry (pyatspi can then read windows)
    bool sound = false;          // a PulseAudio server with one null sink (see SoundMonitor)
    int width = 1280;
    int height = 800;
};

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
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Saves a picture of the whole screen (import -window root) under name.png in the
    // folder the tests keep screenshots in (QUENVAIL_SCREENSHOT_DIR, else the build's
    // screenshots/ folder); returns the path, empty on failure.
    std::string Screenshot(const std::string& name) const;
    // The PulseAudio sink's monitor source (sound = true), for parecord.
    const std::string& SoundMonitor() const { return soundMonitor_; }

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
