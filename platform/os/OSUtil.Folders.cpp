/*
 * Finds folders from environment variables first, with the passwd database or /tmp to fall back
 * on. A relative value in a variable is treated like an unset one. XdgFolder and HomeFolder only
 * compute a path and report failure as an empty string, while PrivateRuntimeFolder also creates
 * its folder, checks it and throws when the check fails.
 */
#include "platform/os/OSUtil.Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::os {

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

void MakeFolders(const std::string& path, mode_t mode) {
    // Searching from index 1 steps over the root slash. "/a/b" makes "/a" first and then, when no
    // slash is left and substr takes the whole path, "/a/b".
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return;
        if (slash == std::string::npos) return;
    }
}

bool PasswdEntry(uid_t uid, std::string* name, std::string* home) {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 1024);
    for (;;) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        // The buffer doubles until the entry fits; once it has reached 1 MiB, ERANGE counts as a
        // failure like any other error.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr) return false;
        // The entry's pointers lead into the local buffer, so the texts are copied out before it
        // goes away.
        if (name) *name = entry.pw_name ? entry.pw_name : "";
        if (home) *home = entry.pw_dir ? entry.pw_dir : "";
        return true;
    }
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    std::string fromPasswd;
    if (PasswdEntry(getuid(), nullptr, &fromPasswd) && !fromPasswd.empty() && fromPasswd[0] == '/') return fromPasswd;
    return {};
}

std::string XdgFolder(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return WithoutTrailingSlashes(value);
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    return WithoutTrailingSlashes(home) + "/" + underHome;
}

std::string PrivateRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime && runtime[0] == '/') {
        folder = WithoutTrailingSlashes(runtime) + "/quenvail";
        MakeFolders(folder, 0700);
    } else {
        folder = "/tmp/quenvail-" + std::to_string(geteuid());
        // Only the last level is ours to make; /tmp is shared, so a name someone else took
        // first is caught by the check below.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw rtl::EOSError("Cannot make the runtime folder " + folder, errno);
    }
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link fails the folder test even when it leads
    // to a good folder. This also catches a failed MakeFolders above, which reports nothing.
    if (lstat(folder.c_str(), &st) != 0) throw rtl::EOSError("Cannot use the runtime folder " + folder, errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
        throw rtl::EOSError("The runtime folder " + folder + " is not a private folder of this user", EACCES);
    return folder;
}

std::string ExecutablePath() {
    char path[PATH_MAX];
    if (::realpath("/proc/self/exe", path) == nullptr) throw rtl::EOSError("Cannot read the executable's path", errno);
    return path;
}

}  // namespace quenvail::os
