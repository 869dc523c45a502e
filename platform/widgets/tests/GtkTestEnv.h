#pragma once
// GTK for the tests that open windows: one private desktop session (tests/desktop) and GTK
// started once per test process, on the calling thread, which must be the test's main
// thread; both are kept until the process ends. The application object is initialised
// the way the program does it (X11, the main thread, the dispatcher on the GLib loop).
//
//   TEST(FormsTest, Something) {
//       QUENVAIL_REQUIRE_GTK();   // skips with the reason when there is no session
//       ...
//   }
//
// A test that runs a copy of its own binary as a child (to give it other environment
// variables before GTK starts) sets kReuseDisplayVariable in the child's environment: the
// child then uses the parent's display (DISPLAY, bus and runtime folder are inherited)
// instead of starting a session of its own.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "platform/widgets/Widgets.Application.h"
#include "tests/desktop/DesktopSession.h"

namespace quenvail::widgets::gtktest {

inline constexpr const char* kReuseDisplayVariable = "QUENVAIL_TEST_REUSE_DISPLAY";

struct TGtkTestEnv {
    bool ready = false;
    std::string skipReason;  // not ready: why (a missing program, no display)
    std::string failure;     // not ready because the session broke: a test failure
    // The session of this process; null in a child that uses its parent's display.
    std::unique_ptr<testsupport::DesktopSession> session;
    testsupport::DesktopOptions options;
};

namespace detail {

inline TGtkTestEnv Start(const testsupport::DesktopOptions& options) {
    TGtkTestEnv env;
    env.options = options;
    if (syscall(SYS_gettid) != getpid()) {
        env.skipReason = "GTK must be started on the test process's main thread";
        return env;
    }
    if (!std::getenv(kReuseDisplayVariable)) {
        try {
            env.session = std::make_unique<testsupport::DesktopSession>(options);
        } catch (const std::exception& e) {
            env.failure = std::string("the desktop session did not start: ") + e.what();
            return env;
        }
        if (!env.session->Available()) {
            env.skipReason = "no desktop session: " + env.session->SkipReason();
            return env;
        }
    }
    std::string why;
    if (!Application().Initialize(nullptr, nullptr, &why)) {
        // The display is there (ours or the parent's): not starting on it is a fault.
        env.failure = "GTK did not start: " + why;
        return env;
    }
    env.ready = true;
    return env;
}

}  // namespace detail

// Starts the session and GTK on first use; later calls return the same environment. A
// later caller that needs accessibility or sound which the first one did not ask for gets
// a skip reason (GTK cannot move to another display); such suites run in their own process,
// as ctest runs every test.
inline const TGtkTestEnv& GtkTestEnv(const testsupport::DesktopOptions& options = {}) {
    static TGtkTestEnv env = detail::Start(options);
    if (env.ready && env.session && ((options.accessibility && !env.options.accessibility) ||
                                     (options.sound && !env.options.sound))) {
        static TGtkTestEnv lacking;
        lacking.skipReason = "this process's desktop session started without accessibility or sound";
        return lacking;
    }
    return env;
}

}  // namespace quenvail::widgets::gtktest

// Skips the current test (with the reason) unless the session and GTK run; fails it when
// the session broke while starting.
#define QUENVAIL_REQUIRE_GTK(...)                                                              \
    do {                                                                                       \
        const auto& qvGtkEnv_ = ::quenvail::widgets::gtktest::GtkTestEnv(__VA_ARGS__);         \
        if (!qvGtkEnv_.failure.empty()) FAIL() << qvGtkEnv_.failure;                           \
        if (!qvGtkEnv_.ready) GTEST_SKIP() << qvGtkEnv_.skipReason;                            \
    } while (0)
