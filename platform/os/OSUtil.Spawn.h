#pragma once
// Starting helper programs for the operating-system services. Always an argument vector,
// never a shell; the child gets /dev/null for the standard streams it does not need, no
// descriptor of ours beyond 0..2, an empty signal mask and default signal dispositions.
// Every child is reaped: the caller waits for it or a detached thread does.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quenvail::os {

// The full path of an executable file named `name` in $PATH; empty when there is none.
std::string FindProgramInPath(const std::string& name);

// Starts argv (argv[0] looked up in $PATH when it has no slash) without waiting for it; a
// detached thread reaps it when it ends. Returns false, with errno set to the reason, when it
// could not be started.
bool SpawnDetached(const std::vector<std::string>& argv);

// Runs argv (looked up in $PATH) in a process group of its own and gives its standard output
// when it exits with 0 before the time-out. On time-out the group is killed and reaped.
// Output beyond maxOutput bytes counts as failure.
std::optional<std::string> RunAndCapture(const std::vector<std::string>& argv,
                                         std::chrono::milliseconds timeout,
                                         size_t maxOutput = 64 * 1024);

// Replaces this program by a new instance of its own executable (/proc/self/exe) started
// with argv; returns the posix_spawn error when the start failed, else ends the process at
// once with exit code 0 (no exit handlers run).
int SpawnSelfAndExit(const std::vector<std::string>& argv);

}  // namespace quenvail::os
