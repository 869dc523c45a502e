#pragma once
// How much of a core a program uses while it should be idle, and how often it wakes up,
// read from /proc.

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace quenvail::testsupport {

// The process's processor time so far (user and system), in clock ticks; -1 when unreadable.
inline long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size()) return -1;
    // The fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;) values.push_back(value);
    return values.size() > 12 ? std::stol(values[11]) + std::stol(values[12]) : -1;
}

// How many times the process's threads have begun to wait so far (their voluntary context
// switches): each wake-up of a waiting thread follows one. Switches forced on a thread by
// others wanting its processor are left out, as they grow with the machine's load, not
// with the program's. Threads that ended are not counted, so compare two readings of a
// process whose threads stay.
inline long WaitsBegun(pid_t pid) {
    long switches = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "status");
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("voluntary_ctxt_switches:"))
                switches += std::stol(line.substr(line.find(':') + 1));
    }
    return switches;
}

struct TIdleWindow {
    double share = 1e9;         // of one core, over the window
    double wakeUpsPerSecond = 0;
};

// Measures the process over a window of `wait`'s length up to `windows` times, stopping at
// the first whose share of a core is under `limit`: the window with the lowest share. Work
// still running from the last thing the test did (a repaint after the window came back,
// slow under the sanitizers on a loaded machine) ends within a window; steady polling
// shows in every one. `wait` waits out one window (and may check the process meanwhile).
inline TIdleWindow QuietestIdleWindow(pid_t pid, double limit, int windows, const std::function<void()>& wait) {
    TIdleWindow quietest;
    for (int i = 0; i < windows && quietest.share >= limit; ++i) {
        const long ticks = CpuTicks(pid);
        const long switches = WaitsBegun(pid);
        const auto from = std::chrono::steady_clock::now();
        wait();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        TIdleWindow window;
        window.share = static_cast<double>(CpuTicks(pid) - ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
        window.wakeUpsPerSecond = static_cast<double>(WaitsBegun(pid) - switches) / seconds;
        if (window.share < quietest.share) quietest = window;
    }
    return quietest;
}

// The sanitizer build's instrumented code takes two to three times the processor time of
// the plain build, and short bursts of work take several times more again on a machine
// that runs tests on every core (each starts with cold caches): a share limit meant for
// the program as shipped, made fit for the build under test. Polling is told apart by the
// wake-ups, which load does not change.
inline double IdleShareLimitForThisBuild(double plainLimit) {
    bool instrumented = false;
#if defined(__SANITIZE_ADDRESS__)
    instrumented = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    instrumented = true;
#endif
#endif
    return instrumented ? plainLimit * 10 : plainLimit;
}

}  // namespace quenvail::testsupport
