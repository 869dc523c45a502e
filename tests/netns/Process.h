#pragma once
// Starting programs for the tests: always posix_spawn with an argument vector (no shell),
// every child in a process group of its own so that it and its children can be signalled
// together, standard input from /dev/null or a file.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace quenvail::testsupport {

// Debian's interpreter: it sees the python3-* packages that peers and oracles use, where
// a python3 found first on PATH may be another installation without them.
inline constexpr const char* kPython3 = "/usr/bin/python3";

struct ExecResult {
    int exitCode = -1;      // exit status, or 128 + signal number when killed by a signal
    bool timedOut = false;  // the deadline passed and the process group was killed
    std::string out;        // everything written to standard output
    std::string err;        // everything written to standard error

    bool Ok() const { return exitCode == 0 && !timedOut; }
    // One line for test failure messages: exit code, timeout and the captured error text.
    std::string Describe() const;
};

struct RunOptions {
    // What a program may take; generous, as the sanitizer build shares a loaded machine.
    std::chrono::milliseconds timeout = std::chrono::seconds(30);
    std::string inputPath;   // standard input from this file; empty: /dev/null
};

// Runs argv[0] (looked up in PATH) to completion, capturing both outputs. Past the timeout
// the whole process group gets SIGKILL and the result says timedOut. Throws NetnsError
// when the program cannot be started.
ExecResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options);
inline ExecResult RunProcess(const std::vector<std::string>& argv,
                             std::chrono::milliseconds timeout = RunOptions{}.timeout) {
    return RunProcess(argv, RunOptions{timeout, {}});
}

// Starts argv[0] in the background with standard output and error going to outputFd.
// Returns the pid, which is also the process group id. Throws NetnsError when it cannot start.
pid_t SpawnProcess(const std::vector<std::string>& argv, int outputFd);

// Decodes a wait status into the ExecResult convention (exit code or 128 + signal).
int DecodeWaitStatus(int status);

}  // namespace quenvail::testsupport
