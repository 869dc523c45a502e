/*
 * Clears away what desktop sessions leave behind: running processes and their runtime folders.
 * Ownership is carried by the folder name, which MakeRuntimeFolder writes and OwnerOfRuntimeFolder
 * reads back, so a later process can recognise the remains of a dead one. Helpers are also
 * recorded by pid in a shared table, which the exit and signal hooks use to kill them.
 */
#include "tests/desktop/DesktopCleanup.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "tests/desktop/DesktopProcesses.h"
#include "tests/support/ProcessEndHooks.h"

namespace quenvail::testsupport::desktop {
namespace {

constexpr std::string_view kPrefix = "qv-desktop-";
constexpr size_t kMaxHelpers = 256;

TPidSlots<kMaxHelpers> g_helpers;

// Does no more than send signals to recorded pids, as it also serves as the signal hook; the
// folder work is left to AtExit.
void KillHelpers() {
    g_helpers.TakeEach([](pid_t pid) { kill(pid, SIGKILL); });
}

// Kills the processes of every runtime folder that owner matches, then removes the folders.
template <typename OwnerMatch>
void RemoveSessionsOf(OwnerMatch ownerMatches) {
    namespace fs = std::filesystem;
    // An owner of 0 marks a foreign folder and must not reach the predicate, since a match means
    // SIGKILL and deletion.
    const auto matches = [&](std::string_view folder) {
        const pid_t owner = OwnerOfRuntimeFolder(folder);
        return owner > 0 && ownerMatches(owner);
    };
    // Processes first: a folder may already be gone while its programs still run.
    const auto pids = ProcessesWhere("XDG_RUNTIME_DIR", matches);
    for (const pid_t pid : pids) kill(pid, SIGKILL);
    // A program still alive could write into its folder during removal, so the kill is given up to
    // two seconds to take effect.
    WaitUntilGone(pids, std::chrono::steady_clock::now() + std::chrono::seconds(2));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(ec), ec)) {
        if (matches(entry.path().string())) fs::remove_all(entry.path(), ec);
    }
}

void AtExit() {
    KillHelpers();
    const pid_t self = getpid();
    RemoveSessionsOf([self](pid_t owner) { return owner == self; });
}

}  // namespace

std::string MakeRuntimeFolder() {
    std::error_code ec;
    const auto temp = std::filesystem::temp_directory_path(ec);
    // mkdtemp replaces the X's in this string in place, so it must be writable and afterwards
    // holds the real path.
    std::string pattern = ((ec ? std::filesystem::path("/tmp") : temp) /
                           (std::string(kPrefix) + std::to_string(getpid()) + "-XXXXXX"))
                              .string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make the desktop's runtime folder " + pattern);
    return pattern;
}

pid_t OwnerOfRuntimeFolder(std::string_view path) {
    const size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.substr(0, kPrefix.size()) != kPrefix) return 0;
    name.remove_prefix(kPrefix.size());
    long long pid = 0;
    size_t i = 0;
    // Stopping after ten digits keeps the sum far from overflow. "qv-desktop-4242-Ab3xYz" gives
    // 4242; an eleventh digit is not the required '-', so such a name gives 0.
    for (; i < name.size() && i < 10 && name[i] >= '0' && name[i] <= '9'; ++i) pid = pid * 10 + (name[i] - '0');
    if (i == 0 || i >= name.size() || name[i] != '-' || pid <= 0 || pid > 0x7fffffff) return 0;
    return static_cast<pid_t>(pid);
}

void RegisterHelper(pid_t pid) { g_helpers.Add(pid); }

void UnregisterHelper(pid_t pid) { g_helpers.Remove(pid); }

void InstallDesktopEmergencyCleanup() {
    static std::once_flag once;
    std::call_once(once, [] { AddProcessEndHook(AtExit, KillHelpers); });
}

void RemoveSessionRemains(const std::string& folder) {
    const auto pids = ProcessesOfRuntimeFolder(folder);
    for (const pid_t pid : pids) kill(pid, SIGKILL);
    WaitUntilGone(pids, std::chrono::steady_clock::now() + std::chrono::seconds(2));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

void RemoveStaleSessions() {
    const pid_t self = getpid();
    // Sessions of other test processes that are still running must survive, hence the test that
    // the owner is gone.
    RemoveSessionsOf([self](pid_t owner) { return owner != self && IsGone(owner); });
}

}  // namespace quenvail::testsupport::desktop
