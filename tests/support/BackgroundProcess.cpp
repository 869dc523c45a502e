/*
 * Starts a child with its output on a pipe, then lets a test read that output, signal the child
 * and collect its exit code. Bytes drained from the pipe gather in one buffer, from which whole
 * lines are cut. Reads themselves do not block; the timed calls wait in poll.
 */
#include "tests/support/BackgroundProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/netns/NetnsError.h"
#include "tests/netns/Process.h"

namespace quenvail::testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as no limit: a deadline 5 ms past gives 0,
// one check without waiting.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw NetnsError("pipe failed");
    try {
        pid_ = SpawnProcess(argv, fds[1]);
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
    }
    ::close(fds[1]);
    // With the parent's write end closed, read reports the end once the last writer is gone.
    out_ = fds[0];
    ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

BackgroundProcess::~BackgroundProcess() {
    // An unreaped child keeps its pid even as a zombie, so the number still means this child.
    if (!reaped_) {
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(out_);
    if (pidFd_ >= 0) ::close(pidFd_);
}

bool BackgroundProcess::ReadAvailable() {
    char chunk[4096];
    while (!ended_) {
        const ssize_t got = ::read(out_, chunk, sizeof chunk);
        if (got > 0) {
            buffer_.append(chunk, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) break;
        // End of file or another read error; bytes already buffered can still be taken.
        ended_ = true;
    }
    return !ended_;
}

std::optional<std::string> BackgroundProcess::TakeLine() {
    const size_t end = buffer_.find('\n');
    // From "ab\ncd" this returns "ab" and keeps "cd", which only RestOfOutput hands out if no
    // newline follows.
    if (end == std::string::npos) return std::nullopt;
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return line;
}

std::string BackgroundProcess::ReadLine(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        ReadAvailable();
        if (std::optional<std::string> line = TakeLine()) return *line;
        if (ended_) return {};
        pollfd fd{out_, POLLIN, 0};
        if (::poll(&fd, 1, MsLeft(deadline)) <= 0) return {};
    }
}

std::string BackgroundProcess::RestOfOutput(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (ReadAvailable()) {
        pollfd fd{out_, POLLIN, 0};
        if (::poll(&fd, 1, MsLeft(deadline)) <= 0) break;
    }
    std::string all;
    all.swap(buffer_);
    return all;
}

std::optional<int> BackgroundProcess::WaitExit(std::chrono::milliseconds timeout) {
    if (reaped_) return std::nullopt;
    pollfd fd{pidFd_, POLLIN, 0};
    // The pidfd turns readable when the child ends, so waitpid does not block.
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    reaped_ = true;
    return DecodeWaitStatus(status);
}

void BackgroundProcess::Signal(int signal) { ::kill(pid_, signal); }

}  // namespace quenvail::testsupport
