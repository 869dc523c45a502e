/*
 * Starts a program with its output in a log file and waits until it is ready, shown either by a
 * line on an inherited pipe or by a polled condition. Both waits watch the program as well as the
 * deadline, so an early end is reported with the tail of its log. For the pipe the order matters:
 * start the writer, call CloseWriteEnd, then ReadLine; while this process holds the write end, the
 * pipe cannot report end of file.
 */
#include "tests/desktop/DesktopStartup.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/netns/Process.h"

namespace quenvail::testsupport::desktop {
namespace {

std::runtime_error StartError(const std::string& text, const SessionProgram& program) {
    return std::runtime_error(text + "; " + program.name + "'s output: " + program.LogTail());
}

}  // namespace

bool SessionProgram::HasEnded() {
    if (reaped) return true;
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    // ECHILD means the child was already collected elsewhere, which counts as ended. The flag then
    // stops further waits on a number the system may reuse.
    if (got == pid || (got < 0 && errno == ECHILD)) reaped = true;
    return reaped;
}

std::string SessionProgram::LogTail() const {
    std::ifstream in(logPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    constexpr size_t kTail = 2000;
    // A log of 2500 bytes becomes "..." and its last 2000.
    if (all.size() > kTail) all = "..." + all.substr(all.size() - kTail);
    return all.empty() ? "(none)" : all;
}

SessionProgram StartProgram(const std::string& name, const std::vector<std::string>& argv, const std::string& logPath) {
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0) throw std::runtime_error("cannot open " + logPath + ": " + std::strerror(errno));
    SessionProgram program{name, -1, logPath, false};
    try {
        program.pid = SpawnProcess(argv, log);
    } catch (...) {
        close(log);
        throw;
    }
    close(log);
    return program;
}

InheritedPipe::InheritedPipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    readFd_ = fds[0];
    // The write end without close-on-exec, so that the next program started inherits it.
    writeFd_ = fcntl(fds[1], F_DUPFD, 3);
    close(fds[1]);
    if (writeFd_ < 0) {
        close(readFd_);
        throw std::runtime_error(std::string("dup: ") + std::strerror(errno));
    }
}

InheritedPipe::~InheritedPipe() {
    CloseWriteEnd();
    if (readFd_ >= 0) close(readFd_);
}

void InheritedPipe::CloseWriteEnd() {
    if (writeFd_ >= 0) close(writeFd_);
    // With -1 stored, a second call or the destructor cannot close a descriptor that has since
    // taken the same number.
    writeFd_ = -1;
}

std::string InheritedPipe::ReadLine(SessionProgram& writer, Clock::time_point deadline) {
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) throw StartError("timed out waiting for " + writer.name + " to answer", writer);
        pollfd fd{readFd_, POLLIN, 0};
        // Waits in slices of at most 20 ms, so that a writer's end is noticed even if another
        // process keeps the pipe open. HasEnded is asked only when nothing is readable: a line
        // written just before exit still counts.
        const int n = poll(&fd, 1, static_cast<int>(std::min<long long>(left, 20)));
        if (n < 0 && errno != EINTR) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        if (n <= 0) {
            if (writer.HasEnded()) throw StartError(writer.name + " ended before it answered", writer);
            continue;
        }
        char c;
        // One byte at a time, so nothing beyond the newline is consumed.
        const ssize_t got = read(readFd_, &c, 1);
        if (got == 1) {
            if (c == '\n') return line;
            line.push_back(c);
        } else if (got == 0) {
            throw StartError(writer.name + " closed its answer pipe without a line", writer);
        } else if (errno != EINTR && errno != EAGAIN) {
            throw std::runtime_error(std::string("read: ") + std::strerror(errno));
        }
    }
}

void WaitUntil(const std::string& what, SessionProgram& program, Clock::time_point deadline,
               const std::function<bool()>& ready) {
    for (;;) {
        // Readiness is tested first, so a condition that already holds succeeds even when the
        // program has ended or the deadline has passed.
        if (ready()) return;
        if (program.HasEnded()) throw StartError(program.name + " ended before " + what, program);
        if (Clock::now() >= deadline) throw StartError("timed out waiting for " + what, program);
        poll(nullptr, 0, 5);
    }
}

}  // namespace quenvail::testsupport::desktop
