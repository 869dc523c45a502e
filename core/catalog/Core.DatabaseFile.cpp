#include "core/catalog/Core.DatabaseFile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/db/General.SQLiteDB.Files.h"
#include "core/db/General.SQLiteDB.h"
#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::core {

namespace {

// Makes every missing folder of path, each private to the user. mkdir's mode is cut by the
// umask, so each folder made here is set to 0700 afterwards; existing ones are left alone.
void MakePrivateFolders(const std::string& path) {
    if (path.empty()) return;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return;
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) MakePrivateFolders(path.substr(0, slash));
    if (::mkdir(path.c_str(), 0700) != 0) {
        if (errno == EEXIST) return;
        throw rtl::EOSError("Cannot create the folder " + path, errno);
    }
    if (::chmod(path.c_str(), 0700) != 0) throw rtl::EOSError("Cannot protect the folder " + path, errno);
}

// The quick check's findings on one line for a message: its first three, without the
// "*** in database main ***" headings.
std::string FirstFindings(std::string_view verdict) {
    std::string findings;
    int count = 0;
    while (!verdict.empty() && count < 3) {
        const size_t end = verdict.find('\n');
        const std::string_view line = verdict.substr(0, end);
        verdict = end == std::string_view::npos ? std::string_view() : verdict.substr(end + 1);
        if (line.empty() || line.starts_with("***")) continue;
        if (!findings.empty()) findings += "; ";
        findings += line;
        ++count;
    }
    return findings.empty() ? "the quick check failed" : findings;
}

// "yyyymmdd-hhnnss", perhaps followed by "-" and a counter.
bool IsStamp(std::string_view text) {
    if (text.size() < 15 || text[8] != '-') return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == 8) continue;
        if (i == 15) {
            if (text[i] != '-' || text.size() == 16) return false;
            continue;
        }
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

}  // namespace

void PreparePrivateFile(const std::string& fileName) {
    const size_t slash = fileName.find_last_of('/');
    if (slash != std::string::npos && slash > 0) MakePrivateFolders(fileName.substr(0, slash));
    // O_EXCL: only a file made here gets its mode set; the user's own file keeps its mode.
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return;
        throw rtl::EOSError("Cannot create the database file " + fileName, errno);
    }
    const int modeResult = ::fchmod(fd, 0600);
    const int modeError = errno;
    ::close(fd);
    if (modeResult != 0) throw rtl::EOSError("Cannot protect the database file " + fileName, modeError);
}

TFileHealth ProbeDatabaseFile(const std::string& fileName, int busyTimeoutMs, int32_t newestVersion,
                              std::string& detail) {
    detail.clear();
    sqlite3* connection = nullptr;
    sqlite3_stmt* statement = nullptr;
    TFileHealth health = TFileHealth::Healthy;
    auto classify = [&](int result) {
        detail = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(result);
        switch (result & 0xFF) {
            case SQLITE_NOTADB:
            case SQLITE_CORRUPT: return TFileHealth::Damaged;
            case SQLITE_BUSY:
            case SQLITE_LOCKED: return TFileHealth::Busy;
            default: return TFileHealth::Unusable;
        }
    };
    int result = sqlite3_open_v2(SQLiteFileName(fileName).c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    // The version first: it is read from the file's header, without parsing the schema, so a
    // newer program's file whose schema this SQLite cannot read is still known as newer
    // rather than taken for a damaged one.
    if (result == SQLITE_OK) {
        sqlite3_busy_timeout(connection, busyTimeoutMs);
        result = sqlite3_prepare_v2(connection, "PRAGMA user_version", -1, &statement, nullptr);
    }
    if (result == SQLITE_OK && (result = sqlite3_step(statement)) == SQLITE_ROW) {
        const int64_t version = sqlite3_column_int64(statement, 0);
        result = SQLITE_OK;
        // No program writes a negative version: the header is not what any catalog has.
        if (version < 0) {
            health = TFileHealth::Damaged;
            detail = "its format version is " + std::to_string(version) + ", which no program writes";
        } else if (version > newestVersion) {
            health = TFileHealth::Newer;
            detail = std::to_string(version);
        }
    }
    if (result == SQLITE_OK && health == TFileHealth::Healthy) {
        sqlite3_finalize(statement);
        statement = nullptr;
        result = sqlite3_prepare_v2(connection, "PRAGMA quick_check", -1, &statement, nullptr);
        if (result == SQLITE_OK) result = sqlite3_step(statement);
        if (result == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            const std::string_view verdict = text ? text : "";
            if (verdict != "ok") {
                health = TFileHealth::Damaged;
                detail = FirstFindings(verdict);
            }
            result = SQLITE_OK;
        } else if (result == SQLITE_DONE) {
            result = SQLITE_OK;
        }
    }
    if (result != SQLITE_OK) {
        health = classify(result);
    } else if (health == TFileHealth::Healthy && sqlite3_db_readonly(connection, "main") == 1) {
        // SQLite falls back to reading a file it may not write; every save would then fail.
        health = TFileHealth::ReadOnly;
        detail.clear();
    } else if (health == TFileHealth::Healthy && ::access(dbfiles::FolderOf(fileName).c_str(), W_OK | X_OK) != 0) {
        // Every write makes a journal beside the file first: a folder that refuses new
        // files (its mode, a read-only mount) makes every save fail.
        health = TFileHealth::FolderReadOnly;
        detail = std::strerror(errno);
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(connection);
    return health;
}

std::string SetAsideDamagedFile(const std::string& fileName, rtl::TDateTime at) {
    const std::string base = fileName + ".corrupt-" + FileStampText(at);
    const std::string journal = fileName + "-journal";
    std::string kept = base;
    for (int counter = 1;; kept = base + "-" + std::to_string(counter++)) {
        if (dbfiles::FileExists(kept) || dbfiles::FileExists(kept + "-journal")) continue;
        // A journal left by the damaged file belongs to it; beside the fresh file, or the
        // catalog put back in its place, it would be rolled back into that. It goes first,
        // so that a crash between the two renames leaves it with neither.
        if (dbfiles::FileExists(journal)) {
            if (!dbfiles::RenameNoReplace(journal, kept + "-journal")) continue;
            ::chmod((kept + "-journal").c_str(), 0600);
        }
        if (dbfiles::RenameNoReplace(fileName, kept)) break;
    }
    if (::chmod(kept.c_str(), 0600) != 0) throw rtl::EOSError("Cannot protect the kept file " + kept, errno);
    return kept;
}

std::vector<std::string> FindPreviousFiles(const std::string& fileName) {
    const std::string prefix = PreviousFilePrefix(fileName);
    const size_t slash = prefix.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : prefix.substr(0, slash == 0 ? 1 : slash);
    const std::string namePrefix = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > namePrefix.size() && name.compare(0, namePrefix.size(), namePrefix) == 0 &&
            IsStamp(std::string_view(name).substr(namePrefix.size())) && entry.is_regular_file(error))
            found.push_back(prefix + name.substr(namePrefix.size()));
    }
    // By the stamp's time, then by the counter ("-2" before "-10").
    const auto key = [&](const std::string& file) {
        const std::string stamp = file.substr(prefix.size(), 15);
        const std::string counter = file.size() > prefix.size() + 16 ? file.substr(prefix.size() + 16) : "";
        return std::make_pair(stamp, std::make_pair(counter.size(), counter));
    };
    std::sort(found.begin(), found.end(), [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
    return found;
}

}  // namespace quenvail::core
