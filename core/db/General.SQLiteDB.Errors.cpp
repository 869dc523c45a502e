// The words for SQLite's primary result codes and the exceptions built from them.

#include "core/db/General.SQLiteDB.Errors.h"

#include <array>
#include <string>

#include "core/db/General.SQLiteDB.h"

namespace quenvail::core {

// Turns SQLite result codes into words and exceptions, and manages short-lived statements and
// connections. Failures flow from CheckResult, which lets the three good codes pass, into the
// RaiseError forms, which join the code's words with a detail text. Where that detail comes from a
// connection, the connection must still be open when the error is raised.
std::string SQLiteErrorText(int32_t result) {
    // The position in the array is the result code, so entries can be neither reordered nor left
    // out.
    static constexpr std::array<const char*, 24> kTexts = {
        "Successful result",
        "SQL error or missing database",
        "An internal logic error in SQLite",
        "Access permission denied",
        "Callback routine requested an abort",
        "The database file is locked",
        "A table in the database is locked",
        "A malloc() failed",
        "Attempt to write a readonly database",
        "Operation terminated by sqlite_interrupt()",
        "Disk I/O error occurred",
        "The database disk image is malformed",
        "(Internal Only) Table or record not found",
        "Insertion failed because database is full",
        "Unable to open the database file",
        "Database lock protocol error",
        "(Internal Only) Database table is empty",
        "The database schema changed",
        "Too much data for one row of a table",
        "Abort due to constraint violation",
        "Data type mismatch",
        "Library used incorrectly",
        "Used OS features not supported on host",
        "Authorization denied",
    };
    // Code 5 gives "The database file is locked"; code 25 lies past the 24 entries and ends as
    // "Unknown DB error (25)".
    if (result >= 0 && result < static_cast<int32_t>(kTexts.size())) return kTexts[static_cast<size_t>(result)];
    if (result == SQLITE_ROW) return "sqlite_step() has another row ready";
    if (result == SQLITE_DONE) return "sqlite_step() has finished executing";
    return "Unknown DB error (" + std::to_string(result) + ")";
}

namespace sqlitedb {

void RaiseError(int32_t result, const char* detail) {
    std::string message = SQLiteErrorText(result);
    if (detail != nullptr) {
        message += ": ";
        message += detail;
    }
    throw ESQLiteException(message);
}

void RaiseError(int32_t result, sqlite3* connection) {
    RaiseError(result, connection != nullptr ? sqlite3_errmsg(connection) : nullptr);
}

void CheckResult(int32_t result, sqlite3* connection) {
    if (result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE) return;
    RaiseError(result, connection);
}

void RaiseOwnedError(int32_t result, char* detail, sqlite3* connection) {
    // Without a text there is nothing to free, and this call does not return, so detail is not
    // null below.
    if (detail == nullptr) RaiseError(result, connection);
    std::string text = detail;
    // The string holds its own copy, so SQLite's buffer can go before the throw.
    sqlite3_free(detail);
    RaiseError(result, text.c_str());
}

TStatementPtr PrepareOn(sqlite3* connection, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr);
    TStatementPtr owned(statement);
    CheckResult(result, connection);
    return owned;
}

void TConnectionGuard::Open(const std::string& file, int flags) {
    Close();
    const int result = sqlite3_open_v2(SQLiteFileName(file).c_str(), &connection_, flags, nullptr);
    // sqlite3_open_v2 usually hands out a connection even when it fails. It stays in connection_
    // so its message can be read here, and the destructor closes it.
    CheckResult(result, connection_);
}

void TConnectionGuard::CloseChecked() {
    if (connection_ == nullptr) return;
    // Unlike sqlite3_close_v2, this call refuses with SQLITE_BUSY while a statement is
    // unfinalized, which makes the failure visible.
    const int result = sqlite3_close(connection_);
    if (result != SQLITE_OK) {
        // The connection stays open; the destructor closes it once its statements are gone.
        RaiseError(result, connection_);
    }
    connection_ = nullptr;
}

void TConnectionGuard::Close() noexcept {
    if (connection_ == nullptr) return;
    sqlite3_close_v2(connection_);
    connection_ = nullptr;
}

}  // namespace sqlitedb
}  // namespace quenvail::core
