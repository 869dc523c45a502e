#pragma once
// Shared by the units of the connection wrapper: raising ESQLiteException for a result code,
// and closing a statement or a connection of the wrapper's own when leaving a scope.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

namespace quenvail::core::sqlitedb {

// "<words of the code>: <detail>", or only the words when there is no detail.
[[noreturn]] void RaiseError(int32_t result, const char* detail);
// As RaiseError with the connection's last message as detail.
[[noreturn]] void RaiseError(int32_t result, sqlite3* connection);
// Raises for any result but OK, ROW and DONE.
void CheckResult(int32_t result, sqlite3* connection);
// As RaiseError with a text sqlite3_malloc'ed by SQLite (sqlite3_exec's message), freed here.
[[noreturn]] void RaiseOwnedError(int32_t result, char* detail, sqlite3* connection);

// A statement prepared on a connection of its own, finalized at the end of the scope.
struct TStatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using TStatementPtr = std::unique_ptr<sqlite3_stmt, TStatementFinalizer>;
// Prepares the first statement of sql; raises with SQLite's message.
TStatementPtr PrepareOn(sqlite3* connection, const char* sql);

// A second connection (the backup target, the restore source and copy) closed at the end
// of the scope, whatever happens in between.
class TConnectionGuard {
public:
    TConnectionGuard() = default;
    ~TConnectionGuard() { Close(); }
    TConnectionGuard(const TConnectionGuard&) = delete;
    TConnectionGuard& operator=(const TConnectionGuard&) = delete;

    // Opens file with the given sqlite3_open_v2 flags; raises with SQLite's message.
    void Open(const std::string& file, int flags);
    sqlite3* Get() const { return connection_; }
    // Closes now; the result of a close that fails (a statement left open) is raised.
    void CloseChecked();

private:
    void Close() noexcept;
    sqlite3* connection_ = nullptr;
};

}  // namespace quenvail::core::sqlitedb
