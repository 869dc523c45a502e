#pragma once
// What a test process leaves of its desktop sessions when it dies early. The programs a
// session starts are process groups, which the lab's emergency clean-up already kills
// (tests/netns/EmergencyCleanup.h); the helpers that left those groups are recorded here by
// pid. At exit, every process still running in one of this process's runtime folders is
// killed and the folders go; after a SIGKILL, the next session removes what is left.
//
// Runtime folders are named "qv-desktop-<owner pid>-XXXXXX" in the temporary folder.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace quenvail::testsupport::desktop {

// A new private (0700) runtime folder owned by this process. Throws std::runtime_error.
std::string MakeRuntimeFolder();

// The owner encoded in a runtime folder's name (a path or a bare name), or 0 for any other.
pid_t OwnerOfRuntimeFolder(std::string_view path);

// Helpers outside the session's process groups, for the emergency clean-up.
void RegisterHelper(pid_t pid);
void UnregisterHelper(pid_t pid);

// Once per process: atexit and fatal-signal handlers (chained to those installed before).
// A signal kills the registered helpers; exit also kills whatever still runs in this
// process's runtime folders and removes them.
void InstallDesktopEmergencyCleanup();

// SIGKILLs every process running in folder, waits (bounded) until they are gone, and
// removes the folder.
void RemoveSessionRemains(const std::string& folder);

// RemoveSessionRemains for every runtime folder whose owner process is gone.
void RemoveStaleSessions();

}  // namespace quenvail::testsupport::desktop
