#pragma once
// The database file on disk before SQLite works on it: made private to the user, checked
// for damage, and a damaged one moved aside (never overwritten, never deleted).

#include <string>
#include <vector>

#include "platform/rtl/Rtl.DateTime.h"

namespace quenvail::core {

// Creates the missing folders of fileName (mode 0700) and the file itself when missing
// (mode 0600), both whatever the umask; an existing file is left as it is. Raises EOSError.
void PreparePrivateFile(const std::string& fileName);

enum class TFileHealth {
    Healthy,    // a SQLite database (or an empty file) that passes the quick check
    Damaged,    // not a database, malformed, or failing the quick check
    Busy,       // another connection holds a lock beyond the busy time-out
    Unusable,   // cannot be opened, read or written (permissions, a folder, an I/O error)
};

// Opens the file read-write (rolling back a hot journal as any connection would), then runs
// "PRAGMA quick_check". detail receives SQLite's words for what was found.
TFileHealth ProbeDatabaseFile(const std::string& fileName, int busyTimeoutMs, std::string& detail);

// Renames the file to "<fileName>.corrupt-yyyymmdd-hhnnss" (local time at), with "-1", "-2"
// ... added when that name exists, and its rollback journal along with it; the kept file
// gets mode 0600. Returns the new name. Raises EOSError.
std::string SetAsideDamagedFile(const std::string& fileName, rtl::TDateTime at);

// The files a restore kept beside fileName (PreviousFilePrefix, then a stamp, perhaps a
// counter), oldest first.
std::vector<std::string> FindPreviousFiles(const std::string& fileName);

}  // namespace quenvail::core
