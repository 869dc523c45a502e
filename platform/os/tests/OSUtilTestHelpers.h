#pragma once
// Small tools for the operating-system service tests: private temp folders, stand-in
// programs written as scripts, and a look at this process's children. Environment
// variables for one scope: tests/support/ScopedEnv.h.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace quenvail::net::testhelpers {

// A fresh folder, removed with everything in it at the end of the scope.
using quenvail::testsupport::TempFolder;

inline void WriteFile(const std::string& path, const std::string& contents, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    chmod(path.c_str(), mode);
}

// The whole file, or what could be read of it: a /proc file of a process that ends while it
// is read fails mid-read (ESRCH), and counts as what was read so far.
inline std::string ReadFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

// A stand-in program: a /bin/sh script that appends each argument on a line of its own and
// then "<end>" to recordPath, and finally runs extra (may be empty).
inline void WriteRecordingProgram(const std::string& path, const std::string& recordPath,
                                  const std::string& extra = "") {
    WriteFile(path,
              "#!/bin/sh\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + recordPath + "'; done\n"
              "echo '<end>' >> '" + recordPath + "'\n" + extra,
              0755);
}

// The state letter ("R", "S", "Z", ...) of every process whose parent is this process.
inline std::vector<std::pair<pid_t, char>> ChildrenOfThisProcess() {
    std::vector<std::pair<pid_t, char>> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ReadFile("/proc/" + name + "/stat");
        // pid (comm) state ppid ...: comm may hold spaces and parentheses, so go from the last ")".
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 >= stat.size()) continue;
        const char state = stat[close + 2];
        const pid_t parent = static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
        if (parent == self) children.emplace_back(static_cast<pid_t>(std::atol(name.c_str())), state);
    }
    closedir(proc);
    return children;
}

// True when the process is gone or a zombie (dead, only waiting for its parent).
inline bool ProcessEnded(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

}  // namespace quenvail::net::testhelpers
