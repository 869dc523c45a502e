#pragma once
// The base of a test that drives a demo program as a user would: one private desktop with
// accessibility for the test suite (a test skips with the reason when it cannot start),
// tools run inside it, and the lines "demo: ..." that a demo writes to its output.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/desktop/BackgroundProgram.h"
#include "tests/desktop/DesktopSession.h"
#include "tests/desktop/ShownWindow.h"
#include "tests/netns/NetnsLab.h"

namespace quenvail::testsupport {

inline std::string TrimLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The demo's "demo: ..." lines, without the prefix.
inline std::vector<std::string> DemoLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("demo: ")) lines.push_back(line.substr(6));
    return lines;
}

inline int CountDemoLines(const std::string& output, const std::function<bool(const std::string&)>& counted) {
    const auto lines = DemoLines(output);
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), counted));
}

class DemoDesktopFixture : public ::testing::Test {
public:
    // How long a step may take before the test gives up on it.
    static constexpr std::chrono::seconds kPatience{30};
    // One try of a step that is tried again until the patience runs out.
    static constexpr std::chrono::seconds kStepPatience{10};
    // What a tool that ends itself after a patience is given on top before it is killed.
    static constexpr std::chrono::seconds kToolMargin{5};

protected:
    static void SetUpTestSuite() {
        DesktopOptions options;
        options.accessibility = true;
        session_ = new DesktopSession(options);
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        if (!session_->Available()) GTEST_SKIP() << session_->SkipReason();
    }

    static DesktopSession& Session() { return *session_; }

    // Runs a tool in the session; fails the test on a non-zero exit.
    std::string Tool(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = kPatience) {
        const ExecResult result = session_->Run(argv, timeout);
        EXPECT_TRUE(result.Ok()) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": " << result.Describe();
        return TrimLineEnds(result.out);
    }

    // Waits until a window matching `pattern` (by "--name" or "--classname") is shown; its
    // id, or empty (and a failed expectation) when none showed within the patience.
    std::string WaitForShownWindow(const std::string& pattern, const std::string& by = "--name") {
        return Tool(ShownWindowSearch(by, pattern, kPatience), kPatience + kToolMargin);
    }

    // Waits for a window of that title and gives it the keyboard focus, so that the keys
    // typed next reach it (a window is mapped before the window manager focuses it). A
    // window of the same title that is going away is looked for again. Its id.
    std::string FocusWindow(const std::string& title) {
        std::string id;
        const bool focused = NetnsLab::WaitUntil(
            [&] {
                id = TrimLineEnds(session_->Run(ShownWindowSearch("--name", "^" + title + "$", kStepPatience),
                                                kStepPatience + kToolMargin)
                                      .out);
                return !id.empty() && session_->Run({"xdotool", "windowactivate", "--sync", id}).Ok() &&
                       TrimLineEnds(session_->Run({"xdotool", "getwindowfocus"}).out) == id;
            },
            kPatience);
        EXPECT_TRUE(focused) << "no focused window " << title;
        return id;
    }

    // Polls the demo's output until seen says so (false when it ended or time ran out first).
    static bool WaitForOutput(Background& demo, const std::function<bool(const std::string&)>& seen) {
        return NetnsLab::WaitUntil([&] { return seen(demo.Output()) || !demo.Running(); }, kPatience) &&
               seen(demo.Output());
    }

    static inline DesktopSession* session_ = nullptr;
};

}  // namespace quenvail::testsupport
