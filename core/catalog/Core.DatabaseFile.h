#pragma once
// The database file on disk before SQLite works on it: made private to the user, checked
// for damage, and a damaged one moved aside (never overwritten, never deleted).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Rtl.DateTime.h"

namespace quenvail::core {

// Creates the missing folders of fileName (mode 0700) and the file itself when missing
// (mode 0600), both whatever the umask; an existing file is left as it is. Raises EOSError.
void PreparePrivateFile(const std::string& fileName);

enum class TFileHealth {
    Healthy,         // a SQLite database (or an empty file) that passes the quick check
    Damaged,         // not a database, malformed, failing the quick check, or a negative
                     // format version
    Busy,            // another connection holds a lock beyond the busy time-out
    Unusable,        // cannot be opened or read (permissions, a folder, an I/O error)
    Newer,           // a format version above the newest this program reads (detail: it)
    ReadOnly,        // the file may be read but not written
    FolderReadOnly,  // its folder lets no journal be made beside it (detail: why)
};

// Opens the file read-write (rolling back a hot journal as any connection would), reads the
// format version (user_version) from the file's header, then, for a version this program
// reads, runs "PRAGMA quick_check". A newer version is Newer whatever its schema holds.
// detail receives SQLite's words for what was found. Writes nothing to a file whose format
// is newer.
TFileHealth ProbeDatabaseFile(const std::string& fileName, int busyTimeoutMs, int32_t newestVersion,
                              std::string& detail);

// Renames the file to "<fileName>.corrupt-yyyymmdd-hhnnss" (local time at), with "-1", "-2"
// ... added when that name exists, and its rollback journal along with it; the kept file
// gets mode 0600. Returns the new name. Raises EOSError.
std::string SetAsideDamagedFile(const std::string& fileName, rtl::TDateTime at);

// The files a restore kept beside fileName (PreviousFilePrefix, then a stamp, perhaps a
// counter), oldest first.
std::vector<std::string> FindPreviousFiles(const std::string& fileName);

}  // namespace quenvail::core
