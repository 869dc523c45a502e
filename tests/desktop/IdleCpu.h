#pragma once
// How much of a core a program uses while it should be idle, read from /proc.

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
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

// The share of a core the process used over a window of `wait`'s length, measured up to
// `windows` times and stopping at the first under `limit`: the lowest share seen. Work
// still running from the last thing the test did (a repaint after the window came back,
// slow under the sanitizers on a loaded machine) ends within a window; steady polling
// shows in every one. `wait` waits out one window (and may check the process meanwhile).
inline double LowestIdleShare(pid_t pid, double limit, int windows, const std::function<void()>& wait) {
    double lowest = 1e9;
    for (int i = 0; i < windows && lowest >= limit; ++i) {
        const long before = CpuTicks(pid);
        const auto from = std::chrono::steady_clock::now();
        wait();
        const long ticks = CpuTicks(pid) - before;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        const double share = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
        if (share < lowest) lowest = share;
    }
    return lowest;
}

}  // namespace quenvail::testsupport
