#pragma once
// What a test process leaves behind when it dies early: namespaces are files under
// /run/netns and /etc/netns, peers are process groups. This table lets a fatal signal or
// exit() remove them, and lets the next lab remove what a killed process left.
//
// Lab namespace names start with "qv<pid>-", the pid of the process that owns them.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace quenvail::testsupport::detail {

// Namespaces and process groups that the emergency cleanup must still remove.
// RegisterNamespace throws NetnsError when the table is full.
void RegisterNamespace(const std::string& name);
void UnregisterNamespace(const std::string& name);
void RegisterProcessGroup(pid_t pgid);
void UnregisterProcessGroup(pid_t pgid);

// Once per process: atexit and SIGINT/SIGTERM/SIGABRT/SIGHUP/SIGQUIT handlers that kill the
// registered process groups and delete the registered namespaces, then let the signal act.
void InstallEmergencyCleanup();

// Unmounts and removes /run/netns/NAME, and removes /etc/netns/NAME/resolv.conf and the
// folder. Only async-signal-safe calls; failures are ignored (the entry may be gone).
void DeleteNamespaceFiles(const char* name);

// SIGKILLs every process (other than this one) whose network namespace is /run/netns/NAME.
void KillProcessesIn(const std::string& name);

// Removes the namespaces, /etc/netns folders and temporary folders of lab names whose
// owning process is gone.
void RemoveStaleNamespaces();

// The pid encoded in a lab namespace name ("qv<pid>-..."), or 0 for any other name.
pid_t OwnerOfName(std::string_view name);

}  // namespace quenvail::testsupport::detail
