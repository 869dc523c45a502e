#pragma once
// Finding the processes of a desktop session by what they carry in their environment.
// Every program the session starts inherits the session's private runtime folder in
// XDG_RUNTIME_DIR, and so does every helper those programs start in turn: the services a
// bus activates leave the process group they were started in, but not their environment.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenvail::testsupport::desktop {

// The value of variable name in the environment process pid started with; nullopt when the
// process is gone, has ended (a zombie) or has no such variable.
std::optional<std::string> EnvironmentValueOf(pid_t pid, std::string_view name);

// The live processes other than this one whose environment variable name is set and
// satisfies match.
std::vector<pid_t> ProcessesWhere(std::string_view name, const std::function<bool(std::string_view)>& match);

// The live processes other than this one whose runtime folder (XDG_RUNTIME_DIR) is folder.
std::vector<pid_t> ProcessesOfRuntimeFolder(const std::string& folder);

// True when pid names no process, or one that has ended and waits to be reaped.
bool IsGone(pid_t pid);

// Signals pid only while it still runs in the given runtime folder, so that a number the
// system has handed to another process meanwhile is left alone.
void SignalIfInFolder(pid_t pid, int signal, const std::string& folder);

// Polls until every pid IsGone or the deadline passes; returns those still running.
std::vector<pid_t> WaitUntilGone(const std::vector<pid_t>& pids, std::chrono::steady_clock::time_point deadline);

}  // namespace quenvail::testsupport::desktop
