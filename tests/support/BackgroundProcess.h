#pragma once
// A program that runs beside a test: started by argument vector in a process group of its
// own (tests/netns/Process.h), its standard output and error read line by line from a
// pipe, its end awaited through a pidfd. The destructor kills the group and reaps the
// process when the test has not.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quenvail::testsupport {

class BackgroundProcess {
public:
    // Raises NetnsError when it cannot start.
    explicit BackgroundProcess(const std::vector<std::string>& argv);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // The read end of the output pipe (for a test that waits on it in an event loop).
    int OutputFd() const { return out_; }

    // Reads what the pipe holds now without waiting; false once the output has ended.
    bool ReadAvailable();
    // A whole line read so far, without its end; nullopt when none is complete.
    std::optional<std::string> TakeLine();
    // The next line, waiting up to timeout; empty when none came or the output ended.
    std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Everything written until the output ends (or timeout passes).
    std::string RestOfOutput(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The exit code (128 + signal when killed), or nullopt when it did not end in time.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sends the signal to the process (not its group).
    void Signal(int signal);

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int pidFd_ = -1;
    bool reaped_ = false;
    bool ended_ = false;
    std::string buffer_;
};

}  // namespace quenvail::testsupport
