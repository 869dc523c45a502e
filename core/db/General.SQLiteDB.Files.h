#pragma once
// The steps by which a database file is replaced, kept aside or put back: each rename,
// link and unlink of such a file, and the start of each copy into one, goes through here.
// A rename is made lasting by syncing its folder before the next step, so a power cut
// finds the names in the order they were given. Tests hook every step to stop the process
// at it, or to fail the links of a file system that has none.

#include <functional>
#include <string>

namespace quenvail::core::dbfiles {

enum class TFileStep {
    fsLink,    // a hard link made to a file
    fsRename,  // a file renamed (over an existing one or not)
    fsUnlink,  // a file removed
    fsCopy,    // a copy of a database about to be written into a file
};

// Called before each step with the step and the file it works on (the source of a link
// or rename). A result other than 0 fails the step with that errno, as the system would.
using TFileStepHook = std::function<int(TFileStep step, const std::string& path)>;
// Sets the hook (empty: none). For tests; not thread-safe, set it before any step.
void SetFileStepHook(TFileStepHook hook);

// Each returns false with errno set when the step fails, as its system call does.
bool LinkFile(const std::string& from, const std::string& to);
bool RenameFile(const std::string& from, const std::string& to);
bool UnlinkFile(const std::string& path);
// Announces a copy into path; false with errno when the hook refuses it.
bool BeginCopy(const std::string& path);

// Renames from to to without ever replacing an existing file: false when to exists. A
// file system without the flag for that gets a link and an unlink. Raises EOSError.
bool RenameNoReplace(const std::string& from, const std::string& to);

// The folder of a file name: "." for a bare name, "/" for one at the root.
std::string FolderOf(const std::string& path);

// Whether a name exists (a dangling symbolic link counts).
bool FileExists(const std::string& path);

// The file a name stands for once every symbolic link on the way is followed (the last
// one's target may be missing), the existing part of its folder written without links or
// ".."; the name itself when it is no link. A relative target is taken from the link's
// folder. Raises EOSError for a loop of links.
std::string ResolveLinks(const std::string& path);

// Where a symbolic link on the way to path leads when that place does not exist: the first
// link among path's folders and its own name whose target, or a folder of the target, is
// missing, resolved as ResolveLinks does. Empty when every link on the way leads somewhere,
// including when a part of path is simply not made yet (no link stands in its place).
std::string MissingLinkTarget(const std::string& path);

}  // namespace quenvail::core::dbfiles
