// The end signals as calls on the GLib loop: each one sent to the process reaches the
// handler with its number on the loop (also a second time), a handler's exception goes to
// the application, and once the watch ends a signal has its default effect again.
#include "platform/widgets/Widgets.UnixSignals.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "platform/widgets/Widgets.Application.h"

namespace {

using quenvail::widgets::Application;
using quenvail::widgets::TUnixSignalWatch;

// Runs the default GLib context until done() holds; false after 10 s.
bool IterateUntil(const std::function<bool()>& done) {
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done()) {
        if (g_get_monotonic_time() > deadline) return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

TEST(UnixSignalsTest, EachEndSignalReachesTheHandlerOnTheLoopEveryTime) {
    std::vector<int> seen;
    TUnixSignalWatch watch(TUnixSignalWatch::EndSignals(), [&](int signal) { seen.push_back(signal); });
    std::vector<int> expected;
    for (int round = 0; round < 2; ++round)
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            ASSERT_EQ(kill(getpid(), signal), 0);
            expected.push_back(signal);
            // Not inside the signal handler: nothing until the loop runs.
            ASSERT_TRUE(IterateUntil([&] { return seen.size() == expected.size(); })) << signal;
        }
    EXPECT_EQ(seen, expected);
}

TEST(UnixSignalsTest, AHandlersExceptionGoesToTheApplication) {
    std::vector<std::string> failures;
    Application().OnException = [&](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            failures.push_back(e.what());
        }
    };
    TUnixSignalWatch watch({SIGHUP}, [](int) { throw std::runtime_error("saving failed"); });
    ASSERT_EQ(kill(getpid(), SIGHUP), 0);
    EXPECT_TRUE(IterateUntil([&] { return !failures.empty(); }));
    Application().OnException = nullptr;
    EXPECT_EQ(failures, std::vector<std::string>{"saving failed"});
}

TEST(UnixSignalsDeathTest, AfterTheWatchEndsTheSignalEndsTheProcessAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            { TUnixSignalWatch watch({SIGTERM}, [](int) {}); }
            raise(SIGTERM);
            _exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
