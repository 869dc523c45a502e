// Copies of the database: BackupTo writes one into another file, RestoreFrom replaces the
// database by a copy of another file that was checked and brought up to date beside it,
// without ever leaving a half-written live file.

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/db/General.SQLiteDB.Errors.h"
#include "core/db/General.SQLiteDB.Files.h"
#include "core/db/General.SQLiteDB.h"
#include "platform/rtl/Rtl.DateTime.h"
#include "platform/rtl/Rtl.Exceptions.h"

namespace quenvail::core {

namespace {

using sqlitedb::CheckResult;
using sqlitedb::PrepareOn;
using sqlitedb::RaiseError;
using sqlitedb::TConnectionGuard;
using StatementPtr = sqlitedb::TStatementPtr;

// Every page of source's main database into destination's, in one step.
void CopyDatabase(sqlite3* destination, sqlite3* source) {
    sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
    if (backup == nullptr) RaiseError(sqlite3_errcode(destination), destination);
    const int stepResult = sqlite3_backup_step(backup, -1);
    // sqlite3_backup_finish leaves the failure of the step on the destination connection.
    const int finishResult = sqlite3_backup_finish(backup);
    if (stepResult != SQLITE_DONE) RaiseError(stepResult, destination);
    CheckResult(finishResult, destination);
}

// A source fit to be copied: SQLite reads all of it without finding a fault.
void CheckIntegrity(sqlite3* connection) {
    StatementPtr check = PrepareOn(connection, "PRAGMA integrity_check");
    const int result = sqlite3_step(check.get());
    CheckResult(result, connection);
    const auto* answer = result == SQLITE_ROW ? sqlite3_column_text(check.get(), 0) : nullptr;
    const std::string verdict = answer != nullptr ? reinterpret_cast<const char*>(answer) : "";
    if (verdict != "ok") throw ESQLiteException("the integrity check failed: " + verdict);
}

std::string SystemError(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Keeps the live file under a dated name of its own beside it, never replacing a file that
// is there already (one left by an interrupted restore holds the user's earlier data). A
// hard link leaves the live name in place, so a crash at any moment of the swap finds a
// whole database under it; only a file system without links falls back to moving the
// file, and moved tells so (the start then finds the live name empty and moves it back).
std::string KeepAside(const std::string& file, bool& moved) {
    const std::string base = PreviousFilePrefix(file) + FileStampText(rtl::Now());
    moved = false;
    for (int counter = 0;; ++counter) {
        std::string aside = counter == 0 ? base : base + "-" + std::to_string(counter);
        if (dbfiles::LinkFile(file, aside)) return aside;
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
            throw ESQLiteException(SystemError("cannot keep " + file + " aside", errno));
        try {
            if (dbfiles::RenameNoReplace(file, aside)) {
                moved = true;
                return aside;
            }
        } catch (const rtl::EOSError& error) {
            throw ESQLiteException(SystemError("cannot move " + file + " aside", error.ErrorCode()));
        }
    }
}

// Removes a file and the journal files SQLite may have left beside it.
void RemoveWithJournals(const std::string& file) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        if (dbfiles::FileExists(file + suffix)) dbfiles::UnlinkFile(file + suffix);
}

}  // namespace

void TSQLiteDB::BackupTo(const std::string& target, bool vacuum) {
    TConnectionGuard copy;
    copy.Open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    RegisterCollations(copy.Get());
    CopyDatabase(copy.Get(), Connection());
    if (vacuum) {
        char* error = nullptr;
        const int vacuumResult = sqlite3_exec(copy.Get(), "VACUUM", nullptr, nullptr, &error);
        if (vacuumResult != SQLITE_OK) sqlitedb::RaiseOwnedError(vacuumResult, error, copy.Get());
        sqlite3_free(error);
    }
    copy.CloseChecked();
}

std::string PreviousFilePrefix(const std::string& fileName) { return fileName + ".before-restore-"; }

void TSQLiteDB::CheckRestoreCopy() {
    sqlite3* connection = Connection();
    StatementPtr find = PrepareOn(
        connection, "SELECT type FROM sqlite_master WHERE name = ?1 COLLATE NOCASE AND type IN ('table', 'view')");
    for (const std::string& table : ExpectedTables()) {
        sqlite3_reset(find.get());
        CheckResult(sqlite3_bind_text(find.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT), connection);
        const int result = sqlite3_step(find.get());
        CheckResult(result, connection);
        if (result != SQLITE_ROW) throw ESQLiteException("the table " + table + " is missing");
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(find.get(), 0));
        if (type == nullptr || std::string(type) != "table")
            throw ESQLiteException(table + " is a view, where a table belongs");
    }
    StatementPtr version = PrepareOn(connection, "PRAGMA user_version");
    const int result = sqlite3_step(version.get());
    CheckResult(result, connection);
    const int64_t found = result == SQLITE_ROW ? sqlite3_column_int64(version.get(), 0) : 0;
    // No program writes a negative version; the schema step would take such a file as it is.
    if (found < 0)
        throw ESQLiteException("its format version is " + std::to_string(found) + ", which no program writes");
    // A newer program's format holds what this one cannot read.
    if (found > NewestUserVersion())
        throw ESQLiteException("it was written by a newer version of the program (format version " +
                               std::to_string(found) + "; this version reads up to " +
                               std::to_string(NewestUserVersion()) + ")");
}

