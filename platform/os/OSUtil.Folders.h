#pragma once
// The user's folders as the XDG base-directory rules name them, the program's private
// runtime folder, where its sockets, lock files and the tray picture live, and the path of
// the running executable.

#include <sys/types.h>

#include <string>

namespace quenvail::os {

std::string WithoutTrailingSlashes(std::string path);

// mkdir -p with the given mode for every folder it creates; failures are left to the user
// of the folder to notice.
void MakeFolders(const std::string& path, mode_t mode);

// The passwd entry's name and home folder of uid (either output may be null); false when
// there is none.
bool PasswdEntry(uid_t uid, std::string* name, std::string* home);

// $HOME when absolute, else the passwd entry's home; empty when neither is known.
std::string HomeFolder();

// The folder an XDG variable names when it holds an absolute path, else underHome below the
// home folder (".config", ".local/share"); without trailing slashes, not created. Empty
// when neither is known.
std::string XdgFolder(const char* variable, const char* underHome);

// The program's runtime folder: "$XDG_RUNTIME_DIR/quenvail" when the variable holds an
// absolute path, else "/tmp/quenvail-<uid>". Made 0700 when missing. Whatever is there must
// be a real folder (no link) owned by this user with no access for anyone else, since the
// single-instance socket and the lock files are trusted for being in it; anything else, or a
// folder that cannot be made, raises EOSError.
std::string PrivateRuntimeFolder();

// The real path of the running executable (/proc/self/exe; argv[0] may be relative or a
// link); raises EOSError when the system cannot tell.
std::string ExecutablePath();

}  // namespace quenvail::os
