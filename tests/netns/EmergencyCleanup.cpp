/*
 * Records the namespaces and process groups this process registers, and removes those still
 * recorded when a process-end hook runs. Names sit in a fixed table whose slots are claimed by
 * atomic state changes, so the hook reads them without a lock. A second path clears what earlier
 * processes left: it reads the owner's pid from a namespace's name and acts only when that owner
 * is gone. That path allocates and walks folders, so it does not belong in a signal handler.
 */
#include "tests/netns/EmergencyCleanup.h"

#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "tests/netns/NetnsError.h"
#include "tests/support/ProcessEndHooks.h"

namespace quenvail::testsupport::detail {
namespace {

// Fixed tables of lock-free atomics: a signal handler may read them at any moment.
constexpr size_t kNameCapacity = 64;
constexpr size_t kMaxNamespaces = 256;
constexpr size_t kMaxGroups = 512;

// Registering takes a slot from kFree through kWriting to kLive. kWriting means one holder has
// claimed the slot, so the cleanup passes over a name that is still being copied.
enum SlotState : int { kFree = 0, kWriting = 1, kLive = 2 };
struct NameSlot {
    std::atomic<int> state{kFree};
    char name[kNameCapacity];
};
std::array<NameSlot, kMaxNamespaces> g_names;
TPidSlots<kMaxGroups> g_groups;

// Appends src to dst[0..cap) at *len, keeping it NUL-terminated; async-signal-safe.
void Append(char* dst, size_t cap, size_t* len, const char* src) {
    while (*src && *len + 1 < cap) dst[(*len)++] = *src++;
    dst[*len] = '\0';
}

void EmergencyCleanup() {
    g_groups.TakeEach([](pid_t pgid) { kill(-pgid, SIGKILL); });
    for (auto& slot : g_names) {
        int expected = kLive;
        // Claiming the slot first keeps two overlapping runs of the cleanup from both deleting the
        // same name.
        if (slot.state.compare_exchange_strong(expected, kWriting)) {
            DeleteNamespaceFiles(slot.name);
            slot.state.store(kFree);
        }
    }
}

// Device and inode together identify a namespace, whichever path leads to it.
bool SameNamespace(const struct stat& a, const char* path) {
    struct stat b;
    return stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void RegisterNamespace(const std::string& name) {
    // The NUL has to fit too, so the longest accepted name has 63 characters.
    if (name.size() >= kNameCapacity) throw NetnsError("namespace name too long: " + name);
    for (auto& slot : g_names) {
        int expected = kFree;
        if (slot.state.compare_exchange_strong(expected, kWriting)) {
            std::memcpy(slot.name, name.c_str(), name.size() + 1);
            // Stored after the copy: from here on the cleanup may read the name.
            slot.state.store(kLive);
            return;
        }
    }
    throw NetnsError("too many network namespaces in one test process");
}

void UnregisterNamespace(const std::string& name) {
    // A live slot's name never changes, so it can be read without claiming the slot.
    for (auto& slot : g_names) {
        if (slot.state.load() == kLive && name == slot.name) {
            slot.state.store(kFree);
            return;
        }
    }
}

void RegisterProcessGroup(pid_t pgid) { g_groups.Add(pgid); }

void UnregisterProcessGroup(pid_t pgid) { g_groups.Remove(pgid); }

void InstallEmergencyCleanup() {
    static std::once_flag once;
    std::call_once(once, [] { AddProcessEndHook(EmergencyCleanup, EmergencyCleanup); });
}

void DeleteNamespaceFiles(const char* name) {
    char path[160];
    size_t len = 0;
    Append(path, sizeof path, &len, "/run/netns/");
    Append(path, sizeof path, &len, name);
    // The namespace file is a mount point, so it is unmounted before the unlink; MNT_DETACH lets
    // that work while the mount is busy.
    umount2(path, MNT_DETACH);
    unlink(path);

    len = 0;
    Append(path, sizeof path, &len, "/etc/netns/");
    Append(path, sizeof path, &len, name);
    const size_t folderLen = len;
    Append(path, sizeof path, &len, "/resolv.conf");
    unlink(path);
    path[folderLen] = '\0';
    rmdir(path);
}

void KillProcessesIn(const std::string& name) {
    struct stat target;
    if (stat(("/run/netns/" + name).c_str(), &target) != 0) return;
    DIR* proc = opendir("/proc");
    if (!proc) return;
    const pid_t self = getpid();
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self) continue;
        std::string nsPath = std::string("/proc/") + entry->d_name + "/ns/net";
        if (SameNamespace(target, nsPath.c_str())) kill(static_cast<pid_t>(pid), SIGKILL);
    }
    closedir(proc);
}

pid_t OwnerOfName(std::string_view name) {
    if (name.size() < 4 || name.substr(0, 2) != "qv") return 0;
    long long pid = 0;
    size_t i = 2;
    // The bound on i admits at most ten digits, so pid cannot overflow. "qv1234-a" stops at the
    // dash with 1234; "qv-a" has no digits and gives 0.
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && i < 12; ++i) pid = pid * 10 + (name[i] - '0');
    if (i == 2 || i >= name.size() || name[i] != '-' || pid <= 0 || pid > 0x7fffffff) return 0;
    return static_cast<pid_t>(pid);
}

void RemoveStaleNamespaces() {
    namespace fs = std::filesystem;
    const pid_t self = getpid();
    auto stale = [self](const std::string& name) {
        pid_t owner = OwnerOfName(name);
        // Signal 0 only probes. EPERM would mean the owner is alive under another user, so ESRCH
        // alone counts as gone.
        return owner > 0 && owner != self && kill(owner, 0) != 0 && errno == ESRCH;
    };
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/run/netns", ec)) {
        std::string name = entry.path().filename().string();
        if (!stale(name)) continue;
        // Comes before the deletion because KillProcessesIn identifies the namespace through its
        // /run/netns file.
        KillProcessesIn(name);
        DeleteNamespaceFiles(name.c_str());
    }
    // Then the /etc/netns and temporary folders of such labs.
    for (const fs::path& folder : {fs::path("/etc/netns"), fs::temp_directory_path(ec)}) {
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            std::string name = entry.path().filename().string();
            if (stale(name)) fs::remove_all(entry.path(), ec);
        }
    }
}

}  // namespace quenvail::testsupport::detail
