/*
 * Finds, watches and signals processes through /proc alone, so it also works on processes that are
 * not children of the caller. A search walks the numeric entries of /proc, reads the environment
 * of each and keeps the pids whose variable passes the test. No state is kept between calls: an
 * answer is a snapshot, and a process may end before the caller acts on it.
 */
#include "tests/desktop/DesktopProcesses.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace quenvail::testsupport::desktop {
namespace {

// The whole of a small /proc file; empty when it cannot be read.
std::string ReadProcFile(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[8192];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // Files in /proc report no useful size, so the text grows until read returns 0; an error
        // midway leaves what was read so far.
        if (got > 0) {
            text.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    close(fd);
    return text;
}

// The state letter of /proc/<pid>/stat, after the parenthesised command name (which may
// itself hold spaces and parentheses); '\0' when the process is gone.
char StateOf(pid_t pid) {
    const std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
    // Searching from the end copes with any name: in "42 (a) b) S 1" the last parenthesis precedes
    // " S", so the state is two characters on.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return '\0';
    return stat[close + 2];
}

std::vector<pid_t> AllProcesses() {
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (!proc) return pids;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && *end == '\0') pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return pids;
}

}  // namespace

std::optional<std::string> EnvironmentValueOf(pid_t pid, std::string_view name) {
    if (IsGone(pid)) return std::nullopt;
    const std::string environ = ReadProcFile("/proc/" + std::to_string(pid) + "/environ");
    std::string_view rest(environ);
    while (!rest.empty()) {
        const size_t end = rest.find('\0');
        const std::string_view entry = rest.substr(0, end);
        // The '=' check keeps a search for "PATH" from matching "PATHEXT=x". "PATH=" gives an
        // empty string, not nullopt.
        if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=')
            return std::string(entry.substr(name.size() + 1));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::vector<pid_t> ProcessesWhere(std::string_view name, const std::function<bool(std::string_view)>& match) {
    std::vector<pid_t> found;
    const pid_t self = getpid();
    for (const pid_t pid : AllProcesses()) {
        if (pid == self) continue;
        const auto value = EnvironmentValueOf(pid, name);
        if (value && match(*value)) found.push_back(pid);
    }
    return found;
}

std::vector<pid_t> ProcessesOfRuntimeFolder(const std::string& folder) {
    return ProcessesWhere("XDG_RUNTIME_DIR", [&](std::string_view value) { return value == folder; });
}

bool IsGone(pid_t pid) {
    // To kill, 0 and negative numbers mean process groups; counting them as gone keeps
    // SignalIfInFolder from passing them on.
    if (pid <= 0) return true;
    const char state = StateOf(pid);
    return state == '\0' || state == 'Z' || state == 'X';
}

void SignalIfInFolder(pid_t pid, int signal, const std::string& folder) {
    if (EnvironmentValueOf(pid, "XDG_RUNTIME_DIR") == folder) kill(pid, signal);
}

std::vector<pid_t> WaitUntilGone(const std::vector<pid_t>& pids, std::chrono::steady_clock::time_point deadline) {
    std::vector<pid_t> left = pids;
    for (;;) {
        // The check comes before the deadline test, so a deadline already past still gets one
        // look.
        left.erase(std::remove_if(left.begin(), left.end(), IsGone), left.end());
        if (left.empty() || std::chrono::steady_clock::now() >= deadline) return left;
        poll(nullptr, 0, 2);
    }
}

}  // namespace quenvail::testsupport::desktop
