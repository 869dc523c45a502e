#pragma once
// A program that a desktop test runs in the background (a demo window), its output kept in a
// file; it ends with the object: SIGTERM to its process group, SIGKILL if it lingers.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/netns/NetnsLab.h"
#include "tests/netns/Process.h"

namespace quenvail::testsupport {

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Background {
public:
    Background(const std::vector<std::string>& argv, std::string logPath) : logPath_(std::move(logPath)) {
        const int fd = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot write " + logPath_);
        try {
            pid_ = SpawnProcess(argv, fd);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
    }
    ~Background() { Stop(); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    pid_t Pid() const { return pid_; }
    std::string Output() const { return ReadWholeFile(logPath_); }
    bool Running() {
        if (!exitStatus_) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) exitStatus_ = DecodeWaitStatus(status);
        }
        return !exitStatus_;
    }
    // Waits for the program's own end (bounded); its exit code, or nullopt when it ran on.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout) {
        NetnsLab::WaitUntil([&] { return !Running(); }, timeout);
        return exitStatus_;
    }
    void Stop() {
        if (pid_ <= 0) return;
        kill(-pid_, SIGTERM);
        if (!WaitForExit(std::chrono::seconds(2))) {
            kill(-pid_, SIGKILL);
            int status = 0;
            if (waitpid(pid_, &status, 0) == pid_) exitStatus_ = DecodeWaitStatus(status);
        }
        kill(-pid_, SIGKILL);  // whatever the leader left behind in its group
        pid_ = -1;
    }

private:
    std::string logPath_;
    pid_t pid_ = -1;
    std::optional<int> exitStatus_;
};

}  // namespace quenvail::testsupport
