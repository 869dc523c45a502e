// The file steps of replacing a database, each synced into its folder when it renames.

#include "core/db/General.SQLiteDB.Files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::core::dbfiles {

namespace {

TFileStepHook& Hook() {
    static TFileStepHook hook;
    return hook;
}

// False with errno set when the hook fails the step.
bool Allowed(TFileStep step, const std::string& path) {
    const TFileStepHook& hook = Hook();
    if (!hook) return true;
    const int error = hook(step, path);
    if (error == 0) return true;
    errno = error;
    return false;
}

// Makes the folder's entries lasting. A file system that cannot sync a folder gives no
// stronger promise either way, so a failure here is not the rename's.
void SyncFolder(const std::string& path) {
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    ::fsync(folder);
    ::close(folder);
}

void SyncFolders(const std::string& from, const std::string& to) {
    SyncFolder(to);
    if (FolderOf(from) != FolderOf(to)) SyncFolder(from);
}

// The name with its folder written without links or "..", for the messages that name it
// (a link's relative target gives "data/../synced/..."). When folders on the way are
// missing, the part that exists is written so and the missing rest as it is.
std::string InRealFolder(const std::string& file) {
    const size_t nameStart = file.find_last_of('/');
    std::string rest = nameStart == std::string::npos ? file : file.substr(nameStart + 1);
    for (std::string folder = FolderOf(file);;) {
        if (char* real = ::realpath(folder.c_str(), nullptr)) {
            const std::string found = real;
            std::free(real);
            return (found == "/" ? "" : found) + "/" + rest;
        }
        const size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos || folder == "/") return file;
        rest.insert(0, 1, '/');
        rest.insert(0, folder, slash + 1);
        folder = slash == 0 ? "/" : folder.substr(0, slash);
    }
}

}  // namespace

void SetFileStepHook(TFileStepHook hook) { Hook() = std::move(hook); }

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool LinkFile(const std::string& from, const std::string& to) {
    if (!Allowed(TFileStep::fsLink, from) || ::link(from.c_str(), to.c_str()) != 0) return false;
    SyncFolder(to);
    return true;
}

bool RenameFile(const std::string& from, const std::string& to) {
    if (!Allowed(TFileStep::fsRename, from) || ::rename(from.c_str(), to.c_str()) != 0) return false;
    SyncFolders(from, to);
    return true;
}

bool UnlinkFile(const std::string& path) {
    if (!Allowed(TFileStep::fsUnlink, path) || ::unlink(path.c_str()) != 0) return false;
    SyncFolder(path);
    return true;
}

bool BeginCopy(const std::string& path) { return Allowed(TFileStep::fsCopy, path); }

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (!Allowed(TFileStep::fsRename, from)) throw rtl::EOSError("Cannot rename " + from + " to " + to, errno);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        SyncFolders(from, to);
        return true;
    }
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) throw rtl::EOSError("Cannot rename " + from + " to " + to, errno);
    // A file system without the flag: a hard link fails on an existing name just the same.
    if (!LinkFile(from, to)) {
        if (errno == EEXIST) return false;
        throw rtl::EOSError("Cannot rename " + from + " to " + to, errno);
    }
    if (!UnlinkFile(from)) throw rtl::EOSError("Cannot remove " + from, errno);
    return true;
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string ResolveLinks(const std::string& path) {
    // The system's own limit on links followed in one look-up.
    constexpr int kMostLinks = 40;
    std::string file = path;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return hops == 0 ? file : InRealFolder(file);
        if (hops == kMostLinks) throw rtl::EOSError("Cannot follow the links of " + path, ELOOP);
        std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4096), '\0');
        const ssize_t length = ::readlink(file.c_str(), target.data(), target.size());
        if (length < 0) throw rtl::EOSError("Cannot read the link " + file, errno);
        target.resize(static_cast<size_t>(length));
        if (!target.starts_with('/')) target.insert(0, FolderOf(file) + "/");
        file = std::move(target);
    }
}

std::string MissingLinkTarget(const std::string& path) {
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        struct stat info {};
        // A part that is not there yet has no link in its place; the rest is made as it comes.
        if (::lstat(part.c_str(), &info) != 0) return {};
        if (S_ISLNK(info.st_mode) && ::stat(part.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
            return ResolveLinks(part);
        if (end == std::string::npos) return {};
    }
}

}  // namespace quenvail::core::dbfiles