void TSQLiteDB::RestoreFrom(const std::string& source, const std::function<void()>& settle) {
    const std::string context = "Cannot restore from '" + source + "': ";
    try {
        if (statement_ != nullptr)
            RaiseError(SQLITE_MISUSE, "a statement is still prepared on the database to be replaced");
        // Closing or overwriting would silently roll back the caller's open transaction.
        if (sqlite3_get_autocommit(Connection()) == 0)
            RaiseError(SQLITE_MISUSE, "a transaction is open on the database to be replaced");
        TConnectionGuard checked;
        checked.Open(source, SQLITE_OPEN_READONLY);
        // Indexes on the collations are checked with them.
        RegisterCollations(checked.Get());
        CheckIntegrity(checked.Get());
        if (IsMemoryDatabase())
            RestoreMemory(checked.Get(), settle);
        else
            RestoreFile(checked.Get(), settle);
    } catch (const ESQLiteException& error) {
        throw ESQLiteException(context + error.what());
    }
}

void TSQLiteDB::PrepareCopy(const std::function<void()>& settle) {
    inTransaction_ = false;
    CheckRestoreCopy();
    try {
        InitSchema();
    } catch (const std::exception& error) {
        throw ESQLiteException(std::string("it cannot be brought up to this program's format: ") + error.what());
    }
    CheckRestoredSchema();
    if (settle) settle();
    if (statement_ != nullptr || sqlite3_get_autocommit(handle_) == 0)
        RaiseError(SQLITE_MISUSE, "the step after the copy left a statement or a transaction open");
}

void TSQLiteDB::AbandonWork() noexcept {
    if (statement_ != nullptr) sqlite3_finalize(statement_);
    statement_ = nullptr;
    columns_.clear();
    hasRow_ = false;
    // A transaction a failed step left open would keep its changes pending.
    if (handle_ != nullptr && sqlite3_get_autocommit(handle_) == 0)
        sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
}

void TSQLiteDB::RestoreMemory(sqlite3* source, const std::function<void()>& settle) {
    TConnectionGuard before;
    before.Open(":memory:", SQLITE_OPEN_READWRITE);
    CopyDatabase(before.Get(), handle_);
    CopyDatabase(handle_, source);
    try {
        PrepareCopy(settle);
    } catch (...) {
        AbandonWork();
        try {
            CopyDatabase(handle_, before.Get());
        } catch (const ESQLiteException&) {
            // The check's or the schema step's own error is the one to report.
        }
        throw;
    }
}

void TSQLiteDB::RestoreFile(sqlite3* source, const std::function<void()>& settle) {
    // A live name that is a symbolic link stays one: the file it stands for is the one
    // replaced, and the copy and the kept file lie beside that.
    std::string file;
    try {
        file = dbfiles::ResolveLinks(fileName_);
    } catch (const rtl::EOSError& error) {
        throw ESQLiteException(error.what());
    }
    const std::string temporary = file + ".restore-tmp";

    // The copy goes into a file of the owner's alone, beside the live one.
    RemoveWithJournals(temporary);
    if (!dbfiles::BeginCopy(temporary)) throw ESQLiteException(SystemError("cannot create " + temporary, errno));
    const int descriptor = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0) throw ESQLiteException(SystemError("cannot create " + temporary, errno));
    ::close(descriptor);

    // The copy is checked and brought up to date by this object itself, on a connection to
    // the copy in place of the live one, which stays open and untouched meanwhile.
    sqlite3* const live = handle_;
    handle_ = nullptr;
    try {
        {
            TConnectionGuard copy;
            copy.Open(temporary, SQLITE_OPEN_READWRITE);
            CopyDatabase(copy.Get(), source);
            copy.CloseChecked();
        }
        if (!dbfiles::BeginCopy(temporary)) throw ESQLiteException(SystemError("cannot write " + temporary, errno));
        Open(temporary);
        PrepareCopy(settle);
        CheckResult(sqlite3_close(handle_), handle_);
        handle_ = nullptr;
    } catch (...) {
        AbandonWork();
        CloseHandle();
        handle_ = live;
        RemoveWithJournals(temporary);
        throw;
    }
    handle_ = live;
    try {
        CheckResult(sqlite3_close(handle_), handle_);
    } catch (...) {
        RemoveWithJournals(temporary);
        throw;
    }
    handle_ = nullptr;

    std::string aside;
    bool liveMoved = false;
    // Puts the live file back after a failed swap and reopens it. Until the copy was renamed
    // into place the live name still holds the old file (unless a file system without links
    // made KeepAside move it).
    const auto restoreLive = [&](const std::string& reason, bool copyInPlace) {
        if (copyInPlace || liveMoved) {
            if (!dbfiles::RenameFile(aside, file))
                throw ESQLiteException(reason + "; " + SystemError("the database was left in " + aside, errno));
        } else if (!aside.empty()) {
            dbfiles::UnlinkFile(aside);
        }
        RemoveWithJournals(temporary);
        try {
            // The schema step also gives the connection its settings (pragmas, busy time-out).
            Open();
            InitSchema();
        } catch (const std::exception& error) {
            throw ESQLiteException(reason + "; reopening the database failed: " + error.what());
        }
        throw ESQLiteException(reason);
    };

    try {
        aside = KeepAside(file, liveMoved);
    } catch (const ESQLiteException& error) {
        restoreLive(error.what(), false);
    }
    // Replaces the live name in one step: it never goes missing.
    if (!dbfiles::RenameFile(temporary, file))
        restoreLive(SystemError("cannot move the copy into place", errno), false);
    try {
        Open();
        InitSchema();
    } catch (...) {
        std::string reason = "the schema step failed";
        try {
            throw;
        } catch (const std::exception& error) {
            reason = error.what();
        } catch (...) {}
        AbandonWork();
        CloseHandle();
        restoreLive(reason, true);
    }
    if (!KeepsPreviousFile()) dbfiles::UnlinkFile(aside);
}

}  // namespace quenvail::core
